#pragma once

#include "HXQtCore/HXQtPath.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// Lightroom's active source: what the library shows ("active_source_changed", and the reply
// of "get_active_sources").
struct KVActiveSource {
    static const QString kFolderType;     // "LrFolder"

    // Type and name are always read; the path only for a folder source.
    void fromJson(const QJsonObject& inObject);
    bool isFolder() const { return source_type == kFolderType; }

    QString source_type;
    QString source_name;
    HXQtPath source_path;      // set only for a folder source
};

Q_DECLARE_METATYPE(KVActiveSource)
