/*
 * Moves a photo's develop record between its stored JSON, the ML results, a style preset and the
 * state Lightroom reports. The JSON and preset conversions go both ways, while the sync methods
 * only take reports in: they can switch an auto setting off or empty a mask slot, but never switch
 * one on. To judge a report, they recompute what Kavora would send through applyTone,
 * applyWhiteBalance and hostCropRect, so a change to the rounding there also changes what counts
 * as a match. Code that sets lai_tone_enabled from a preset or a report resets the biases with it,
 * because those formulas use them.
 */
#include "KVDevelopPhoto.h"

#include "KVDevelopPreset.h"

#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVDevelopDefaults.h"
#include "Common/App/Support/KVUtils.h"

#include <QJsonArray>

#include <cmath>

namespace {

// Keys inside the stored crop rectangle. If one were renamed, that value would read as 0 from
// records already saved.
const QString kX = QStringLiteral("x");
const QString kY = QStringLiteral("y");
const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");

// The eight values whose match with Lightroom keeps auto tone on.
const QString* const kToneKeys[] = {&kKVExposure, &kKVContrast, &kKVHighlights, &kKVBlacks,
                                    &kKVWhites,   &kKVShadows,  &kKVVibrance,   &kKVSaturation};

// Three decimals, half away from zero: how crops are compared with Lightroom's.
double atThreeDecimals(double inValue)
{
    // This is a grid, not a tolerance: 0.1236 and 0.1244 both become 0.124, yet 0.12349 becomes
    // 0.123 and 0.12351 becomes 0.124, although they are closer together.
    return std::round(inValue * 1000.0) / 1000.0;
}

} // namespace

// The process-wide values are read once, here; changing them later leaves existing records as they
// are.
KVDevelopPhoto::KVDevelopPhoto()
    : lai_tone_amount(gAutoDevelopDefaultAmount.load()),
      lai_white_balance_amount(gAutoDevelopDefaultAmount.load()),
      auto_crop_aspect_ratio(gCropAspectRatio.load())
{
}

KVDevelopPhoto::~KVDevelopPhoto() = default;

QJsonDocument KVDevelopPhoto::toJson() const
{
    // Empty slots are written too, because fromJson finds a mask's slot by its position in the
    // array.
    QJsonArray maskArray;
    for (const KVDevelopMaskSlot& slot : masks)
        maskArray.append(QJsonObject{{kKVMaskID, slot.mask_id}, {kKVAmount, slot.amount}});
    QJsonObject o;
    o.insert(kKVPhotoID, photo_id);
    o.insert(kKVPhotoPath, photo_path);
    o.insert(kKVExposure, exposure);
    o.insert(kKVContrast, contrast);
    o.insert(kKVHighlights, highlights);
    o.insert(kKVWhites, whites);
    o.insert(kKVBlacks, blacks);
    o.insert(kKVShadows, shadows);
    o.insert(kKVTemperature, temperature);
    o.insert(kKVTint, tint);
    o.insert(kKVDefaultTemperature, default_temperature);
    o.insert(kKVDefaultTint, default_tint);
    o.insert(kKVDefaultsSet, defaults_set);
    o.insert(kKVLaiToneEnabled, lai_tone_enabled);
    // Widening a float is exact, so the cast in fromJson gives the same float back: 0.8f is
    // written as about 0.800000012 and reads as 0.8f again.
    o.insert(kKVLaiToneAmount, double(lai_tone_amount));
    o.insert(kKVLaiWhiteBalanceEnabled, lai_white_balance_enabled);
    o.insert(kKVLaiWhiteBalanceAmount, double(lai_white_balance_amount));
    o.insert(kKVLaiComputed, lai_computed);
    o.insert(kKVTier1, tier1);
    o.insert(kKVStyleID, style_id);
    o.insert(kKVBlackAndWhiteEnabled, black_and_white_enabled);
    o.insert(kKVMasks, maskArray);
    o.insert(kKVContrastBias, contrast_bias);
    o.insert(kKVTemperatureBias, temperature_bias);
    o.insert(kKVVibranceBias, vibrance_bias);
    o.insert(kKVVibrance, vibrance);
    o.insert(kKVSaturation, saturation);
    o.insert(kKVAutoDevelopModelVersion, auto_develop_model_version);
    o.insert(kKVAutoCropLevelEnabled, auto_crop_level_enabled);
    o.insert(kKVAutoCropAspectRatio, auto_crop_aspect_ratio);
    o.insert(kKVAutoLevelAngle, double(auto_level_angle));
    o.insert(kKVAutoCropRI, QJsonObject{{kX, double(auto_crop_ri.x)},
                                        {kY, double(auto_crop_ri.y)},
                                        {kWidth, double(auto_crop_ri.width)},
                                        {kHeight, double(auto_crop_ri.height)}});
    o.insert(kKVAutoCropLevelComputed, auto_crop_level_computed);
    o.insert(kKVDimensions, KVUtils::sizeToJson(dimensions));
    o.insert(kKVOrientation, orientation);
    return QJsonDocument(o);
}

