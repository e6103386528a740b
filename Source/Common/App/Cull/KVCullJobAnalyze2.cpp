#include "KVCullJobAnalyze2.h"

#include "KVBatchCursor.h"
#include "KVCullCtrlr.h"
#include "KVCullGradeWriter.h"
#include "KVCullUtils.h"
#include "KVPhotoFeatures.h"

#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/Support/KVDatabase.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLFaceDetectionPipeline.h"
#include "HXQtCore/Jobs/HXLeafThreadPool.h"

#include <QElapsedTimer>
#include <QMatrix4x4>
#include <QMutexLocker>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <set>

namespace {

bool anyEyesClosed(const std::vector<HXCoreMLFace>& inFaces)
{
    // One face with closed eyes is enough; a photo without faces gives false.
    return std::any_of(inFaces.begin(), inFaces.end(), [](const HXCoreMLFace& inFace) { return !inFace.eyesOpen; });
}

// Whether the stored blur verdict is one of today's measure; verdicts of an earlier one (which
// called every small photo blurry) are measured again rather than believed.
bool hasCurrentBlurVerdict(const KVPhotoFeatures& inFeatures)
{
    return inFeatures.blurryChecked && inFeatures.blurMeasure == KVCullUtils::kBlurMeasure;
}

} // namespace

KVCullJobAnalyze2::KVCullJobAnalyze2() = default;

KVCullJobAnalyze2::~KVCullJobAnalyze2() = default;

int KVCullJobAnalyze2::workCount()
{
    return mAnalysis.mPhotos ? mAnalysis.mPhotos->count() : 0;
}

