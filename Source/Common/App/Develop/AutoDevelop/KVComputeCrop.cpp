/*
 * Runs two ML models in sequence over a batch of photos: one yields an angle, the next a crop for
 * the image turned by that angle. The steps share two hashes keyed by photo id, the loaded pixels
 * and the registered records, so pixels must be loaded first. The angle travels through the record
 * itself: the level step writes it, and the rotation and crop steps read it back, so running the
 * crop step alone reuses whatever angle the record holds.
 */
#include "KVComputeCrop.h"

#include "Common/App/Develop/KVDevelopPhoto.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Graphics/HXCoreFilterRotationTransform.h"
#include "HXQtCore/Graphics/HXCorePixelCreator.h"
#include "HXQtCore/Graphics/HXCorePixelJob.h"
#include "HXQtCore/Inference/HXCoreMLAutoCrop.h"
#include "HXQtCore/Inference/HXCoreMLAutoLevel.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

// Records keep only the key, so renumbering an entry would change the ratio of photos that already
// carry it.
const QMap<int, HXRational> kCropAspectRatios = {
    {0, {0, 0}}, {1, {2, 3}}, {2, {4, 5}}, {3, {3, 4}}, {4, {5, 7}},
};

namespace {

// The pixels' size limit.
constexpr int kPixelSize = 1024;
// Angles this close to zero count as zero: the photo is not turned.
constexpr double kZeroAngle = 0.01;
// How far the crop follows the photo's content from the frame's centre (HXCoreMLAutoCrop).
constexpr float kContentWeight = 0.25f;

// The latest model of the problem and a job for it on all processors, one image per batch.
int makeJob(CFStringRef inProblem, IHXCoreMLFeatureProvider* inProvider, HXRef<HXCoreMLInferenceJob>& outJob)
{
    int version = 0;
    CFStringRef model = nullptr;
    HX_CHECK(HXCoreMLInferenceService::sharedInstance()->latestModelInfoForProblem(inProblem, &version, &model));
    outJob = HXRef<HXCoreMLInferenceJob>::make();
    outJob->setModelID(model);
    // The provider may still be empty here: both callers add their images after this and before
    // they schedule the job.
    outJob->setProvider(inProvider);
    outJob->mThreadCount = HXProcessGetNumProcessors();
    outJob->mBatchSize = 1;
    return kHXStatusOK;
}

} // namespace

KVComputeCrop::KVComputeCrop(KVPluginAPI* inPluginAPI) : mPluginAPI(inPluginAPI) {}

KVComputeCrop::~KVComputeCrop() = default;

int KVComputeCrop::compute(const QList<KVDevelopPhoto*>& inRecords)
{
    HX_CHECK(loadPixels(inRecords));
    HX_CHECK(computeLevelAngle());
    HX_CHECK(computeCropRect());
    // Reached only when all three steps succeeded. A photo without pixels was never registered, so
    // its record stays untouched although the result is still kHXStatusOK.
    for (const HXRef<KVDevelopPhoto>& record : std::as_const(mRecords))
        record->auto_crop_level_computed = true;
    return kHXStatusOK;
}