void KVDevelopPhoto::fromJson(const QJsonObject& inObject)
{
    // One reader for all the plain fields: the field's type selects the conversion at compile
    // time, with float and double sharing the last branch. A new field needs a line both here and
    // in toJson, or it is lost when the record is stored.
    auto read = [&inObject](const QString& inKey, auto& ioField) {
        const auto it = inObject.constFind(inKey);
        // An absent key leaves the field alone, so a fresh record keeps its constructor default
        // for a key that the stored JSON lacks.
        if (it == inObject.constEnd())
            return;
        using Field = std::decay_t<decltype(ioField)>;
        if constexpr (std::is_same_v<Field, QString>)
            ioField = it->toString();
        else if constexpr (std::is_same_v<Field, bool>)
            ioField = it->toBool(false);
        else if constexpr (std::is_same_v<Field, int>)
            ioField = KVUtils::intFromJson(*it);
        else
            ioField = Field(it->toDouble(0.0));
    };
    read(kKVPhotoID, photo_id);
    read(kKVPhotoPath, photo_path);
    read(kKVExposure, exposure);
    read(kKVContrast, contrast);
    read(kKVHighlights, highlights);
    read(kKVWhites, whites);
    read(kKVBlacks, blacks);
    read(kKVShadows, shadows);
    read(kKVTemperature, temperature);
    read(kKVTint, tint);
    read(kKVDefaultTemperature, default_temperature);
    read(kKVDefaultTint, default_tint);
    read(kKVDefaultsSet, defaults_set);
    read(kKVLaiToneEnabled, lai_tone_enabled);
    read(kKVLaiToneAmount, lai_tone_amount);
    read(kKVLaiWhiteBalanceEnabled, lai_white_balance_enabled);
    read(kKVLaiWhiteBalanceAmount, lai_white_balance_amount);
    read(kKVLaiComputed, lai_computed);
    read(kKVTier1, tier1);
    read(kKVStyleID, style_id);
    read(kKVBlackAndWhiteEnabled, black_and_white_enabled);
    read(kKVContrastBias, contrast_bias);
    read(kKVTemperatureBias, temperature_bias);
    read(kKVVibranceBias, vibrance_bias);
    read(kKVVibrance, vibrance);
    read(kKVSaturation, saturation);
    read(kKVAutoDevelopModelVersion, auto_develop_model_version);
    read(kKVAutoCropLevelEnabled, auto_crop_level_enabled);
    read(kKVAutoCropAspectRatio, auto_crop_aspect_ratio);
    read(kKVAutoLevelAngle, auto_level_angle);
    read(kKVAutoCropLevelComputed, auto_crop_level_computed);
    read(kKVOrientation, orientation);
    // A present key replaces the whole rectangle: a missing side becomes 0 and does not keep its
    // old value.
    if (inObject.contains(kKVAutoCropRI)) {
        const QJsonObject ri = inObject.value(kKVAutoCropRI).toObject();
        auto_crop_ri = HXRectF{float(ri.value(kX).toDouble(0.0)), float(ri.value(kY).toDouble(0.0)),
                               float(ri.value(kWidth).toDouble(0.0)), float(ri.value(kHeight).toDouble(0.0))};
    }
    if (inObject.contains(kKVDimensions))
        dimensions = KVUtils::sizeFromJson(inObject, kKVDimensions);
    if (inObject.contains(kKVMasks)) {
        // Kavora writes eight; a longer array (damaged, or from elsewhere) fills the eight slots
        // and the rest is ignored.
        const QJsonArray array = inObject.value(kKVMasks).toArray();
        // A shorter array leaves the remaining slots untouched. An entry without an amount reads
        // as 0, not as the slot's default of 1.0.
        for (int i = 0; i < kMaskSlots && i < array.size(); ++i) {
            const QJsonObject entry = array.at(i).toObject();
            masks[size_t(i)].mask_id = entry.value(kKVMaskID).toString();
            masks[size_t(i)].amount = entry.value(kKVAmount).toDouble(0.0);
        }
    }
}

bool KVDevelopPhoto::hasCurrentResults() const
{
    // Both parts are needed: a result from another model stays in the record with lai_computed
    // true, and applyTone still uses it, but it does not count as current.
    return lai_computed && auto_develop_model_version == gAutoDevelopModelVersion.load();
}

// The temperature bias enters the white balance of raw photos, so switching auto tone can also
// shift the temperature that applyWhiteBalance computes for them.
void KVDevelopPhoto::setBiasesForTone(bool inToneOn)
{
    contrast_bias = inToneOn ? double(gAutoDevelopContrastBias.load()) : 0.0;
    temperature_bias = inToneOn ? double(gAutoDevelopTemperatureBias.load()) : 0.0;
    vibrance_bias = inToneOn ? double(gAutoDevelopVibranceBias.load()) : 0.0;
}