int KVCullJobAnalyze2::run()
{
    if (!mAnalysis.mPhotos || !mDatabase) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const QStringList& allIds = mAnalysis.mPhotos->ids();
    KVBatchCursor cursor(std::vector<QString>(allIds.cbegin(), allIds.cend()));
    QElapsedTimer timer;
    timer.start();
    HXProgressRef stage = taskContext ? taskContext->stageProgress() : nullptr;
    HXProgressDoProgressBeginStage(stage, 0, QStringLiteral("Analyze2"), cursor.mCount);

    // Without the face pipeline (no landmark model, no inference service) the run still
    // measures blur; the photos stay pending for faces until a later run can do them.
    if (mDetectEyesClosed) {
        const int available = HXCoreMLFaceDetectionPipelineCheck(kHXCoreMLFaceFeatureBoxesAndEyeState);
        if (available != kHXStatusOK) {
            HXLog(HXLogLevel::Warning, QStringLiteral("KVCullJobAnalyze2: no face detection, measuring blur only"));
            HX_LOG_STATUS(available);
            mDetectEyesClosed = false;
        }
    }

    // The batches taken from the cursor and not processed yet, oldest first. A batch with
    // photos to measure has its task running or done; the others only wait for their turn, so
    // that reports and progress follow the folder's order. At most kBatchesInFlight tasks run
    // (kExportBatchesInFlight on the export path), which hold the pixels; a finished one leaves
    // only its findings, and the queue as a whole is bounded too, should the processing here
    // fall behind.
    struct Batch {
        qint64 end = 0;        // the cursor's position after the batch
        QStringList pending;
        QFuture<BatchFindings> task;
        std::shared_ptr<std::atomic<bool>> measured;   // set by the task as it ends
        QElapsedTimer timer;
    };
    const size_t maxQueued = size_t(4 * kBatchesInFlight);
    std::deque<Batch> queue;
    bool exhausted = false;
    bool pathKnown = false;
    // A task that ends wakes this thread, which starts the next batch at once rather than when
    // the oldest batch has been processed: the batches then end one by one, not together.
    std::mutex wakeMutex;
    std::condition_variable wake;
    int tasksEnded = 0;
    // None once the job is cancelled or has failed.
    const auto fill = [&] {
        int running = 0;
        for (const Batch& batch : queue)
            running += batch.measured && !batch.measured->load() ? 1 : 0;
        // As many as the export path allows until the first batch has told which path serves.
        const int inFlight = pathKnown && mFastExtract ? kBatchesInFlight : kExportBatchesInFlight;
        std::vector<QString> ids;
        while (!exhausted && !isCanceled() && running < inFlight && queue.size() < maxQueued) {
            cursor.nextBatch(ids);
            if (ids.empty()) {
                exhausted = true;
                break;
            }
            Batch batch;
            batch.timer.start();
            batch.end = cursor.mPosition;
            batch.pending = collectPendingIds(readableIds(ids));
            if (!batch.pending.isEmpty()) {
                batch.measured = std::make_shared<std::atomic<bool>>(false);
                batch.task = QtConcurrent::run(QThreadPool::globalInstance(), [this, pending = batch.pending,
                                                                               fast = mFastExtract,
                                                                               measured = batch.measured, &wakeMutex,
                                                                               &wake, &tasksEnded] {
                    BatchFindings found = measureBatch(pending, fast);
                    {
                        std::lock_guard<std::mutex> lock(wakeMutex);
                        measured->store(true);
                        ++tasksEnded;
                    }
                    wake.notify_one();
                    return found;
                });
                ++running;
            }
            queue.push_back(std::move(batch));
        }
    };

    int failure = kHXStatusOK;
    while (true) {
        int ended = 0;
        {
            std::lock_guard<std::mutex> lock(wakeMutex);
            ended = tasksEnded;
        }
        fill();
        if (queue.empty())
            break;
        if (queue.front().measured && !queue.front().measured->load()) {
            std::unique_lock<std::mutex> lock(wakeMutex);
            wake.wait(lock, [&] { return tasksEnded != ended; });
            continue;
        }
        Batch batch = std::move(queue.front());
        queue.pop_front();
        if (batch.task.isValid()) {
            const BatchFindings found = batch.task.result();
            // Batches already started keep the path they were given; the next ones follow.
            mFastExtract = found.fastPathUsed;
            pathKnown = true;
            if (found.pixelStatus != kHXStatusOK) {
                failure = found.pixelStatus;
                HX_LOG_STATUS(failure);
                break;
            }
            failure = processResults(found.faces, found.blurry);
            if (failure != kHXStatusOK) {
                HX_LOG_STATUS(failure);
                break;
            }
            if (mController)
                emit mController->cullAnalyzeUpdate(mAnalysis, false);
            // The batch's pixels and detector pyramids, freed on many threads, go back to the
            // system: left to the heaps they keep the resident size well above what is in use.
            HXProcessReleaseFreeMemory();
            HXLog(HXLogLevel::Info, QStringLiteral("KVCullJobAnalyze2::batch process time %1 %2")
                                        .arg(batch.pending.size())
                                        .arg(batch.timer.elapsed()));
        }
        // The cursor's position once the next batch is taken, as a walk of one batch at a time
        // reports it.
        HXProgressDoProgressUpdateStage(stage, std::min(batch.end + cursor.mBatchSize, cursor.mCount));
    }
    // After a failure the batches still in flight are waited for and dropped: nothing after the
    // failed batch is stored or graded. Either way no task outlives run.
    for (Batch& batch : queue)
        batch.task.waitForFinished();
    queue.clear();

    if (failure == kHXStatusOK) {
        // Also when no batch had photos to measure: the grades of what the store knew go out.
        failure = writeGrades();
        if (failure != kHXStatusOK)
            HX_LOG_STATUS(failure);
    }
    if (failure == kHXStatusOK) {
        HXProgressDoProgressEndStage(stage);
    } else if (failure != kHXStatusCancelled) {
        // What is still to measure, counted over the whole folder from the store (which the
        // batches processed have written); what the store knows of the photos not reached still
        // joins the sets on the way.
        mStopStatus = failure;
        std::vector<QString> batch;
        KVBatchCursor rest(std::vector<QString>(allIds.cbegin(), allIds.cend()));
        for (rest.nextBatch(batch); !batch.empty(); rest.nextBatch(batch))
            mNotAnalysed += int(collectPendingIds(readableIds(batch)).size());
        HXLog(HXLogLevel::Warning, QStringLiteral("KVCullJobAnalyze2: stopped with %1 photos not analysed")
                                       .arg(mNotAnalysed));
    }
    const double seconds = timer.elapsed() / 1000.0;
    HXLog(HXLogLevel::Info, QStringLiteral("KVCullJobAnalyze2::run %1 %2")
                                .arg(cursor.mCount)
                                .arg(seconds >= 60.0 ? seconds / 60.0 : seconds, 0, 'g'));
    if (failure == kHXStatusOK && isCanceled())
        return kHXStatusCancelled;
    return failure;
}

