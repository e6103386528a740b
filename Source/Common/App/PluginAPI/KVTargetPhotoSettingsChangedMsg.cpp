/*
 * Reads the shared develop fields first and then the mask keys of a settings message.
 */
#include "KVTargetPhotoSettingsChangedMsg.h"

#include <QJsonArray>
#include <QJsonObject>

void KVTargetPhotoSettingsChangedMsg::fromJson(const QJsonObject& inMessage)
{
    auto has = [&](const char* inKey) { return inMessage.contains(QLatin1String(inKey)); };
    auto value = [&](const char* inKey) { return inMessage.value(QLatin1String(inKey)); };

    readDevelopFields(inMessage);
    if (has("mask_id"))
        mask_id = value("mask_id").toString();
    // Ids accumulate over calls: {a} followed by {b} leaves {a, b}, and duplicates collapse in the
    // set.
    if (has("mask_ids")) {
        for (const QJsonValue& id : value("mask_ids").toArray())
            mask_ids.insert(id.toString());
    }
}
