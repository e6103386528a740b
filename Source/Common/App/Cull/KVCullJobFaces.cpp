/*
 * Fills mFaces with the face crops of one photo. run hands over to findFaces, which asks the cache
 * first and otherwise goes through availability, export, detection, cropping and saving, in that
 * order. The decoded image comes back up to run through a pointer, and run releases it. Cached and
 * fresh results both reach mFaces through toImages.
 */
#include "KVCullJobFaces.h"

#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"
#include "Common/App/Support/KVPixelLoader.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/Inference/HXCoreMLFaceDetectionPipeline.h"

#include <QElapsedTimer>

#include <cmath>

KVCullJobFaces::KVCullJobFaces() = default;

KVCullJobFaces::~KVCullJobFaces() = default;

int KVCullJobFaces::run()
{
    QElapsedTimer timer;
    timer.start();
    HXImageRef image = nullptr;
    // A job without a photo id succeeds with nothing done.
    const int status = mPhotoID.isEmpty() ? kHXStatusOK : findFaces(&image);
    if (status != kHXStatusOK)
        HX_LOG_STATUS(status);
    // findFaces can fail after the export has loaded the image, so the reference is released here,
    // once for every way out.
    HXImageRelease(image);
    HXLog(HXLogLevel::Info, QString::asprintf("KVCullJobFaces::run %d", int(timer.elapsed())));
    return status;
}

int KVCullJobFaces::findFaces(HXImageRef* ioImage)
{
    if (mFacesCache) {
        KVFaceAnalysis cached;
        bool found = false;
        HX_CHECK(mFacesCache->loadFaces(mPhotoID, cached, found));
        if (found)
            return cached.toImages(mFaces);
    }
    // Neither case counts as a failure: the job ends with status OK and mFaces as it is.
    if (!mFaces.empty() || !isPhotoAvailable())
        return kHXStatusOK;
    HX_CHECK(exportAndLoad(ioImage));
    std::vector<HXCoreMLFace> faces;
    HX_CHECK(detectFaces(*ioImage, progress(), &faces));
    KVFaceAnalysis analysis;
    HX_CHECK(makeCrops(*ioImage, faces, analysis));
    // Saved only after makeCrops has succeeded, so a failed detection or crop leaves no entry
    // behind.
    if (mFacesCache)
        HX_CHECK(mFacesCache->saveFaces(mPhotoID, analysis));
    return analysis.toImages(mFaces);
}

bool KVCullJobFaces::isPhotoAvailable()
{
    if (!mPluginAPI) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return false;
    }
    KVWhichPhotosDesc desc;
    desc.which_photos = KVWhichPhotosDesc::kPhotoIds;
    desc.photo_ids = QStringList{mPhotoID};
    KVPhotosResult photos;
    const int status = mPluginAPI->getLooks(desc, QStringList(), &photos);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return false;
    }
    // The query names one id, so the first photo is the one asked for; an empty answer counts as
    // unavailable.
    const KVPhotoInfo* photo = photos.isEmpty() ? nullptr : photos.photoInfo(photos.ids().first());
    return photo && !photo->is_video;
}

int KVCullJobFaces::exportAndLoad(HXImageRef* outImage)
{
    *outImage = nullptr;
    // The pixel loader's export path: a temporary folder of its own, only files inside it
    // opened and deleted, a wait that a cancel or the link's time-out ends.
    KVPixelLoader loader;
    loader.link = mPluginAPI;
    loader.ids = QStringList{mPhotoID};
    loader.sizeLimit = 0;            // full size
    loader.resizeLongEdge = true;
    loader.fastExtract = false;
    loader.progress = progress();
    const KVPixelLoaderResult pixels = loader.load();
    HX_CHECK(pixels.status);
    const auto loaded = pixels.images.constFind(mPhotoID);
    // The load can report success and still hold no image for this id, so the entry is checked
    // apart from the status.
    if (loaded == pixels.images.cend() || !loaded.value().image()) {
        HXLog(HXLogLevel::Warning, QStringLiteral("KVCullJobFaces: Lightroom exported no file for %1").arg(mPhotoID));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    *outImage = loaded.value().image();
    // pixels ends with this function; the extra reference keeps the image alive for the caller.
    HXImageRetain(*outImage);
    return kHXStatusOK;
}

int KVCullJobFaces::detectFaces(HXImageRef inImage, HXProgressRef inProgress, std::vector<HXCoreMLFace>* outFaces)
{
    outFaces->clear();
    std::vector<std::vector<HXCoreMLFace>> found;
    HX_CHECK(HXCoreMLFaceDetectionPipeline({inImage}, HXProcessGetNumProcessors(), inProgress ? inProgress : progress(),
                                           kHXCoreMLFaceFeatureBoxes, &found));
    if (!found.empty())
        *outFaces = std::move(found.front());
    return kHXStatusOK;
}

QRect KVCullJobFaces::cropRect(const QRectF& inBox, const QRect& inBounds)
{
    const double side = std::ceil(std::max(inBox.width(), inBox.height()));
    const QPointF centre = inBox.center();
    // A box at (10, 0) of 100 x 80 has side 100 and centre (60, 40), so the square starts at (10,
    // -10). In a photo of 1000 x 800 the cut leaves (10, 0) with 100 x 90.
    const QRect square(int(std::lround(centre.x() - side / 2.0)), int(std::lround(centre.y() - side / 2.0)), int(side),
                       int(side));
    return square.intersected(inBounds);
}

int KVCullJobFaces::makeCrops(HXImageRef inImage, const std::vector<HXCoreMLFace>& inFaces, KVFaceAnalysis& outFaces)
{
    const QImage image = HXImageGetQImage(inImage);
    const QRect bounds = image.rect();
    for (const HXCoreMLFace& face : inFaces) {
        const QRect area = cropRect(face.box, bounds);
        if (area.isEmpty()) {
            // A box the pipeline placed wholly outside the photo has nothing to show.
            HXLog(HXLogLevel::Warning, QStringLiteral("KVCullJobFaces: a face box of %1 lies outside the photo").arg(mPhotoID));
            HX_LOG_STATUS(kHXStatusBadInput);
            // One unusable box costs only its own crop; the other faces are still cut, whereas a
            // crop that cannot be created ends the whole job.
            continue;
        }
        HXImageRef crop = HXImageCreateWithQImage(image.copy(area));
        if (!crop) {
            HX_LOG_STATUS(kHXStatusOutOfMemory);
            return kHXStatusOutOfMemory;
        }
        outFaces.entries.emplace_back(HXQtStringUtils::createUniqueID(), crop);
        HXImageRelease(crop);
    }
    return kHXStatusOK;
}
