/*
 * Turns a develop style into JSON and back, and compares two styles. Writing and reading share one
 * set of key names, so what toJson stores is what fromJson looks up. fromData is the entry for raw
 * bytes: it parses them and passes an object to fromJson, which overwrites the fields in place.
 * Amounts are floats in memory and doubles in JSON; the widening is exact, so a stored amount
 * reads back as the same float and still compares equal.
 */
#include "KVDevelopPreset.h"

#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QJsonArray>
#include <QJsonObject>

// The extern declaration in the header gives this const external linkage; without that include it
// would be local to this source file.
const QString kDefaultStyleID = QStringLiteral("1e693a7f-cc93-4e80-88d5-00860a0f5b43");

namespace {

// These names are the stored format: after renaming one, data already saved under the old name
// would read as false or 0.
const QString kVersion = QStringLiteral("version");
const QString kAutoToneEnabled = QStringLiteral("auto_tone_enabled");
const QString kAutoToneAmount = QStringLiteral("auto_tone_amount");
const QString kAutoWhiteBalanceEnabled = QStringLiteral("auto_white_balance_enabled");
const QString kAutoWhiteBalanceAmount = QStringLiteral("auto_white_balance_amount");
const QString kMaskEnabled = QStringLiteral("mask_enabled");
const QString kMaskAmount = QStringLiteral("mask_amount");
const int kStoredVersion = 1;

} // namespace

QJsonDocument KVDevelopPreset::toJson(bool inIncludeStyleID) const
{
    QJsonArray maskArray;
    for (const KVDevelopPresetMask& mask : masks)
        maskArray.append(QJsonObject{{kMaskEnabled, mask.enabled}, {kMaskAmount, double(mask.amount)}});
    QJsonObject o;
    // Comes from kStoredVersion, not from the version member, so changing that member does not
    // alter the output.
    o.insert(kVersion, kStoredVersion);
    o.insert(kAutoToneEnabled, auto_tone_enabled);
    o.insert(kAutoToneAmount, double(auto_tone_amount));
    o.insert(kAutoWhiteBalanceEnabled, auto_white_balance_enabled);
    o.insert(kAutoWhiteBalanceAmount, double(auto_white_balance_amount));
    o.insert(kKVBlackAndWhiteEnabled, black_and_white_enabled);
    o.insert(kKVAutoCropLevelEnabled, auto_crop_level_enabled);
    o.insert(kKVAutoCropAspectRatio, auto_crop_aspect_ratio);
    if (inIncludeStyleID)
        o.insert(kKVStyleID, style_id);
    o.insert(kKVMasks, maskArray);
    return QJsonDocument(o);
}

int KVDevelopPreset::fromJson(const QJsonDocument& inDocument)
{
    const QJsonObject o = inDocument.object();
    auto_tone_enabled = o.value(kAutoToneEnabled).toBool(false);
    // The fallback is 0, not the 1.0 a new preset starts with: an enabled flag stored without its
    // amount gives a feature that is on at 0.
    auto_tone_amount = float(o.value(kAutoToneAmount).toDouble(0.0));
    auto_white_balance_enabled = o.value(kAutoWhiteBalanceEnabled).toBool(false);
    auto_white_balance_amount = float(o.value(kAutoWhiteBalanceAmount).toDouble(0.0));
    black_and_white_enabled = o.value(kKVBlackAndWhiteEnabled).toBool(false);
    auto_crop_level_enabled = o.value(kKVAutoCropLevelEnabled).toBool(false);
    auto_crop_aspect_ratio = KVUtils::intFromJson(o.value(kKVAutoCropAspectRatio));
    style_id = o.value(kKVStyleID).toString();
    // Kavora writes eight; entries past the eighth (damaged or foreign data) are ignored.
    const QJsonArray array = o.value(kKVMasks).toArray();
    // Both limits matter: a short array ends the loop early and the remaining masks keep what they
    // held. With three entries, masks 0 to 2 are set and 3 to 7 stay as they were.
    for (int i = 0; i < kMaskCount && i < array.size(); ++i) {
        const QJsonObject entry = array.at(i).toObject();
        masks[size_t(i)].enabled = entry.value(kMaskEnabled).toBool(false);
        masks[size_t(i)].amount = float(entry.value(kMaskAmount).toDouble(0.0));
    }
    return kHXStatusOK;
}

int KVDevelopPreset::fromData(CFDataRef inData)
{
    if (!inData) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const QJsonDocument document = QJsonDocument::fromJson(HXCFDataGetBytes(inData));
    // A failed parse gives a null document and a JSON array is no object either; both become an
    // empty object, which resets the flags, amounts, index and id.
    HX_CHECK(fromJson(document.isObject() ? document : QJsonDocument(QJsonObject())));
    return kHXStatusOK;
}

// Two styles with different ids but the same settings are equal, so this cannot tell whether they
// are the same stored style.
bool KVDevelopPreset::operator==(const KVDevelopPreset& inOther) const
{
    if (auto_tone_enabled != inOther.auto_tone_enabled || auto_tone_amount != inOther.auto_tone_amount
        || auto_white_balance_enabled != inOther.auto_white_balance_enabled
        || auto_white_balance_amount != inOther.auto_white_balance_amount
        || black_and_white_enabled != inOther.black_and_white_enabled
        || auto_crop_level_enabled != inOther.auto_crop_level_enabled
        || auto_crop_aspect_ratio != inOther.auto_crop_aspect_ratio)
        return false;
    for (int i = 0; i < kMaskCount; ++i) {
        // The amount counts even for a disabled mask: two disabled masks with amounts 1.0 and 0.5
        // make the presets unequal.
        if (masks[size_t(i)].enabled != inOther.masks[size_t(i)].enabled
            || masks[size_t(i)].amount != inOther.masks[size_t(i)].amount)
            return false;
    }
    return true;
}
