#pragma once

#include "HXCore/CBaseCore.h"

#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QStringList>

// One group of similar photos (photo ids). Worker tasks add ids concurrently through addPhoto;
// everything else is used while no task runs.
class KVFindSimilarResultsGroup : public CBaseCore {
public:
    KVFindSimilarResultsGroup() = default;
    ~KVFindSimilarResultsGroup() override = default;

    // Appends the id unless the group holds it; takes mutex.
    void addPhoto(const QString& inId);
    // The first id, empty for an empty group; takes no lock.
    QString firstPhotoId() const;
    int toJson(QJsonObject& outObject) const;
    // Missing keys read as empty, false and 0; a repeated id is kept in ids, the first item's
    // check mark and score win.
    int fromJson(const QJsonObject& inObject);

    QString name;
    QStringList ids;                 // in their current order
    QMap<QString, bool> checked;     // filled only from JSON
    QMap<QString, qint32> score;     // filled only from JSON
    QSet<QString> idSet;             // the ids of ids, for membership tests
    QMutex mutex;                    // guards name, ids and idSet; taken after the result's
};
