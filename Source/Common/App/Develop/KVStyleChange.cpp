/*
 * Builds the JSON members of a style change, leaving settings and masks to their own converters.
 */
#include "KVStyleChange.h"

#include "Common/App/Support/KVUtils.h"

#include <QJsonArray>

QJsonObject KVStyleChange::toJson() const
{
    // The crop members are written even when apply_crop is false. rectToJson takes left before
    // top, the reverse of the struct's order; a swap would still compile.
    return QJsonObject{{QStringLiteral("settings"), settings.toJson()},
                       {QStringLiteral("preset_uuids"), QJsonArray::fromStringList(preset_uuids)},
                       {QStringLiteral("mask_array"), KVMaskEntry::arrayToJson(masks)},
                       {QStringLiteral("masks_to_remove"), QJsonArray::fromStringList(masks_to_remove)},
                       {QStringLiteral("apply_crop"), apply_crop},
                       {QStringLiteral("crop_angle"), crop_angle},
                       {QStringLiteral("crop_rect"), KVUtils::rectToJson(crop_left, crop_top, crop_right, crop_bottom)}};
}
