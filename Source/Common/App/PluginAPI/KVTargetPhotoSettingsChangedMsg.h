#pragma once

#include "KVTargetPhotoChangedMsg.h"

// The plug-in's report that the target photo's develop settings changed
// ("target_settings_changed").
struct KVTargetPhotoSettingsChangedMsg : KVTargetPhotoDevelopFields {
    // Reads each key that the message object holds; "mask_ids" adds to the set.
    void fromJson(const QJsonObject& inMessage);

    QString mask_id;              // the mask whose "local_Amount" the settings carry, if any
    QSet<QString> mask_ids;
};

Q_DECLARE_METATYPE(KVTargetPhotoSettingsChangedMsg)
