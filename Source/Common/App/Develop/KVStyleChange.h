#pragma once

#include "Common/App/Develop/KVMaskEntry.h"
#include "Common/App/Develop/KVStyleSettings.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

// What one preset application changes on a photo in Lightroom, sent in one "apply_style"
// command: develop settings, presets to apply (black and white), masks to create and to
// remove, and the crop. Built afresh for each application.
struct KVStyleChange {
    KVStyleSettings settings;
    QStringList preset_uuids;
    QList<KVMaskEntry> masks;              // to create ("mask_array")
    QStringList masks_to_remove;           // Lightroom mask ids
    bool apply_crop = false;
    double crop_angle = 0.0;               // degrees
    // In the photo's unit square; the full frame is left 0, top 0, right 1, bottom 1.
    double crop_top = 0.0;
    double crop_left = 0.0;
    double crop_bottom = 0.0;
    double crop_right = 0.0;

    // The command's members besides "cmd": "settings", "preset_uuids", "mask_array",
    // "masks_to_remove", "apply_crop", "crop_angle", "crop_rect".
    QJsonObject toJson() const;
    // True when there is something to send.
    bool hasChanges() const
    {
        return !settings.isEmpty() || !preset_uuids.isEmpty() || !masks.isEmpty() || !masks_to_remove.isEmpty();
    }
};
