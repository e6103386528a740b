/*
 * Turns a style into one change for Lightroom and keeps the photo's develop record in step with
 * it. apply works on a copy of the record: buildStyleChange compares it with the style and fills
 * mChange with tone, white balance and crop, then masks, then black and white, computing missing
 * ML results on the way. Once the change is sent, the ids of the created masks go into the copy,
 * which then replaces the record and is stored. The steps share mChange, which apply clears at its
 * start.
 */
#include "KVApplyDevelopPreset.h"

#include "KVComputeCrop.h"
#include "KVComputeLAI.h"

#include "Common/App/Develop/KVDevelopPhoto.h"
#include "Common/App/Develop/KVDevelopPreset.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVLightRoomPresetMgr.h"
#include "Common/App/Support/KVUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QCoreApplication>

namespace {

// The class is no QObject and has no tr(), so the translation context is named here.
QString translated(const char* inText)
{
    return QCoreApplication::translate("KVApplyDevelopPreset", inText);
}

// The masks Lightroom created go into the record's slots of their types. A type outside the
// slots is Lightroom's mistake: refused (logged), never used as an index.
void recordCreatedMasks(KVDevelopPhoto* ioRecord, const QList<KVMaskEntry>& inCreated)
{
    for (const KVMaskEntry& mask : inCreated) {
        if (mask.mask_type < 0 || mask.mask_type >= KVDevelopPhoto::kMaskSlots) {
            HXLog(HXLogLevel::Error, QStringLiteral("Lightroom reported a mask of type %1 (%2); not recorded")
                                         .arg(mask.mask_type)
                                         .arg(mask.mask_uuid.left(64)));
            HX_LOG_STATUS(kHXStatusBadInput);
            continue;
        }
        ioRecord->masks[size_t(mask.mask_type)].mask_id = mask.mask_uuid;
    }
}

// Whether the style asks for a crop of another ratio than the record's crop result was made for.
bool wantsOtherRatio(const KVDevelopPhoto* inRecord, const KVDevelopPreset& inPreset)
{
    // With crop off in the style the ratio does not matter, so a difference alone never asks for a
    // new crop.
    return inPreset.auto_crop_level_enabled && inPreset.auto_crop_aspect_ratio != inRecord->auto_crop_aspect_ratio;
}

} // namespace

KVApplyDevelopPreset::KVApplyDevelopPreset(KVPluginAPI* inPluginAPI, KVDatabase* inDatabase, QWidget* inParent)
    : mPluginAPI(inPluginAPI), mDatabase(inDatabase), mParent(inParent)
{
}

KVApplyDevelopPreset::~KVApplyDevelopPreset() = default;

int KVApplyDevelopPreset::apply(KVDevelopPhoto* ioRecord, const KVDevelopPreset& inPreset, const QString& inTitle,
                                bool inTakeStyleID)
{
    if (!ioRecord || !mPluginAPI || !mDatabase) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HXRef<KVDevelopPhoto> copy = HXRef<KVDevelopPhoto>::make(*ioRecord);
    // Set on the copy, so a failed send leaves the record with its old style id.
    if (inTakeStyleID)
        copy->style_id = inPreset.style_id;
    mChange = KVStyleChange();
    int computeStatus = kHXStatusOK;
    // False means either that nothing differs or that the ML step failed; computeStatus tells the
    // two apart further down.
    if (buildStyleChange(copy.get(), inPreset, &computeStatus)) {
        const bool masksChanged = !mChange.masks.isEmpty() || !mChange.masks_to_remove.isEmpty();
        QList<KVMaskEntry> created;
        bool styleApplied = false;
        const int status = KVUtils::runFunctionWithProgress(inTitle, mParent, [&](HalvexProgressMgr*) {
            // A failure here leaves the function with styleApplied still false, which is how the
            // code below knows that Lightroom took nothing.
            HX_CHECK(mPluginAPI->applyStyle(mChange, created));
            styleApplied = true;
            // The AI settings are updated only when masks were added or removed; a change of tone
            // or crop alone skips this call.
            if (masksChanged)
                HX_CHECK(mPluginAPI->updateAISettings({copy->photo_id}));
            return int(kHXStatusOK);
        });
        if (status != kHXStatusOK) {
            HX_LOG_STATUS(status);
            if (styleApplied) {
                // Lightroom holds the new masks already: the record learns their ids, or a retry
                // would create them a second time.
                recordCreatedMasks(ioRecord, created);
                const int stored = mDatabase->writeDevelopPhoto(ioRecord);
                // Only logged, so that the caller gets the failure that came first.
                HX_LOG_STATUS(stored);
            }
            return status;
        }
        recordCreatedMasks(copy.get(), created);
        // Sets all the switches and amounts again, because the tone step leaves some alone: with
        // tone off, for example, it does not touch lai_tone_amount, and without ML results it sets
        // neither the tone nor the white-balance switch.
        copy->lai_tone_enabled = inPreset.auto_tone_enabled;
        copy->setBiasesForTone(inPreset.auto_tone_enabled);
        copy->lai_tone_amount = inPreset.auto_tone_amount;
        copy->lai_white_balance_enabled = inPreset.auto_white_balance_enabled;
        copy->lai_white_balance_amount = inPreset.auto_white_balance_amount;
        copy->black_and_white_enabled = inPreset.black_and_white_enabled;
        copy->auto_crop_level_enabled = inPreset.auto_crop_level_enabled;
        // Differs here only for a style with crop off, since one with crop on has already put its
        // ratio into the copy in computeResults.
        if (copy->auto_crop_aspect_ratio != inPreset.auto_crop_aspect_ratio) {
            // The crop result is of the old ratio (a style with crop on has had it recomputed):
            // it must not pass for one of the new ratio.
            copy->auto_crop_aspect_ratio = inPreset.auto_crop_aspect_ratio;
            copy->auto_crop_level_computed = false;
        }
        for (int i = 0; i < KVDevelopPhoto::kMaskSlots; ++i)
            copy->masks[size_t(i)].amount = double(inPreset.masks[size_t(i)].amount);
    }
    *ioRecord = *copy;
    // The record in memory has been replaced by now, so after a failed write it holds the new
    // values although the database does not.
    HX_CHECK(mDatabase->writeDevelopPhoto(ioRecord));
    // Nothing was sent when the ML step failed: the caller learns it, after what was computed
    // has been kept.
    HX_CHECK(computeStatus);
    return kHXStatusOK;
}

