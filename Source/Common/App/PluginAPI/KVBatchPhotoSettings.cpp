/*
 * Writes one batch entry as a JSON object, leaving the settings and mask arrays to their own
 * converters. Keys match the member names except crop_rect, which gathers the four crop edges. The
 * crop values are written whatever apply_crop holds, so the reader has to consult that flag.
 */
#include "KVBatchPhotoSettings.h"

#include "Common/App/Support/KVUtils.h"

#include <QJsonArray>

QJsonObject KVBatchPhotoSettings::toJson() const
{
    return QJsonObject{{QStringLiteral("src_photo_uuid"), src_photo_uuid},
                       {QStringLiteral("dst_photo_uuid"), dst_photo_uuid},
                       {QStringLiteral("settings"), settings.toJson()},
                       {QStringLiteral("src_mask_array"), KVMaskEntry::arrayToJson(src_mask_array)},
                       {QStringLiteral("dst_mask_array"), KVMaskEntry::arrayToJson(dst_mask_array)},
                       {QStringLiteral("masks_to_remove"), QJsonArray::fromStringList(masks_to_remove)},
                       {QStringLiteral("apply_crop"), apply_crop},
                       {QStringLiteral("crop_angle"), crop_angle},
                       {QStringLiteral("crop_rect"), KVUtils::rectToJson(crop_left, crop_top, crop_right, crop_bottom)}};
}