KVCullJobAnalyze2::BatchFindings KVCullJobAnalyze2::measureBatch(const QStringList& inIds, bool inFastExtract)
{
    BatchFindings found;
    bool fastExtract = inFastExtract;
    // A few photos at a time, their pixels dropped before the next are loaded: a batch holds at
    // most kPixelChunk decoded photos.
    for (qsizetype from = 0; from < inIds.size(); from += kPixelChunk) {
        const KVPixelLoaderResult pixels = loadPixels(inIds.mid(from, kPixelChunk), fastExtract);
        // Once a part needed the export, the rest of the batch goes that way too.
        fastExtract = pixels.fastPathUsed;
        found.fastPathUsed = pixels.fastPathUsed;
        found.pixelStatus = pixels.status;
        if (pixels.status != kHXStatusOK)
            return found;
        // One after the other: each spreads the photos over the leaf pool, and the other
        // batches in flight fill the processors meanwhile. The first failure ends the batch.
        const auto gather = [](auto& ioAll, const auto& inPart, auto inFindings) {
            ioAll.status = inPart.status;
            (ioAll.*inFindings).insert(inPart.*inFindings);
            return inPart.status == kHXStatusOK;
        };
        if (mDetectEyesClosed && !gather(found.faces, detectFaces(pixels), &KVFaceDetectResult::faces))
            return found;
        if (mDetectBlurry && !gather(found.blurry, detectBlurry(pixels), &KVBlurryPhotoResult::blurry))
            return found;
    }
    return found;
}

int KVCullJobAnalyze2::detectionThreads()
{
    // Each detection running at once holds its working copies and keeps a detector of the face
    // pipeline's pool, so the export path, where fewer batches run, measures no wider.
    const int processors = HXProcessGetNumProcessors();
    return std::max(1, (processors + kDetectionShare - 1) / kDetectionShare);
}

std::vector<QString> KVCullJobAnalyze2::readableIds(const std::vector<QString>& inBatch) const
{
    std::vector<QString> readable;
    readable.reserve(inBatch.size());
    for (const QString& id : inBatch) {
        if (mAnalysis.mUnreadablePhotos.count(id) == 0)
            readable.push_back(id);
    }
    return readable;
}

KVPixelLoaderResult KVCullJobAnalyze2::loadPixels(const QStringList& inIds, bool inFastExtract)
{
    KVPixelLoader loader;
    {
        QMutexLocker lock(&mAnalysis.mPhotos->gradeMutex());
        mAnalysis.mPhotos->copyPhotosTo(inIds, loader.photos);
    }
    loader.link = mPluginAPI;
    loader.ids = inIds;
    loader.sizeLimit = kSizeLimit;
    loader.resizeLongEdge = false;
    // Blur and faces are measured on grey levels: the colour is dropped as each photo decodes.
    loader.grayOnly = true;
    loader.fastExtract = inFastExtract;
    loader.logTiming = mLogTiming;
    loader.progress = taskContext ? taskContext->progress() : nullptr;
    return loader.load();
}

