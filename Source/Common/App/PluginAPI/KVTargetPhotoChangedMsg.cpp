/*
 * Copies plug-in messages into fields key by key, so one record can take in several partial
 * messages. fromJson lets readDevelopFields handle the keys shared with the settings message, then
 * reads the ones that only this message has.
 */
#include "KVTargetPhotoChangedMsg.h"

#include "Common/App/Support/KVUtils.h"

#include <QJsonArray>
#include <QJsonObject>

void KVTargetPhotoDevelopFields::readDevelopFields(const QJsonObject& inMessage)
{
    auto has = [&](const char* inKey) { return inMessage.contains(QLatin1String(inKey)); };
    auto value = [&](const char* inKey) { return inMessage.value(QLatin1String(inKey)); };

    // The test is for presence, not type: a JSON null counts as present and makes the id empty,
    // which stands for no target photo.
    if (has("photo_id"))
        photo_id = value("photo_id").toString();
    if (has("settings"))
        settings.fromJson(value("settings").toObject());
    if (has("black_and_white_enabled"))
        black_and_white_enabled = value("black_and_white_enabled").toBool(false);
    if (has("crop_angle"))
        crop_angle = float(value("crop_angle").toDouble(0.0));
    if (has("crop_rect"))
        KVUtils::rectFromJson(value("crop_rect").toObject(), crop_rect.left, crop_rect.top, crop_rect.right, crop_rect.bottom);
}

void KVTargetPhotoChangedMsg::fromJson(const QJsonObject& inMessage)
{
    auto has = [&](const char* inKey) { return inMessage.contains(QLatin1String(inKey)); };
    auto value = [&](const char* inKey) { return inMessage.value(QLatin1String(inKey)); };

    readDevelopFields(inMessage);
    if (has("photo_path"))
        photo_path = value("photo_path").toString();
    if (has("module_name"))
        module_name = value("module_name").toString();
    // The message's list replaces the old set, and an empty array therefore leaves no masks.
    // Without the key the earlier set stays.
    if (has("masks")) {
        masks.clear();
        for (const QJsonValue& mask : value("masks").toArray())
            masks.insert(mask.toObject().value(QStringLiteral("ID")).toString());
    }
    if (has("dimensions"))
        dimensions = KVUtils::sizeFromJson(inMessage, QStringLiteral("dimensions"));
    if (has("orientation"))
        orientation = KVUtils::orientationFromString(value("orientation").toString());
}
