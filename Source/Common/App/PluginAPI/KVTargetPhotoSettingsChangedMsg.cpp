#include "KVTargetPhotoSettingsChangedMsg.h"

#include "Common/App/Support/KVUtils.h"

#include <QJsonArray>
#include <QJsonObject>

void KVTargetPhotoSettingsChangedMsg::fromJson(const QJsonObject& inMessage)
{
    auto has = [&](const char* inKey) { return inMessage.contains(QLatin1String(inKey)); };
    auto value = [&](const char* inKey) { return inMessage.value(QLatin1String(inKey)); };

    if (has("photo_id"))
        photo_id = value("photo_id").toString();
    if (has("settings"))
        settings.fromJson(value("settings").toObject());
    if (has("mask_id"))
        mask_id = value("mask_id").toString();
    if (has("mask_ids")) {
        for (const QJsonValue& id : value("mask_ids").toArray())
            mask_ids.insert(id.toString());
    }
    if (has("black_and_white_enabled"))
        black_and_white_enabled = value("black_and_white_enabled").toBool(false);
    if (has("crop_angle"))
        crop_angle = float(value("crop_angle").toDouble(0.0));
    if (has("crop_rect"))
        KVUtils::rectFromJson(value("crop_rect").toObject(), crop_rect.left, crop_rect.top, crop_rect.right, crop_rect.bottom);
}
