/*
 * Runs a job's photos through the image encoder: the worker thread loads previews and schedules
 * one inference per photo, while callbacks on other threads hand over the embeddings. Both sides
 * meet in a Pending record, whose count limits how much is in flight and tells the worker when it
 * may return. A failed preview or inference costs only its photo; a failed scheduling, a cancel or
 * a timeout ends the loop, and the final wait still follows.
 */
#include "KVLookJob.h"

#include "HXCore/HXColorProfile.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLImageEncoder.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "VOVirovuzu/VOPreviewReader.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

const char* const KVLookJob::kEncoderModelID = "OpenClipImageEncoder";

namespace {

// The inference job's pixel budget and its dump flag, as the look jobs set them. The encoder
// measures at a fixed working size of its own, so every look file's vectors compare.
constexpr qint64 kPixelBudget = 100000;

// The count of one job's photos scheduled and not yet returned, shared with their callbacks:
// a callback that comes after the job gave up still finds it. Standard primitives, whose waits
// thread checkers follow.
struct Pending {
    // Guards count and abandoned; changed is notified with it held.
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    bool abandoned = false;
};

// With the mutex held by inLock: waits until inDone holds. False when no callback returned for
// KVLookJob::kCallbackWaitMs.
bool waitUntil(Pending& ioPending, std::unique_lock<std::mutex>& inLock, const std::function<bool()>& inDone)
{
    // The condition is tested before any waiting. Each wake-up starts a new period, so the limit
    // applies to the gap between callbacks and the whole wait may last far longer.
    while (!inDone()) {
        const int before = ioPending.count;
        // Only callbacks change the count during a wait, and they lower it. If it was 32 before
        // and is 31 when the time runs out, a photo did return, and the loop goes on.
        if (ioPending.changed.wait_for(inLock, std::chrono::milliseconds(KVLookJob::kCallbackWaitMs))
                == std::cv_status::timeout
            && ioPending.count == before)
            return false;
    }
    return true;
}

} // namespace

KVLookJob::KVLookJob(KVLookDBInfo* inLook) : mLook(HXRef<KVLookDBInfo>::retain(inLook)) {}

KVLookJob::~KVLookJob() = default;

void KVLookJob::cancel()
{
    // Only raises an atomic flag, so any thread may call it; runInferences looks at it before each
    // photo and once at the end.
    mCancelled.store(true);
}

int KVLookJob::loadPreview(const QString& inPhotoPath, HXImageRef& outImage)
{
    outImage = nullptr;
    VOPreviewReader::Result preview;
    const QSize box(kPreviewSize, kPreviewSize);
    HX_CHECK(VOPreviewReader::read(HXQtPath(inPhotoPath), box, &preview));
    // A read can succeed and still bring no image.
    if (preview.image.isNull()) {
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }
    QImage image = preview.image;
    // Only ever shrinks: 2048 x 1536 becomes 1024 x 768, while 800 x 600 stays as it is.
    if (image.width() > kPreviewSize || image.height() > kPreviewSize)
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    outImage = HXImageCreateWithQImage(image.convertToFormat(QImage::Format_RGB32));
    return kHXStatusOK;
}

