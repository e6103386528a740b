#pragma once

#include "HXQtCore/HXQtPath.h"

#include <QJsonObject>
#include <QString>

// Options of an "export_photos" command.
struct KVExportSettings {
    enum Format { kFormatJPEG = 0, kFormatTIFF = 1 };

    // The "export_settings" object: "folder", "max_size", "resize_long_edge", "format"
    // ("JPEG", "TIFF", or empty for another value) and "depth". The uuid goes beside it in the
    // request, and only when it is not empty.
    QJsonObject toJson() const;
    static QString formatName(int inFormat);

    HXQtPath folder;
    int max_size = 512;           // pixels
    int format = kFormatJPEG;
    int depth = 8;                // bits per channel
    bool resize_long_edge = false;
    QString uuid;
};
