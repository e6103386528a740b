#pragma once

#include "Common/App/Develop/KVStyleSettings.h"

#include <QMetaType>
#include <QSet>
#include <QSize>
#include <QString>

// A crop rectangle in the photo's unit square.
struct KVCropRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    bool operator==(const KVCropRect& inOther) const
    {
        return left == inOther.left && top == inOther.top && right == inOther.right && bottom == inOther.bottom;
    }
};

// What both target-photo messages report of the photo's development.
struct KVTargetPhotoDevelopFields {
    // Reads each of these keys that the message object holds ("photo_id", "settings",
    // "black_and_white_enabled", "crop_angle", "crop_rect"); absent keys leave their fields as
    // they are.
    void readDevelopFields(const QJsonObject& inMessage);

    QString photo_id;
    KVStyleSettings settings;
    bool black_and_white_enabled = false;
    KVCropRect crop_rect;
    float crop_angle = 0.0f;
};

// The plug-in's report that the target photo changed ("target_photo_changed"). A record with
// an empty photo id means that there is no target photo.
struct KVTargetPhotoChangedMsg : KVTargetPhotoDevelopFields {
    // Reads each key that the message object holds; absent keys leave their fields as they are.
    void fromJson(const QJsonObject& inMessage);

    QString photo_path;
    QString module_name;          // "develop", "library", ...
    QSet<QString> masks;          // ids of the masks on the photo
    QSize dimensions{0, 0};
    int orientation = 0;          // 0 until a message names one, then EXIF 1 to 8
};

Q_DECLARE_METATYPE(KVTargetPhotoChangedMsg)