int KVLookJob::runInferences(const QVector<Photo>& inPhotos, const QString& inPreviewFailureText,
                             const QString& inInferenceFailureText, const EmbeddingHandler& inOnEmbedding)
{
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    CFStringRef model = HXCFConstantString(kEncoderModelID);
    // Previews are sRGB renditions, or carry their own colour space.
    HXColorProfileRef profile = HXColorProfileCreateStandard(kHXColorProfileSRGB);
    // Shared with each callback, so the mutex outlives this call if one comes late.
    auto pending = std::make_shared<Pending>();
    auto stopped = [this] { return isCancelled() || (taskContext && taskContext->isCancelled()); };
    int result = kHXStatusOK;

    for (const Photo& photo : inPhotos) {
        if (stopped()) {
            result = kHXStatusCancelled;
            break;
        }
        {
            // The lock ends with this block; held during the slow preview load, it would stall the
            // callbacks. The free place cannot be lost meanwhile, as only this thread raises the
            // count.
            std::unique_lock<std::mutex> lock(pending->mutex);
            if (!waitUntil(*pending, lock, [&] { return pending->count < kMaxInFlight; })) {
                result = kHXStatusTimeout;
                break;
            }
        }
        HXImageRef image = nullptr;
        const int previewStatus = loadPreview(photo.path, image);
        if (previewStatus != kHXStatusOK) {
            addPhotoError(photo.id, previewStatus, inPreviewFailureText);
            continue;
        }
        auto encoder = HXRef<HXCoreMLImageEncoder>::make();
        const int inputStatus = encoder->initializeWithColorProfile(image, profile);
        // Drops the loop's reference before the status is examined, so both outcomes release it.
        HXImageRelease(image);
        if (inputStatus != kHXStatusOK) {
            addPhotoError(photo.id, inputStatus, inInferenceFailureText);
            continue;
        }
        // One inference job per photo.
        auto job = HXRef<HXCoreMLInferenceJob>::make();
        job->setModelID(model);
        job->setProvider(encoder.get());
        job->mPixelBudget = kPixelBudget;
        job->mDumpIntermediates = false;
        if (taskContext)
            job->setProgress(taskContext->progress());
        // Holds a reference to the job and copies of the photo and the handler, since the loop
        // moves on before this runs.
        job->setDoneCallback([self = HXRef<KVLookJob>::retain(this), pending, photo, inInferenceFailureText,
                              inOnEmbedding](int inStatus, IHXCoreMLFeatureProvider* inProvider) {
            bool abandoned = false;
            {
                // Released before the handler runs, so one slow embedding does not block the other
                // callbacks.
                std::lock_guard<std::mutex> lock(pending->mutex);
                abandoned = pending->abandoned;
            }
            if (!abandoned) {
                if (inStatus == kHXStatusOK)
                    inOnEmbedding(photo, static_cast<HXCoreMLImageEncoder*>(inProvider)->outputTensor());
                else if (inStatus != kHXStatusCancelled)
                    self->addPhotoError(photo.id, inStatus, inInferenceFailureText);
            }
            // Lowered only after the handler is done: a count of 0 therefore means that no
            // embedding is still being handled.
            std::lock_guard<std::mutex> lock(pending->mutex);
            --pending->count;
            pending->changed.notify_all();
        });
        // The count rises before the callback can run, so it never sees it at 0 too early.
        std::lock_guard<std::mutex> lock(pending->mutex);
        // Scheduled with the mutex held, so a quick callback waits at its first lock until the
        // count is raised. The callback must come on another thread, as this mutex is not
        // recursive. A refused job leaves the count alone, and the final wait does not expect it.
        const int status = service->scheduleJob(job.get());
        if (status != kHXStatusOK) {
            HX_LOG_STATUS(status);
            result = status;
            break;
        }
        ++pending->count;
    }

    {
        // Reached from every exit of the loop. After a timeout above, this grants the callbacks
        // another period, but the result stays a timeout.
        std::unique_lock<std::mutex> lock(pending->mutex);
        if (!waitUntil(*pending, lock, [&] { return pending->count == 0; })) {
            pending->abandoned = true;
            result = kHXStatusTimeout;
            HXLog(HXLogLevel::Error, QStringLiteral("Look job: %1 photo(s) did not come back from the image encoder")
                                         .arg(pending->count));
        }
    }
    HXColorProfileRelease(profile);
    // Catches a cancel that came during the last wait; an earlier failure keeps its own status.
    if (result == kHXStatusOK && stopped())
        result = kHXStatusCancelled;
    HX_LOG_STATUS(result);
    return result;
}

// Called on the worker thread for previews and on callback threads for inferences, so pathFor must
// cope with concurrent calls.
void KVLookJob::addPhotoError(const QString& inPhotoID, int inStatus, const QString& inText)
{
    const QString path = pathFor(inPhotoID);
    if (path.isEmpty())
        return;
    const QString message = QStringLiteral("%1 - %2 - %3").arg(inText).arg(inStatus).arg(path);
    addError(message);
    HXLog(message);
}
