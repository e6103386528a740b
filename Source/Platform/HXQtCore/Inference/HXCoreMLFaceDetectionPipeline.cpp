/*
 * Runs face detection over a list of images by giving each image its own detector and its own
 * synchronous job on the inference service. The model is looked up once, then the leaf pool's
 * threads run the jobs and write each result into the slot of its image. The threads share one
 * outcome, which stops further images after a failure or cancel and decides the status returned.
 * The detectors come from a replaceable factory guarded by a mutex.
 */
#include "HXCoreMLFaceDetectionPipeline.h"

#include "HXCoreMLInferenceJob.h"
#include "HXCoreMLInferenceService.h"
#include "HXCoreMLManifest.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Jobs/HXLeafThreadPool.h"


#include <atomic>
#include <mutex>

namespace {

std::mutex gFactoryMutex;
HXCoreMLFaceDetectorFactory gFactory;   // guarded by gFactoryMutex; empty: the built-in detector

HXRef<HXCoreMLFaceDetector> makeDetector()
{
    // Copied under the lock and called outside it, so a slow factory does not hold up other
    // threads, and one that sets the factory itself does not deadlock.
    HXCoreMLFaceDetectorFactory factory;
    {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        factory = gFactory;
    }
    return factory ? factory() : HXRef<HXCoreMLFaceDetector>::make();
}

int faceModel(CFStringRef* outModelID)
{
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    if (!service->isRunning()) {
        HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLFaceDetectionPipeline: the inference service is not running"));
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    HX_CHECK(service->latestModelInfoForProblem(kHXCoreMLProblemFaceDetection, nullptr, outModelID));
    return kHXStatusOK;
}

// The outcome of all images: the first failure wins over a cancel.
class Outcome {
public:
    // A failure replaces an earlier cancel, but neither a later cancel nor a second failure
    // replaces a failure: cancel, failure A, failure B ends as A.
    void note(int inStatus)
    {
        if (inStatus == kHXStatusOK)
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStatus == kHXStatusOK || (mStatus == kHXStatusCancelled && inStatus != kHXStatusCancelled))
            mStatus = inStatus;
        mStop = true;
    }
    // Read without the mutex, as it only decides whether to start another image; images already
    // running go on.
    bool stopped() const { return mStop.load(); }
    int status() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStatus;
    }

private:
    mutable std::mutex mMutex;
    int mStatus = kHXStatusOK;
    std::atomic<bool> mStop{false};
};

} // namespace

int HXCoreMLFaceDetectionPipeline(const std::vector<HXImageRef>& inImages, int inThreadCount, HXProgressRef inProgress,
                                  int inFeature, std::vector<std::vector<HXCoreMLFace>>* outFaces, qint64 inPixelBudget)
{
    outFaces->clear();
    CFStringRef modelID = nullptr;
    HX_CHECK(faceModel(&modelID));
    // Sized before the threads start, so each writes only its own element and the vector never
    // reallocates under them.
    std::vector<std::vector<HXCoreMLFace>> faces(inImages.size());
    Outcome outcome;
    HXLeafParallelFor(int(inImages.size()), inThreadCount, [&](int inIndex) {
        if (outcome.stopped())
            return;
        if (inProgress && HXProgressGetCancel(inProgress)) {
            outcome.note(kHXStatusCancelled);
            return;
        }
        HXRef<HXCoreMLFaceDetector> detector = makeDetector();
        detector->setImage(inImages[size_t(inIndex)]);
        detector->setFeature(inFeature);
        auto job = HXRef<HXCoreMLInferenceJob>::make();
        job->setModelID(modelID);
        job->setProvider(detector.get());
        job->setProgress(inProgress);
        job->mPixelBudget = inPixelBudget;
        // The detector's faces are read right after this call, so it must not return before the
        // job has finished with the detector.
        const int status = HXCoreMLInferenceService::sharedInstance()->scheduleJobSync(job.get());
        if (status != kHXStatusOK) {
            HX_LOG_STATUS(status);
            outcome.note(status);
            return;
        }
        faces[size_t(inIndex)] = detector->faces();
    });

    // Images that were skipped or failed left empty lists behind, so the lists are handed over
    // only if the status is still OK.
    const int status = outcome.status();
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    *outFaces = std::move(faces);
    return kHXStatusOK;
}

int HXCoreMLFaceDetectionPipelineCheck(int inFeature)
{
    CFStringRef modelID = nullptr;
    HX_CHECK(faceModel(&modelID));
    // For the eye state the built-in detector loads its landmark model here, and later runs then
    // find it in memory.
    HX_CHECK(makeDetector()->checkFeature(inFeature));
    return kHXStatusOK;
}

HXCoreMLFaceDetectorFactory HXCoreMLFaceDetectionPipelineSetDetectorFactory(HXCoreMLFaceDetectorFactory inFactory)
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    // After the swap the parameter holds the previous factory, which is what gets returned.
    std::swap(gFactory, inFactory);
    return inFactory;
}
