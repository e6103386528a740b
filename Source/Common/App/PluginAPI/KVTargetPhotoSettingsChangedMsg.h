#pragma once

#include "KVTargetPhotoChangedMsg.h"

// The plug-in's report that the target photo's develop settings changed
// ("target_settings_changed").
struct KVTargetPhotoSettingsChangedMsg {
    // Reads each key that the message object holds; "mask_ids" adds to the set.
    void fromJson(const QJsonObject& inMessage);

    QString photo_id;
    QString mask_id;              // the mask whose "local_Amount" the settings carry, if any
    QSet<QString> mask_ids;
    KVStyleSettings settings;
    bool black_and_white_enabled = false;
    KVCropRect crop_rect;
    float crop_angle = 0.0f;
};

Q_DECLARE_METATYPE(KVTargetPhotoSettingsChangedMsg)