QStringList KVCullJobAnalyze2::collectPendingIds(const std::vector<QString>& inBatch)
{
    QStringList pending;
    QSet<QString> seen;
    for (const QString& id : inBatch) {
        const KVPhotoInfo* photo = mAnalysis.mPhotos->photoInfo(id);
        if (!photo || photo->is_video || !photo->path.exists())
            continue;
        KVPhotoFeatures features;
        const KVDatabase::LookupResult stored = mDatabase->readPhotoFeatures(id, features);
        if (stored.first != kHXStatusOK)
            continue;   // logged by the store; the photo is skipped in this run
        bool measure = !stored.second;
        if (stored.second) {
            if (hasCurrentBlurVerdict(features)) {
                if (features.blurry)
                    mAnalysis.mBlurryPhotos.insert(id);
            } else if (mDetectBlurry) {
                measure = true;
            }
            if (features.facesChecked) {
                if (anyEyesClosed(features.faces))
                    mAnalysis.mEyesClosed.insert(id);
            } else if (mDetectEyesClosed) {
                measure = true;
            }
        }
        if (measure && !seen.contains(id)) {
            seen.insert(id);
            pending.append(id);
        }
    }
    return pending;
}

KVBlurryPhotoResult KVCullJobAnalyze2::detectBlurry(const KVPixelLoaderResult& inPixels)
{
    KVBlurryPhotoResult result;
    QElapsedTimer timer;
    timer.start();
    // The photos are measured in parallel on the leaf pool, their outcomes taken in map order:
    // the first failure ends the result as a loop would.
    struct Measure {
        QString id;
        HXImageRef image = nullptr;
        int status = kHXStatusOK;
        int blurClass = KVCullUtils::kBlurClassSharp;
    };
    std::vector<Measure> measures;
    for (auto it = inPixels.images.cbegin(); it != inPixels.images.cend(); ++it)
        measures.push_back({it.key(), it.value().image()});
    HXLeafParallelFor(int(measures.size()), detectionThreads(), [&](int inIndex) {
        Measure& measure = measures[size_t(inIndex)];
        if (!isCanceled())
            measure.status = KVCullUtils::blurClass(measure.image, measure.blurClass);
    });
    for (const Measure& measure : measures) {
        if (measure.status != kHXStatusOK) {
            result.status = measure.status;
            HX_LOG_STATUS(result.status);
            break;
        }
        result.blurry.insert(measure.id, measure.blurClass == KVCullUtils::kBlurClassBlurry);
    }
    if (isCanceled())
        result.blurry.clear();
    if (mLogTiming)
        HXLog(HXLogLevel::Info, QStringLiteral("KVCullJobAnalyze2::detectBlurry %1 %2ms")
                                    .arg(inPixels.images.size())
                                    .arg(timer.elapsed()));
    return result;
}

KVFaceDetectResult KVCullJobAnalyze2::detectFaces(const KVPixelLoaderResult& inPixels)
{
    KVFaceDetectResult result;
    QElapsedTimer timer;
    timer.start();
    QStringList ids;
    std::vector<HXImageRef> images;
    for (auto it = inPixels.images.cbegin(); it != inPixels.images.cend(); ++it) {
        ids.append(it.key());
        images.push_back(it.value().image());
    }
    std::vector<std::vector<HXCoreMLFace>> found;
    result.status = HXCoreMLFaceDetectionPipeline(images, detectionThreads(),
                                                  taskContext ? taskContext->progress() : nullptr,
                                                  kHXCoreMLFaceFeatureBoxesAndEyeState, &found);
    if (result.status == kHXStatusOK) {
        for (int i = 0; i < ids.size(); ++i) {
            // The faces in the photo's full-size pixels; a record without dimensions keeps them
            // in the image's pixels.
            const KVPhotoInfo* photo = mAnalysis.mPhotos->photoInfo(ids[i]);
            const QRect bounds = HXImageGetBounds(images[size_t(i)]);
            std::vector<HXCoreMLFace>& faces = found[size_t(i)];
            if (photo && !photo->dimensions.isEmpty() && !bounds.isEmpty()) {
                const float scale = std::min(float(bounds.width()) / float(photo->dimensions.width()),
                                             float(bounds.height()) / float(photo->dimensions.height()));
                QMatrix4x4 toFull;
                toFull.scale(1.0f / scale, 1.0f / scale);
                for (HXCoreMLFace& face : faces)
                    face = face.transformed(toFull);
            }
            result.faces.insert(ids[i], std::move(faces));
        }
    } else {
        HX_LOG_STATUS(result.status);
    }
    if (mLogTiming)
        HXLog(HXLogLevel::Info, QStringLiteral("KVCullJobAnalyze2::detectFaces %1 %2ms").arg(images.size()).arg(timer.elapsed()));
    if (isCanceled())
        result.faces.clear();
    return result;
}

