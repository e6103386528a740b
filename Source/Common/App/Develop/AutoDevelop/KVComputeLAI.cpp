/*
 * Fills the auto-develop results of photo records in two stages. loadPixels fetches renditions
 * through the plugin link and registers each record that got one; compute then runs computeImage
 * on every registered record and stores the outcome in it. The image and record tables live as
 * long as the object and are not cleared between calls, so a second call works on the pixels of
 * the first successful load. The model version comes from the global gAutoDevelopModelVersion,
 * which initializeModelVersion fills.
 */
#include "KVComputeLAI.h"

#include "Common/App/Develop/KVDevelopPhoto.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/PluginAPI/KVSelectedPhotosResult.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"
#include "Common/App/Support/KVDevelopDefaults.h"
#include "Common/App/Support/KVLightRoomPresetMgr.h"

#include "HXCore/HXColorProfile.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLAutoDevelop.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

#include <memory>

namespace {

// The renditions' size limit in pixels.
constexpr int kRenditionSize = 1024;

// Photos are named by id, in the order of the records, so Lightroom's current selection plays no
// part. The records must not be null.
KVWhichPhotosDesc listedPhotos(const QList<KVDevelopPhoto*>& inRecords)
{
    KVWhichPhotosDesc desc;
    desc.which_photos = KVWhichPhotosDesc::kPhotoIds;
    for (const KVDevelopPhoto* record : inRecords)
        desc.photo_ids.append(record->photo_id);
    return desc;
}

} // namespace

KVComputeLAI::KVComputeLAI(KVPluginAPI* inPluginAPI) : QObject(nullptr), mPluginAPI(inPluginAPI) {}

// Defaulted here, where KVDevelopPhoto is a complete type: destroying mRecords gives back one
// reference per record.
KVComputeLAI::~KVComputeLAI() = default;

int KVComputeLAI::initializeModelVersion()
{
    // A negative version means not known yet. With -1 the service is asked; with 0 or above the
    // stored value stays.
    if (gAutoDevelopModelVersion.load() >= 0)
        return kHXStatusOK;
    int version = -1;
    // A failure leaves before the store, so the global stays negative and the next call asks
    // again.
    HX_CHECK(HXCoreMLInferenceService::sharedInstance()->latestVersionForProblem(kHXCoreMLProblemAutoDevelop, &version));
    gAutoDevelopModelVersion.store(version);
    return kHXStatusOK;
}

int KVComputeLAI::availableModels(QList<QPair<QString, int>>& outModels)
{
    outModels.clear();
    QVector<HXCoreMLManifest> manifests;
    HX_CHECK(HXCoreMLInferenceService::sharedInstance()->manifestsForProblem(kHXCoreMLProblemAutoDevelop, &manifests));
    for (const HXCoreMLManifest& manifest : manifests) {
        int version = 0;
        CFStringRef name = nullptr;
        // A manifest without information on this problem is left out, so the list can be shorter
        // than the manifests.
        if (manifest.problemInfo(kHXCoreMLProblemAutoDevelop, &version, &name))
            outModels.append({HXCFStringGetQString(name), version});
    }
    return kHXStatusOK;
}

