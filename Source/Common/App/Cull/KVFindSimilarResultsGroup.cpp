/*
 * Keeps the ids of one group as an ordered list with a set beside it, and converts the group to
 * and from JSON. Only fromJson fills the check marks and scores here, so an id that came through
 * addPhoto has neither.
 */
#include "KVFindSimilarResultsGroup.h"

#include "HXCore/HXStatus.h"

#include <QJsonArray>

void KVFindSimilarResultsGroup::addPhoto(const QString& inId)
{
    // The lookup and both inserts share one lock; otherwise two workers adding the same id could
    // both miss it and append it twice.
    QMutexLocker lock(&mutex);
    if (idSet.contains(inId))
        return;
    idSet.insert(inId);
    ids.append(inId);
}

QString KVFindSimilarResultsGroup::firstPhotoId() const
{
    return ids.isEmpty() ? QString() : ids.first();
}

int KVFindSimilarResultsGroup::toJson(QJsonObject& outObject) const
{
    QJsonArray items;
    for (const QString& id : ids) {
        QJsonObject item;
        item.insert(QStringLiteral("photo_id"), id);
        // An id without an entry in the maps is written as unchecked with score 0.
        item.insert(QStringLiteral("checked"), checked.value(id, false));
        item.insert(QStringLiteral("score"), score.value(id, 0));
        items.append(item);
    }
    outObject.insert(QStringLiteral("name"), name);
    outObject.insert(QStringLiteral("items"), items);
    return kHXStatusOK;
}

int KVFindSimilarResultsGroup::fromJson(const QJsonObject& inObject)
{
    const QJsonArray items = inObject.value(QStringLiteral("items")).toArray();
    name = inObject.value(QStringLiteral("name")).toString();
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QString id = item.value(QStringLiteral("photo_id")).toString();
        ids.append(id);
        if (!checked.contains(id))
            checked.insert(id, item.value(QStringLiteral("checked")).toBool(false));
        if (!score.contains(id))
            score.insert(id, item.value(QStringLiteral("score")).toInt(0));
        idSet.insert(id);
    }
    return kHXStatusOK;
}
