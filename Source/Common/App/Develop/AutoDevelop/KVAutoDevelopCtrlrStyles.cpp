// The auto-develop controller's masks, styles, black and white and reset: what goes to the host
// as a style application or a mask command.

#include "KVAutoDevelopCtrlr.h"

#include "KVApplyDevelopPreset.h"

#include "Common/App/Develop/KVDevelopPreset.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/Presets/HXNDPresetWrapper.h"
#include "HXQtCore/Presets/HXNDService.h"

namespace {

// A copy of the built-in default style from the presets service; null when it is missing.
HXRef<HXNDPresetWrapper> copyDefaultStyle()
{
    HXNDService* service = HXNDService::sharedInstanceAddRef();
    if (!service)
        return nullptr;
    HXNDPresetWrapper* style = nullptr;
    const int status = service->getPresetCopy(HXQtStringUtils::createUnicodeStdString(kDefaultStyleID), &style);
    service->Release();
    auto owned = HXRef<HXNDPresetWrapper>::adopt(style);
    return status == kHXStatusOK ? owned : nullptr;
}

} // namespace

KVDevelopPhoto* KVAutoDevelopCtrlr::maskRecord(int inIndex, int& outStatus) const
{
    outStatus = kHXStatusOK;
    if (!mCurrentPhoto || inIndex < 0 || inIndex >= KVDevelopPhoto::kMaskSlots) {
        outStatus = kHXStatusBadInput;
        HX_LOG_STATUS(outStatus);
        return nullptr;
    }
    return mCurrentPhoto.get();
}

int KVAutoDevelopCtrlr::applyStyle(const KVDevelopPreset& inPreset, const QString& inTitle, bool inTakeStyleID)
{
    const HXRef<KVDevelopPhoto> photo = mCurrentPhoto;
    HX_CHECK(requireLink());
    KVApplyDevelopPreset application(mPluginAPI, mDatabase, mMainWindow);
    HX_CHECK(application.apply(photo.get(), inPreset, inTitle, inTakeStyleID));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::deleteMask(int inIndex)
{
    int status = kHXStatusOK;
    KVDevelopPhoto* photo = maskRecord(inIndex, status);
    if (!photo)
        return status;
    HX_CHECK(requireLink());
    KVDevelopMaskSlot& slot = photo->masks[size_t(inIndex)];
    if (slot.mask_id.isEmpty()) {
        // No mask there: nothing to name in the command.
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(mPluginAPI->deleteMaskDevelop(slot.mask_id));
    // The amount stays for the next time the mask is switched on.
    slot.mask_id.clear();
    HX_CHECK(save(photo));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::setMaskEnabled(int inIndex, bool inOn)
{
    int status = kHXStatusOK;
    KVDevelopPhoto* photo = maskRecord(inIndex, status);
    if (!photo)
        return status;
    const KVDevelopMaskSlot slot = photo->masks[size_t(inIndex)];
    if (!slot.mask_id.isEmpty() == inOn)
        return kHXStatusOK;
    HX_CHECK(requireLink());
    if (!inOn) {
        HX_CHECK(deleteMask(inIndex));
        return kHXStatusOK;
    }
    KVDevelopPreset preset = photo->toPreset();
    preset.masks[size_t(inIndex)] = KVDevelopPresetMask{true, float(slot.amount)};
    HX_CHECK(applyStyle(preset, tr("Create Mask"), false));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::changeMaskAmount(int inIndex, double inAmount, bool inStore)
{
    int status = kHXStatusOK;
    KVDevelopPhoto* photo = maskRecord(inIndex, status);
    if (!photo)
        return status;
    const HXRef<KVDevelopPhoto> held = HXRef<KVDevelopPhoto>::retain(photo);
    KVDevelopMaskSlot& slot = photo->masks[size_t(inIndex)];
    if (slot.mask_id.isEmpty()) {
        // An amount belongs to a mask: without one there is nothing to select in the host.
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(requireLink());
    KVStyleSettings settings;
    settings.setValue(kKVLocalAmount, inAmount * 100.0);
    HX_CHECK(mPluginAPI->selectMaskDevelop(slot.mask_id));
    HX_CHECK(sendSettings(settings));
    slot.amount = inAmount;
    if (inStore)
        HX_CHECK(save(photo));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::previewMaskAmount(int inIndex, double inAmount)
{
    HX_CHECK(changeMaskAmount(inIndex, inAmount, false));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::setMaskAmount(int inIndex, double inAmount)
{
    HX_CHECK(changeMaskAmount(inIndex, inAmount, true));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::applyPreset(const KVDevelopPreset& inPreset)
{
    if (!mCurrentPhoto)
        return kHXStatusOK;
    HX_CHECK(applyStyle(inPreset, tr("Apply Preset"), true));
    return kHXStatusOK;
}

void KVAutoDevelopCtrlr::toggleBlackAndWhite()
{
    if (!mCurrentPhoto)
        return;
    KVDevelopPreset preset = mCurrentPhoto->toPreset();
    preset.black_and_white_enabled = !preset.black_and_white_enabled;
    // Applied as a preset, whose style id it takes: made from the photo, it has none, so the
    // photo is on no style of its own any more.
    HX_LOG_STATUS(applyPreset(preset));
    emit laiChanged();
}

int KVAutoDevelopCtrlr::resetPhoto()
{
    const HXRef<KVDevelopPhoto> photo = mCurrentPhoto;
    if (!photo)
        return kHXStatusOK;
    HX_CHECK(requireLink());
    const HXRef<HXNDPresetWrapper> style = copyDefaultStyle();
    if (!style) {
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }
    KVDevelopPreset preset;
    const HXCFOwner<CFDataRef> data(style->dataCopy());
    HX_CHECK(preset.fromData(data.get()));
    preset.style_id = kDefaultStyleID;
    preset.style_name = style->name();
    preset.auto_tone_amount = KVSettings::sharedInstance()->autoDevelopDefaultAmount();
    preset.auto_white_balance_amount = preset.auto_tone_amount;

    const KVDevelopPhoto before = *photo;
    photo->setFromPreset(preset);
    // A crop made for another ratio must not pass for one of the style's.
    if (photo->auto_crop_aspect_ratio != before.auto_crop_aspect_ratio)
        photo->auto_crop_level_computed = false;
    photo->style_id = kDefaultStyleID;
    photo->contrast_bias = 0.0;
    photo->temperature_bias = 0.0;
    photo->vibrance_bias = 0.0;
    // The host drops every mask with the adjustments.
    photo->masks.fill(KVDevelopMaskSlot());
    HX_CHECK(save(photo.get()));
    // The host resets every adjustment itself: no tone or white balance values go with it.
    const int status = mPluginAPI->resetAllDevelopAdjustments();
    if (status != kHXStatusOK) {
        restore(photo.get(), before, true);
        HX_LOG_STATUS(status);
        return status;
    }
    emit laiChanged();
    return kHXStatusOK;
}