int KVComputeCrop::loadPixels(const QList<KVDevelopPhoto*>& inRecords)
{
    if (!mPluginAPI) {
        // Before the link has connected there is no Lightroom to ask.
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    // A later call reuses the pixels and can only register records of photos loaded before; a new
    // photo id is passed over. After a failed or empty load the hash is still empty, so the next
    // call loads again.
    if (mPixels.isEmpty()) {
        KVWhichPhotosDesc desc;
        desc.which_photos = KVWhichPhotosDesc::kPhotoIds;
        for (const KVDevelopPhoto* record : inRecords)
            desc.photo_ids.append(record->photo_id);
        HXRef<KVPhotosResult> photos = HXRef<KVPhotosResult>::make();
        HX_CHECK(mPluginAPI->getLooks(desc, QStringList(), photos.get()));
        KVPixelLoader loader;
        loader.link = mPluginAPI;
        loader.photos = *photos;
        loader.ids = desc.photo_ids;
        loader.sizeLimit = kPixelSize;
        loader.resizeLongEdge = true;
        loader.fastExtract = true;
        const KVPixelLoaderResult loaded = loader.load();
        HX_CHECK(loaded.status);
        mPixels = loaded.images;
    }
    for (KVDevelopPhoto* record : inRecords) {
        // The first record registered for an id wins: a second record object of the same photo
        // gets no results.
        if (mPixels.contains(record->photo_id) && !mRecords.contains(record->photo_id))
            mRecords.insert(record->photo_id, HXRef<KVDevelopPhoto>::retain(record));
    }
    return kHXStatusOK;
}

int KVComputeCrop::computeLevelAngle()
{
    HXRef<HXCoreMLAutoLevel> provider = HXRef<HXCoreMLAutoLevel>::make();
    HXRef<HXCoreMLInferenceJob> job;
    HX_CHECK(makeJob(kHXCoreMLProblemAutoLevel, provider.get(), job));
    QHash<QString, int> indices;
    for (auto it = mPixels.cbegin(); it != mPixels.cend(); ++it) {
        // The provider returns results by position, so the count before adding is this image's
        // index: 0 for the first, 1 for the second.
        indices.insert(it.key(), provider->imageCount());
        provider->addImage(it.value().image(), nullptr);
    }
    HX_CHECK(HXCoreMLInferenceService::sharedInstance()->scheduleJobSync(job.get()));
    for (auto it = indices.cbegin(); it != indices.cend(); ++it) {
        const float angle = provider->angleForImage(it.value());
        // Snapping to exactly zero keeps the steps consistent: an angle of 0.004 is stored as 0,
        // the photo is not turned, and the crop model is told 0 as well.
        if (KVDevelopPhoto* record = mRecords.value(it.key()).get())
            record->auto_level_angle = HXFloatsEqual(angle, 0.0, kZeroAngle) ? 0.0f : angle;
    }
    return kHXStatusOK;
}

int KVComputeCrop::rotateImage(QHash<QString, KVPixelLoaderImage>& outImages)
{
    outImages.clear();
    HXCoreFilterRotationTransform rotation;
    for (auto it = mPixels.cbegin(); it != mPixels.cend(); ++it) {
        const KVDevelopPhoto* record = mRecords.value(it.key()).get();
        const float angle = record ? record->auto_level_angle : 0.0f;
        if (HXFloatsEqual(angle, 0.0, kZeroAngle)) {
            outImages.insert(it.key(), it.value());
            continue;
        }
        HXCoreImage* wrapper = HXCoreImage::imageFromHXImage(it.value().image());
        rotation.setInputImage(wrapper);
        // This reference is dropped before outputImage runs, so the input lives on only through
        // the filter's own hold on it.
        wrapper->Release();
        rotation.setAngle(angle);
        HXRef<HXCoreImage> turned = HXRef<HXCoreImage>::adopt(rotation.outputImage());
        HXRef<HXCorePixelJob> job = HXRef<HXCorePixelJob>::make();
        job->setImage(turned.get());
        job->setUseGPU(true, false);
        // Turning can shift the image's bounds away from the origin; the rendered pixels are to
        // start at zero again.
        job->setPixelOriginToZero(true);
        HX_CHECK(HXCorePixelCreator::sharedInstance()->renderJobSync(job.get()));
        outImages.insert(it.key(), KVPixelLoaderImage(job->pixels()));
    }
    return kHXStatusOK;
}

int KVComputeCrop::computeCropRect()
{
    QHash<QString, KVPixelLoaderImage> turned;
    HX_CHECK(rotateImage(turned));
    HXRef<HXCoreMLAutoCrop> provider = HXRef<HXCoreMLAutoCrop>::make();
    HXRef<HXCoreMLInferenceJob> job;
    HX_CHECK(makeJob(kHXCoreMLProblemAutoCrop, provider.get(), job));
    QHash<QString, int> indices;
    for (auto it = turned.cbegin(); it != turned.cend(); ++it) {
        const KVDevelopPhoto* record = mRecords.value(it.key()).get();
        if (!record)
            continue;
        indices.insert(it.key(), provider->imageCount());
        // Key 2 gives 4 : 5; a key missing from the table, such as 9, falls back to 0 : 0, free
        // form.
        const HXRational aspect = kCropAspectRatios.value(record->auto_crop_aspect_ratio, HXRational{0, 0});
        // The size is that of the unturned pixels, not of the image passed beside it: 1000 x 500
        // turned by two degrees has a bounding box of about 1017 x 535.
        const HXSizeF size = HXSizeToHXSizeF(HXImageGetBounds(mPixels.value(it.key()).image()).size());
        provider->addImage(it.value().image(), nullptr, record->auto_level_angle, size, aspect, kContentWeight);
    }
    HX_CHECK(HXCoreMLInferenceService::sharedInstance()->scheduleJobSync(job.get()));
    // The lookup needs no null check, because only photos with a record were given an index above.
    for (auto it = indices.cbegin(); it != indices.cend(); ++it)
        mRecords.value(it.key())->auto_crop_ri = provider->cropRIForImage(it.value());
    return kHXStatusOK;
}
