#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QJsonDocument>
#include <QString>

#include <array>

// One AI mask of a style: whether the style adds it, and its amount (1.0 = 100 %).
struct KVDevelopPresetMask {
    bool enabled = false;
    float amount = 1.0f;
};

// A style of the Develop tab: which auto-develop features it turns on, with their amounts, and
// which AI masks it adds. Its JSON is the style's data in the presets service. Holds no develop
// values: applying it recomputes them from the photo's ML results. A plain value.
class KVDevelopPreset {
public:
    static constexpr int kMaskCount = 8;

    KVDevelopPreset() = default;

    // "version" (1), the flags, amounts and index, "masks" (eight entries in mask order), and
    // "style_id" only when asked.
    QJsonDocument toJson(bool inIncludeStyleID) const;
    // Reads every key but "version" without presence tests: a missing flag is false, a missing
    // amount 0, a missing index 0, a missing id empty. "masks" fills the masks in array order;
    // entries past the eighth are ignored. Always 0.
    int fromJson(const QJsonDocument& inDocument);
    // The presets service's data: none is kHXStatusBadInput (logged) and changes nothing; bytes
    // that do not parse read as an empty object.
    int fromData(CFDataRef inData);

    // The flags, amounts (exactly, as floats), index and masks; not the version, id, name or
    // the pane's flags.
    bool operator==(const KVDevelopPreset& inOther) const;
    bool operator!=(const KVDevelopPreset& inOther) const { return !(*this == inOther); }

    int version = 1;
    QString style_id;                   // the preset's uuid
    QString style_name;                 // not stored in the JSON
    std::array<bool, 2> pane_flags{};   // the Auto Develop pane's own; not stored, not compared
    bool auto_tone_enabled = false;
    float auto_tone_amount = 1.0f;
    bool auto_white_balance_enabled = false;
    float auto_white_balance_amount = 1.0f;
    bool black_and_white_enabled = false;
    bool auto_crop_level_enabled = false;
    int auto_crop_aspect_ratio = 0;
    std::array<KVDevelopPresetMask, kMaskCount> masks{};
};

// The uuid of the built-in default style.
extern const QString kDefaultStyleID;
