/*
 * Answers two questions about a photo's stored settings: when they were created and which kinds of
 * adjustment they hold. Both queries take a counted reference to the preset service and ask it for
 * the photo's settings; the flags query then unpacks the settings' archive into a summary and
 * turns its facts into bits. Results are given through the out parameter, and the return value is
 * a status.
 */
#include "KVToolsForFilter.h"

#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Presets/HXNDPresetWrapper.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXQtCore/Documents/QDStackDocCtrlr.h"
#include "HXQtCore/Documents/QDStackSettings.h"

// Before C++17 a static constexpr array needs this definition outside the class; from C++17 on it
// is redundant.
constexpr int KVToolsForFilter::kFactBits[8];

KVToolsForFilter::KVToolsForFilter(IHXExploreCore* inCore, bool inFlag) : HXExploreToolsForFilterImpl(inCore, inFlag)
{
}

KVToolsForFilter::~KVToolsForFilter() = default;

int KVToolsForFilter::flagsForSummary(const QDStackSettings& inSummary)
{
    // The order is tied to kFactBits by index. Crop and detail alone are facts 2 and 5, giving
    // kFactBits[2] | kFactBits[5].
    const bool facts[8] = {inSummary.mHasToneAdjustments, inSummary.mHasColorAdjustments, inSummary.mHasCrop,
                           inSummary.mHasLocalAdjustments, inSummary.mHasBlackAndWhite, inSummary.mHasDetail,
                           inSummary.mHasEffects, inSummary.mHasLensCorrections};
    int flags = 0;
    for (int i = 0; i < 8; ++i)
        if (facts[i])
            flags |= kFactBits[i];
    return flags;
}

int KVToolsForFilter::getSettingsCreated(const QString& inPhotoPath, QDateTime& outCreated)
{
    outCreated = QDateTime();
    // The reference and the settings are released on every path out, failures included.
    auto service = HXRef<HXNDService>::adopt(HXNDService::sharedInstanceAddRef());
    if (!service)
        return kHXStatusServiceNotRunning;
    HXNDPresetWrapper* rawSettings = nullptr;
    const int status = service->getSettingForPhotoCopy(inPhotoPath, &rawSettings, gKVHostConfig.pluginID(), false);
    // Adopted before the status is tested, so settings handed out along with a failure are
    // released too.
    auto settings = HXRef<HXNDPresetWrapper>::adopt(rawSettings);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    // A photo without settings is no error: the status is OK and the date stays invalid.
    if (settings)
        outCreated = settings->created();
    return kHXStatusOK;
}

int KVToolsForFilter::getSettingsFlags(const QString& inPhotoPath, int& outFlags)
{
    outFlags = 0;
    auto service = HXRef<HXNDService>::adopt(HXNDService::sharedInstanceAddRef());
    if (!service)
        return kHXStatusServiceNotRunning;
    // From here on a failure also leaves this value in outFlags; only a missing service leaves 0.
    outFlags = kFlagsNoSettings;
    HXNDPresetWrapper* rawSettings = nullptr;
    int status = service->getSettingForPhotoCopy(inPhotoPath, &rawSettings, gKVHostConfig.pluginID(), false);
    auto settings = HXRef<HXNDPresetWrapper>::adopt(rawSettings);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    if (!settings)
        return kHXStatusOK;

    CFDataRef data = settings->dataCopy();
    QDStackSettings* rawSummary = nullptr;
    status = QDStackDocCtrlr::availableSettingsArchive(data, QRectF(0, 0, 0, 0), &rawSummary);
    auto summary = HXRef<QDStackSettings>::adopt(rawSummary);
    // The copy is owned here and released before the status test, so the failure path does not
    // leak it. It may be null, which CFRelease does not accept.
    if (data)
        CFRelease(data);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    outFlags = flagsForSummary(*summary);
    return kHXStatusOK;
}