// Fills mChange in an order that matters: the tone step is the only one that can fail, and it
// comes before updateMasks, which clears mask ids in the copy. After a failed ML step the copy
// therefore still has all its ids when apply stores it.
bool KVApplyDevelopPreset::buildStyleChange(KVDevelopPhoto* ioCopy, const KVDevelopPreset& inPreset, int* outStatus)
{
    *outStatus = updateToneWhiteBalanceBatchSettings(ioCopy, inPreset, mChange.settings);
    if (*outStatus != kHXStatusOK) {
        HX_LOG_STATUS(*outStatus);
        return false;
    }
    updateMasks(ioCopy, inPreset);
    // Black and white is switched by one of two presets, sent only when the state flips; a style
    // that agrees with the photo adds none.
    if (inPreset.black_and_white_enabled != ioCopy->black_and_white_enabled) {
        const QString name = inPreset.black_and_white_enabled ? QStringLiteral("BlackAndWhiteOn")
                                                              : QStringLiteral("BlackAndWhiteOff");
        mChange.preset_uuids.append(KVLightRoomPresetMgr::shared().presetUuid(name));
        ioCopy->black_and_white_enabled = inPreset.black_and_white_enabled;
    }
    return mChange.hasChanges();
}

// An empty mask_id means that the photo has no mask of that type. A wanted mask without an id is
// created and an unwanted one with an id is removed; the other two cases add nothing to the
// change.
void KVApplyDevelopPreset::updateMasks(KVDevelopPhoto* ioCopy, const KVDevelopPreset& inPreset)
{
    for (const KVLightRoomPresetDef& row : kMaskPresets) {
        const KVDevelopPresetMask& wanted = inPreset.masks[size_t(row.index)];
        KVDevelopMaskSlot& slot = ioCopy->masks[size_t(row.index)];
        if (wanted.enabled && slot.mask_id.isEmpty()) {
            KVMaskEntry entry;
            entry.preset_uuid = KVLightRoomPresetMgr::shared().presetUuid(row.key);
            entry.mask_name = row.name;
            // The slot's index doubles as the mask type, by which recordCreatedMasks later finds
            // the slot for the new id.
            entry.mask_type = row.index;
            entry.mask_amount = double(wanted.amount);
            mChange.masks.append(entry);
        } else if (!wanted.enabled && !slot.mask_id.isEmpty()) {
            // The id has to be listed before it is cleared. Only the copy loses it, so after a
            // failed "apply_style" the record still knows the mask.
            mChange.masks_to_remove.append(slot.mask_id);
            slot.mask_id.clear();
        }
    }
}

