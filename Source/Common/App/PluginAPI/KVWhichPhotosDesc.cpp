/*
 * Converts a photo group to and from its JSON form, using the same four keys in both directions.
 */
#include "KVWhichPhotosDesc.h"

#include <QJsonArray>

QJsonObject KVWhichPhotosDesc::toJson() const
{
    return QJsonObject{{QStringLiteral("which_photos"), which_photos},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("recurse"), recurse},
                       {QStringLiteral("photo_ids"), QJsonArray::fromStringList(photo_ids)}};
}

void KVWhichPhotosDesc::fromJson(const QJsonObject& inObject)
{
    // A missing or non-integer value selects the target photo.
    which_photos = inObject.value(QStringLiteral("which_photos")).toInt(kTargetPhoto);
    path = inObject.value(QStringLiteral("path")).toString();
    recurse = inObject.value(QStringLiteral("recurse")).toBool(false);
    // The list is emptied first, so a reused object ends up with only the ids just read.
    photo_ids.clear();
    for (const QJsonValue& id : inObject.value(QStringLiteral("photo_ids")).toArray())
        photo_ids.append(id.toString());
}
