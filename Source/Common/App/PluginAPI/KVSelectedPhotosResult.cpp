/*
 * Turns the reply's JSON array into an index of photo records by uuid and a list of uuids in reply
 * order, from which getPhotoInfo answers lookups. Missing or mistyped text, flag and white-balance
 * values fall back to empty, false or 0.0 and do not reject the entry.
 */
#include "KVSelectedPhotosResult.h"

#include "Common/App/Support/KVUtils.h"

#include "Common/App/Support/KVConstants.h"

#include <QJsonObject>

// Adds to both containers without clearing them, so start with a fresh object for a new reply.
void KVSelectedPhotosResult::fromJson(const QJsonArray& inInfos)
{
    for (const QJsonValue& element : inInfos) {
        const QJsonObject entry = element.toObject();
        KVSelectedPhotoInfo info;
        for (const QJsonValue& id : entry.value(QStringLiteral("mask_ids")).toArray())
            info.mask_ids.append(id.toString());
        info.path = entry.value(QStringLiteral("path")).toString();
        info.uuid = entry.value(QStringLiteral("uuid")).toString();
        info.file_format = entry.value(QStringLiteral("file_format")).toString();
        info.is_video = entry.value(QStringLiteral("is_video")).toBool(false);
        info.temperature = entry.value(kKVTemperature).toDouble(0.0);
        info.tint = entry.value(kKVTint).toDouble(0.0);
        info.dimensions = KVUtils::sizeFromJson(entry, QStringLiteral("dimensions"));
        info.orientation = KVUtils::orientationFromString(entry.value(QStringLiteral("orientation")).toString());
        // Replies listing A, B, A give three entries in the uuid list but two in the index, so
        // count() returns 2.
        if (!mInfos.contains(info.uuid))
            mInfos.insert(info.uuid, info);
        mUuids.append(info.uuid);
    }
}

bool KVSelectedPhotosResult::getPhotoInfo(const QString& inUuid, KVSelectedPhotoInfo& outInfo) const
{
    const auto it = mInfos.constFind(inUuid);
    if (it == mInfos.constEnd())
        return false;
    outInfo = it.value();
    return true;
}