int KVCullJobAnalyze2::processResults(const KVFaceDetectResult& inFaces, const KVBlurryPhotoResult& inBlurry)
{
    QElapsedTimer timer;
    timer.start();
    HX_CHECK(inFaces.status);
    HX_CHECK(inBlurry.status);

    std::set<QString> ids;
    for (auto it = inFaces.faces.cbegin(); it != inFaces.faces.cend(); ++it)
        ids.insert(it.key());
    for (auto it = inBlurry.blurry.cbegin(); it != inBlurry.blurry.cend(); ++it)
        ids.insert(it.key());
    for (const QString& id : ids) {
        KVPhotoFeatures features;
        if (mDatabase->readPhotoFeatures(id, features).first != kHXStatusOK)
            continue;
        // A photo's pixels go to both tasks, but only what its record lacked is taken: a photo
        // measured again for blur alone keeps its stored faces, and one loaded for its faces
        // keeps its stored blur verdict (collectPendingIds put both into the sets already).
        const auto face = inFaces.faces.constFind(id);
        if (face != inFaces.faces.cend() && !features.facesChecked) {
            features.facesChecked = true;
            features.faces = face.value();
            if (anyEyesClosed(features.faces))
                mAnalysis.mEyesClosed.insert(id);
        }
        const auto blur = inBlurry.blurry.constFind(id);
        if (blur != inBlurry.blurry.cend() && !hasCurrentBlurVerdict(features)) {
            features.blurryChecked = true;
            features.blurry = blur.value();
            features.blurMeasure = KVCullUtils::kBlurMeasure;
            if (features.blurry)
                mAnalysis.mBlurryPhotos.insert(id);
        }
        HX_CHECK(mDatabase->writePhotoFeatures(id, features));
    }
    HX_CHECK(writeGrades());
    if (mLogTiming)
        HXLog(HXLogLevel::Info,
              QStringLiteral("KVCullJobAnalyze2::processResults %1 %2ms").arg(ids.size()).arg(timer.elapsed()));
    return kHXStatusOK;
}

int KVCullJobAnalyze2::writeGrades()
{
    KVPhotosResult& shared = *mAnalysis.mPhotos;
    KVPhotosResult graded;
    {
        // This scope must end before send, which locks the same mutex itself.
        QMutexLocker lock(&shared.gradeMutex());
        const auto add = [&](const QString& inId, const KVCullGrade& inGrade) {
            const KVPhotoInfo* photo = shared.photoInfo(inId);
            // Records that already carry the grade are left out, so repeated calls send just the
            // differences.
            if (!photo || KVCullGradeWriter::carries(*photo, inGrade))
                return;
            HXRef<KVPhotoInfo> copy = HXRef<KVPhotoInfo>::make(*photo);
            KVCullGradeWriter::apply(inGrade, *copy);
            graded.add(copy.get());
        };
        for (const QString& id : mAnalysis.mBlurryPhotos)
            add(id, mGradeSettings[KVCullGradeSettings::kBlurred]);
        for (const QString& id : mAnalysis.mEyesClosed) {
            // Blur wins: a photo in both sets gets the blurred grade alone. Without this test it
            // could be added twice with different grades.
            if (mAnalysis.mBlurryPhotos.count(id) == 0)
                add(id, mGradeSettings[KVCullGradeSettings::kEyesClosed]);
        }
    }
    // With nothing to change this succeeds even without a link.
    const int status = KVCullGradeWriter::send(mPluginAPI, shared, graded);
    if (status != kHXStatusOK) {
        // Tells users of the analysis that Lightroom lacks some grades; a later successful batch
        // does not set it back.
        mAnalysis.mGradesWritten = false;
        HX_LOG_STATUS(status);
        return status;
    }
    return kHXStatusOK;
}