int KVComputeLAI::loadPixels(const QList<KVDevelopPhoto*>& inRecords)
{
    if (!mPluginAPI) {
        // Before the link has connected there is no Lightroom to ask.
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    // Tests for images, not for an earlier call: a load that failed or gave nothing is tried
    // again, default white balance included. Once there are images, new ids in a later list get no
    // pixels.
    if (mImages.isEmpty()) {
        const KVWhichPhotosDesc desc = listedPhotos(inRecords);
        if (mApplyDefaultWB) {
            // This has to come before both getPhotosInfo and the export, since each of them sees
            // the photo's settings as they are at that moment.
            HX_CHECK(mPluginAPI->applyDefaultWB(desc, KVLightRoomPresetMgr::shared().defaultWBPresetUuid()));
            HXRef<KVSelectedPhotosResult> infos = HXRef<KVSelectedPhotosResult>::make();
            HX_CHECK(mPluginAPI->getPhotosInfo(desc, infos.get()));
            for (KVDevelopPhoto* record : inRecords) {
                KVSelectedPhotoInfo info;
                // Values already taken are kept, so a later run cannot overwrite them. A photo
                // without info stays unset and can be filled next time.
                if (!record->defaults_set && infos->getPhotoInfo(record->photo_id, info)) {
                    record->default_temperature = info.temperature;
                    record->default_tint = info.tint;
                    record->defaults_set = true;
                }
            }
        }
        // Lightroom renders each photo with its current settings: no embedded previews here.
        KVPixelLoader loader;
        loader.link = mPluginAPI;
        loader.fastExtract = false;
        loader.ids = desc.photo_ids;
        loader.sizeLimit = kRenditionSize;
        loader.resizeLongEdge = true;
        const KVPixelLoaderResult loaded = loader.load();
        HX_CHECK(loaded.status);
        mImages = loaded.images;
    }
    for (KVDevelopPhoto* record : inRecords) {
        // An id listed twice is registered once, with the first record, so only one reference is
        // taken for it.
        if (mImages.contains(record->photo_id) && !mRecords.contains(record->photo_id))
            mRecords.insert(record->photo_id, HXRef<KVDevelopPhoto>::retain(record));
    }
    return kHXStatusOK;
}

int KVComputeLAI::computeImage(HXImageRef inImage, const KVDevelopPhoto* inRecord, KVStyleSettings& outSettings)
{
    // Released on every path.
    const std::unique_ptr<__HXColorProfile, void (*)(HXColorProfileRef)> profile(
        HXColorProfileCreateStandard(kHXColorProfileSRGB), HXColorProfileRelease);
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    CFStringRef model = nullptr;
    HX_CHECK(service->modelIDForProblem(kHXCoreMLProblemAutoDevelop, gAutoDevelopModelVersion.load(), &model));
    HXRef<HXCoreMLAutoDevelop> provider = HXRef<HXCoreMLAutoDevelop>::make();
    provider->setInputImage(inImage);
    provider->setInputColorProfile(profile.get());
    // The two values loadPixels stored in the record are inputs to the model, next to the pixels.
    provider->setTemperature(float(inRecord->default_temperature));
    provider->setTint(float(inRecord->default_tint));
    HXRef<HXCoreMLInferenceJob> job = HXRef<HXCoreMLInferenceJob>::make();
    job->setModelID(model);
    job->setProvider(provider.get());
    // Waits for the job to end, so the provider's outputs can be read right below. On failure
    // outSettings has not been touched.
    HX_CHECK(service->scheduleJobSync(job.get()));
    outSettings.setExposure(provider->exposure());
    outSettings.setContrast(provider->contrast());
    outSettings.setHighlights(provider->highlights());
    outSettings.setShadows(provider->shadows());
    outSettings.setWhites(provider->whites());
    outSettings.setBlacks(provider->blacks());
    // Only a raw photo's white balance is set absolutely; the others keep theirs as shot.
    outSettings.setTemperature(inRecord->tier1 ? double(provider->temperature()) : 0.0);
    outSettings.setTint(inRecord->tier1 ? double(provider->tint()) : 0.0);
    outSettings.setVibrance(provider->vibrance());
    outSettings.setSaturation(provider->saturation());
    return kHXStatusOK;
}

int KVComputeLAI::compute(const QList<KVDevelopPhoto*>& inRecords)
{
    if (inRecords.isEmpty())
        return kHXStatusOK;
    HX_CHECK(loadPixels(inRecords));
    // Walks all registered records, not just inRecords, so a second call computes the earlier ones
    // again. The hash has no fixed order: which records are done before a failure does not follow
    // the list.
    for (auto it = mRecords.cbegin(); it != mRecords.cend(); ++it) {
        KVStyleSettings settings;
        KVDevelopPhoto* record = it.value().get();
        // The key is sure to be in mImages, because loadPixels registers only ids it has an image
        // for. The temporary returned by value lives until the call is over.
        HX_CHECK(computeImage(mImages.value(it.key()).image(), record, settings));
        // Reached only after a successful inference, so a failing record keeps its former version,
        // results and flag together.
        record->auto_develop_model_version = gAutoDevelopModelVersion.load();
        record->setResults(settings);
        record->lai_computed = true;
    }
    return kHXStatusOK;
}