// Stores the ten numbers only. lai_computed and the model version stay as they were, and applyTone
// writes nothing until lai_computed is true.
void KVDevelopPhoto::setResults(const KVStyleSettings& inSettings)
{
    exposure = inSettings.value(kKVExposure);
    contrast = inSettings.value(kKVContrast);
    highlights = inSettings.value(kKVHighlights);
    shadows = inSettings.value(kKVShadows);
    whites = inSettings.value(kKVWhites);
    blacks = inSettings.value(kKVBlacks);
    temperature = inSettings.value(kKVTemperature);
    tint = inSettings.value(kKVTint);
    vibrance = inSettings.value(kKVVibrance);
    saturation = inSettings.value(kKVSaturation);
}

// Exact comparison is possible because the computed values are already rounded to Lightroom's
// steps. With amount 1, an ML exposure of 0.333 is sent as 0.33; a report of 0.33 keeps auto tone
// on, and 0.34 turns it off.
void KVDevelopPhoto::syncWithHostSettings(const KVStyleSettings& inHost)
{
    // Without an ML result applyTone fills in nothing, so there would be no values to compare
    // with.
    if (lai_tone_enabled && lai_computed) {
        KVStyleSettings computed;
        applyTone(computed);
        bool same = true;
        for (const QString* key : kToneKeys)
            same = same && inHost.value(*key) == computed.value(*key);
        lai_tone_enabled = same;
        // Only after the comparison, which needs the biases the record held until now; on a match
        // they are reloaded from the process-wide values.
        setBiasesForTone(same);
    }
    if (lai_white_balance_enabled && lai_computed) {
        KVStyleSettings computed;
        applyWhiteBalance(computed);
        lai_white_balance_enabled = inHost.value(kKVTemperature) == computed.value(kKVTemperature)
                                    && inHost.value(kKVTint) == computed.value(kKVTint);
    }
}

void KVDevelopPhoto::syncMasks(const QSet<QString>& inMaskIDs)
{
    for (KVDevelopMaskSlot& slot : masks) {
        // Slots without an id are skipped, so an amount that setFromPreset put there for a mask
        // not yet on the photo survives. A removed mask loses its id and goes back to amount 1.0.
        if (!slot.mask_id.isEmpty() && !inMaskIDs.contains(slot.mask_id))
            slot = KVDevelopMaskSlot();
    }
}

void KVDevelopPhoto::syncCrop(double inAngle, double inLeft, double inTop, double inRight, double inBottom)
{
    if (!auto_crop_level_enabled)
        return;
    double left = 0, top = 0, right = 0, bottom = 0, angle = 0;
    // Gives the sides in Lightroom's orientation and the angle with its sign turned, so they
    // compare directly with the report: a level angle of 1.5 matches a reported -1.5.
    hostCropRect(left, top, right, bottom, angle);
    const double mine[] = {angle, left, top, right, bottom};
    const double host[] = {inAngle, inLeft, inTop, inRight, inBottom};
    for (int i = 0; i < 5; ++i) {
        // One differing value is enough: 0.25 against 0.2504 still matches, 0.25 against 0.251
        // does not.
        if (atThreeDecimals(mine[i]) != atThreeDecimals(host[i])) {
            auto_crop_level_enabled = false;
            return;
        }
    }
}

// Leaves the preset's style id and name unset; a caller that needs them fills them in.
KVDevelopPreset KVDevelopPhoto::toPreset() const
{
    KVDevelopPreset preset;
    preset.auto_tone_enabled = lai_tone_enabled;
    preset.auto_tone_amount = lai_tone_amount;
    preset.auto_white_balance_enabled = lai_white_balance_enabled;
    preset.auto_white_balance_amount = lai_white_balance_amount;
    preset.black_and_white_enabled = black_and_white_enabled;
    preset.auto_crop_level_enabled = auto_crop_level_enabled;
    preset.auto_crop_aspect_ratio = auto_crop_aspect_ratio;
    for (int i = 0; i < kMaskSlots; ++i) {
        // A mask counts as enabled when its slot holds an id, since the record has no separate
        // flag for it.
        preset.masks[size_t(i)].enabled = !masks[size_t(i)].mask_id.isEmpty();
        preset.masks[size_t(i)].amount = float(masks[size_t(i)].amount);
    }
    return preset;
}

// Takes over the choices but not the preset's id, so style_id is left for the caller to set. The
// ML results stay as they are and are combined with the new amounts the next time values are
// computed.
void KVDevelopPhoto::setFromPreset(const KVDevelopPreset& inPreset)
{
    lai_tone_enabled = inPreset.auto_tone_enabled;
    setBiasesForTone(lai_tone_enabled);
    lai_tone_amount = inPreset.auto_tone_amount;
    lai_white_balance_amount = inPreset.auto_white_balance_amount;
    lai_white_balance_enabled = inPreset.auto_white_balance_enabled;
    black_and_white_enabled = inPreset.black_and_white_enabled;
    auto_crop_level_enabled = inPreset.auto_crop_level_enabled;
    auto_crop_aspect_ratio = inPreset.auto_crop_aspect_ratio;
    // Only the amounts are copied. The enabled flags are not read here, so until the slots' ids
    // agree with them, toPreset can return a preset that differs from the one applied.
    for (int i = 0; i < kMaskSlots; ++i)
        masks[size_t(i)].amount = double(inPreset.masks[size_t(i)].amount);
}
