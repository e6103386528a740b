#pragma once

#include "Common/App/Develop/KVMaskEntry.h"
#include "Common/App/Develop/KVStyleSettings.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One destination photo of a settings sync: the source photo's masks and the destination's
// matching ones, the values to set, the masks to delete and the crop. Sent by
// "batch_photo_settings_database".
struct KVBatchPhotoSettings {
    QString src_photo_uuid;                // must not be empty
    QString dst_photo_uuid;                // must not be empty
    KVStyleSettings settings;
    QList<KVMaskEntry> src_mask_array;
    QList<KVMaskEntry> dst_mask_array;
    QStringList masks_to_remove;
    bool apply_crop = false;
    double crop_angle = 0.0;               // degrees
    // In the photo's unit square; a crop that is off is sent as 0, 0, 1, 1 with angle 0.
    double crop_left = 0.0;
    double crop_top = 0.0;
    double crop_right = 1.0;
    double crop_bottom = 1.0;

    // The command's members besides "cmd".
    QJsonObject toJson() const;
};
