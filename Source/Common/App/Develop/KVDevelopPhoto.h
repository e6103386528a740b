#pragma once

#include "KVStyleSettings.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXGeometry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <array>

class KVDevelopPreset;

// One AI mask of a develop record: Lightroom's id of the mask (empty: the mask is not on the
// photo) and its amount (Lightroom's "local_Amount" / 100).
struct KVDevelopMaskSlot {
    QString mask_id;
    double amount = 1.0;

    bool operator==(const KVDevelopMaskSlot& inOther) const
    {
        return mask_id == inOther.mask_id && amount == inOther.amount;
    }
};

// Kavora's develop record of one Lightroom photo, stored as compact JSON under "develop-%1":
// the ML auto tone and colour results with the model version that made them, the as-shot white
// balance, the user's auto-develop choices, the masks and the ML crop and level results. The
// fields carry the names of their JSON keys. Reference counted; a heap record is released, never
// deleted. Used by one thread at a time (the GUI thread, or the pool thread of a computation or
// a batch group that holds its own reference).
class KVDevelopPhoto : public CBaseCore {
public:
    static constexpr int kMaskSlots = 8;

    // The defaults; the two amounts and the aspect ratio index from the process-wide values.
    KVDevelopPhoto();
    KVDevelopPhoto(const KVDevelopPhoto& inOther) = default;
    // Copies every field; the reference count stays the target's own.
    KVDevelopPhoto& operator=(const KVDevelopPhoto& inOther) = default;
    ~KVDevelopPhoto() override;

    // Every key, "masks" always with eight entries.
    QJsonDocument toJson() const;
    // Each key that is present overwrites its field (a value of the wrong type reads as 0, false
    // or empty); absent keys keep their values. "masks" fills the slots in array order; entries
    // past the eighth are ignored. Never fails.
    void fromJson(const QJsonObject& inObject);

    QString photoID() const { return photo_id; }
    // Whether the ML tone result is present and of the model version in use.
    bool hasCurrentResults() const;

    // The three biases: the process-wide ones while auto tone is on, else 0.
    void setBiasesForTone(bool inToneOn);
    // The ML results from settings (the ten tone and colour keys; 0 for a missing key).
    void setResults(const KVStyleSettings& inSettings);

    // Reconciling with what Lightroom reports: an auto setting stays on only while Lightroom
    // holds exactly the values Kavora sends for it.
    void syncWithHostSettings(const KVStyleSettings& inHost);
    // Slots whose mask Lightroom no longer has are emptied (amount 1.0).
    void syncMasks(const QSet<QString>& inMaskIDs);
    // While auto crop and level is on: it stays on only when Lightroom's crop equals
    // hostCropRect at three decimals.
    void syncCrop(double inAngle, double inLeft, double inTop, double inRight, double inBottom);

    // The crop to send to Lightroom: the sides in the photo's unit square (0..1), in
    // Lightroom's orientation of the photo, and the angle in degrees. A record without
    // dimensions gives the full frame with angle 0; an orientation outside 1..8 counts as 1.
    void hostCropRect(double& outLeft, double& outTop, double& outRight, double& outBottom, double& outAngle) const;

    // The values to send, from the ML results, amounts and biases, rounded and clamped to
    // Lightroom's steps and ranges; nothing without an ML result.
    void applyTone(KVStyleSettings& ioSettings) const;
    void applyWhiteBalance(KVStyleSettings& ioSettings) const;
    // The eight tone and colour values 0, and the settings' raw flag the record's.
    void applyToneOff(KVStyleSettings& ioSettings) const;

    // Conversions to and from a style.
    KVDevelopPreset toPreset() const;
    void setFromPreset(const KVDevelopPreset& inPreset);

    QString photo_id;
    int auto_develop_model_version = -1;   // -1: no result
    // ML results before amounts and biases: exposure in EV, the others as fractions, temperature
    // and tint absolute (0 for photos that are not raw).
    double exposure = 0.0;
    double contrast = 0.0;
    double highlights = 0.0;
    double shadows = 0.0;
    double whites = 0.0;
    double blacks = 0.0;
    double temperature = 0.0;
    double tint = 0.0;
    double vibrance = 0.0;
    double saturation = 0.0;
    double default_temperature = 0.0;      // as shot
    double default_tint = 0.0;
    double contrast_bias = 0.0;
    double temperature_bias = 0.0;
    double vibrance_bias = 0.0;
    bool defaults_set = false;
    bool lai_computed = false;
    bool lai_tone_enabled = false;
    float lai_tone_amount;
    bool lai_white_balance_enabled = false;
    float lai_white_balance_amount;
    bool tier1 = false;                    // a raw photo
    bool black_and_white_enabled = false;
    bool auto_crop_level_enabled = false;
    int auto_crop_aspect_ratio;            // index of kCropAspectRatios
    float auto_level_angle = 0.0f;         // degrees
    HXRectF auto_crop_ri;                  // in fractions of the levelled photo's bounding box
    bool auto_crop_level_computed = false;
    QString photo_path;
    QString style_id;
    std::array<KVDevelopMaskSlot, kMaskSlots> masks;   // slot i: mask i of kMaskPresets
    QSize dimensions{0, 0};
    int orientation = 0;                   // EXIF 1..8; 0 until Lightroom reports one
};