int KVApplyDevelopPreset::computeResults(KVDevelopPhoto* ioCopy, const KVDevelopPreset& inPreset)
{
    // Decided once, before the dialog opens, so that the title and the work agree. When only the
    // crop is out of date, the tone computation is skipped.
    const bool toneNeeded = !ioCopy->hasCurrentResults();
    const QString title = toneNeeded ? translated("Creating Auto Tone & Color Data")
                                     : translated("Creating Crop and Level Data");
    // The computations report no progress: the dialog shows its title only.
    const int status = KVUtils::runFunctionWithProgress(title, mParent, [&](HalvexProgressMgr*) {
        if (toneNeeded) {
            KVComputeLAI tone(mPluginAPI);
            HX_CHECK(tone.compute({ioCopy}));
        }
        // Also true for a style with crop off when no crop result exists yet; the crop is then
        // computed for the ratio the copy already has.
        if (!ioCopy->auto_crop_level_computed || wantsOtherRatio(ioCopy, inPreset)) {
            // A crop goes out for the ratio the style asks for, never one made for another.
            if (inPreset.auto_crop_level_enabled)
                ioCopy->auto_crop_aspect_ratio = inPreset.auto_crop_aspect_ratio;
            KVComputeCrop crop(mPluginAPI);
            HX_CHECK(crop.compute({ioCopy}));
        }
        return int(kHXStatusOK);
    });
    HX_CHECK(status);
    return kHXStatusOK;
}

int KVApplyDevelopPreset::updateToneWhiteBalanceBatchSettings(KVDevelopPhoto* ioCopy, const KVDevelopPreset& inPreset,
                                                              KVStyleSettings& outSettings)
{
    // When all six values agree, the settings stay empty and apply_crop stays unset. Amounts count
    // even while their switch is off, so a style with tone off but another tone amount still goes
    // on.
    if (inPreset.auto_tone_enabled == ioCopy->lai_tone_enabled && inPreset.auto_tone_amount == ioCopy->lai_tone_amount
        && inPreset.auto_white_balance_enabled == ioCopy->lai_white_balance_enabled
        && inPreset.auto_white_balance_amount == ioCopy->lai_white_balance_amount
        && inPreset.auto_crop_level_enabled == ioCopy->auto_crop_level_enabled
        && inPreset.auto_crop_aspect_ratio == ioCopy->auto_crop_aspect_ratio)
        return kHXStatusOK;

    // A style that turns all three off needs no ML results: on a photo without any, nothing is
    // computed and both blocks below are skipped.
    const bool turnsOn = inPreset.auto_tone_enabled || inPreset.auto_white_balance_enabled
                         || inPreset.auto_crop_level_enabled;
    if (turnsOn && (!ioCopy->hasCurrentResults() || !ioCopy->auto_crop_level_computed || wantsOtherRatio(ioCopy, inPreset))) {
        // After a failure nothing is sent: the copy keeps what was computed, but none of the
        // style's switches, which Lightroom would not hold.
        HX_CHECK(computeResults(ioCopy, inPreset));
    }

    if (ioCopy->lai_computed) {
        ioCopy->lai_white_balance_enabled = inPreset.auto_white_balance_enabled;
        ioCopy->lai_tone_enabled = inPreset.auto_tone_enabled;
        // The switch, the biases and the amount are set on the copy before applyTone, which is
        // called on that copy to fill the settings.
        ioCopy->setBiasesForTone(inPreset.auto_tone_enabled);
        if (inPreset.auto_tone_enabled) {
            ioCopy->lai_tone_amount = inPreset.auto_tone_amount;
            ioCopy->applyTone(outSettings);
        } else {
            ioCopy->applyToneOff(outSettings);
        }
        if (inPreset.auto_white_balance_enabled) {
            ioCopy->lai_white_balance_amount = inPreset.auto_white_balance_amount;
            ioCopy->applyWhiteBalance(outSettings);
        } else {
            // Switching white balance off sends the photo's default temperature and tint; leaving
            // them out would keep the earlier values in Lightroom.
            outSettings.setTemperature(ioCopy->default_temperature);
            outSettings.setTint(ioCopy->default_tint);
            outSettings.setRaw(ioCopy->tier1);
        }
    }

    if (ioCopy->auto_crop_level_computed) {
        ioCopy->auto_crop_level_enabled = inPreset.auto_crop_level_enabled;
        // Set for crop on and off alike, and even when only another value differed: a new tone
        // amount alone sends the crop again if there is a crop result.
        mChange.apply_crop = true;
        if (inPreset.auto_crop_level_enabled) {
            ioCopy->hostCropRect(mChange.crop_left, mChange.crop_top, mChange.crop_right, mChange.crop_bottom,
                                 mChange.crop_angle);
        } else {
            // Crop off is sent as the whole frame, with edges from 0 to 1 in both directions and
            // no rotation, which undoes a crop applied earlier.
            mChange.crop_left = 0.0;
            mChange.crop_top = 0.0;
            mChange.crop_right = 1.0;
            mChange.crop_bottom = 1.0;
            mChange.crop_angle = 0.0;
        }
    }
    return kHXStatusOK;
}
