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
#include <utility>
#include <set>

namespace {

bool anyEyesClosed(const std::vector<HXCoreMLFace>& inFaces)
{
    return std::any_of(inFaces.begin(), inFaces.end(), [](const HXCoreMLFace& inFace) { return !inFace.eyesOpen; });
}

// Whether the stored blur verdict is one of today's measure; verdicts of an earlier one (which
// called every small photo blurry) are measured again rather than believed.
bool hasCurrentBlurVerdict(const KVPhotoFeatures& inFeatures)
{
    return inFeatures.blurryChecked && inFeatures.blurMeasure == KVCullUtils::kBlurMeasure;
}

template <typename T>
T takeResult(QFuture<T>& ioFuture)
{
    T result = ioFuture.result();
    ioFuture = QFuture<T>();
    return result;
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

    std::vector<QString> batch;
    cursor.nextBatch(batch);
    // The detection tasks of the last batch that loaded. A batch's detection starts as soon as
    // its pixels are there, before the previous batch's results are processed, so the two
    // batches' detections overlap and the processors stay busy while the store is written.
    QFuture<KVFaceDetectResult> faces;
    QFuture<KVBlurryPhotoResult> blurry;
    int failure = kHXStatusOK;
    bool processingFailed = false;
    while (!isCanceled()) {
        QElapsedTimer batchTimer;
        batchTimer.start();
        const QStringList pending = collectPendingIds(readableIds(batch));
        if (!pending.isEmpty()) {
            const KVPixelLoaderResult pixels = loadPixels(pending);
            mFastExtract = pixels.fastPathUsed;
            if (pixels.status != kHXStatusOK) {
                failure = pixels.status;
                HX_LOG_STATUS(failure);
                break;
            }
            QFuture<KVFaceDetectResult> previousFaces = std::exchange(faces, QFuture<KVFaceDetectResult>());
            QFuture<KVBlurryPhotoResult> previousBlurry = std::exchange(blurry, QFuture<KVBlurryPhotoResult>());
            if (mDetectEyesClosed)
                faces = QtConcurrent::run(QThreadPool::globalInstance(), [this, pixels] { return detectFaces(pixels); });
            if (mDetectBlurry)
                blurry = QtConcurrent::run(QThreadPool::globalInstance(), [this, pixels] { return detectBlurry(pixels); });
            failure = processResults(previousFaces, previousBlurry);
            if (failure != kHXStatusOK) {
                HX_LOG_STATUS(failure);
                processingFailed = true;
                break;
            }
            if (mController)
                emit mController->cullAnalyzeUpdate(mAnalysis, false);
            HXLog(HXLogLevel::Info, QStringLiteral("KVCullJobAnalyze2::batch process time %1 %2")
                                        .arg(pending.size())
                                        .arg(batchTimer.elapsed()));
        }
        cursor.nextBatch(batch);
        HXProgressDoProgressUpdateStage(stage, cursor.mPosition);
        if (batch.empty())
            break;
    }

    // The batch whose detection is still running is processed when the loop ended without a
    // failed processing (after a failed pixel load it is the last batch that loaded); after a
    // failed processing it is only waited for. Either way no task outlives run.
    if (processingFailed) {
        faces.waitForFinished();
        blurry.waitForFinished();
    } else {
        const int last = processResults(faces, blurry);
        if (last != kHXStatusOK)
            HX_LOG_STATUS(last);
        if (failure == kHXStatusOK)
            failure = last;
    }
    if (failure == kHXStatusOK) {
        HXProgressDoProgressEndStage(stage);
    } else if (failure != kHXStatusCancelled) {
        // What is still to measure, counted over the whole folder from the store (which the
        // batches processed have written); what the store knows of the photos not reached still
        // joins the sets on the way.
        mStopStatus = failure;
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

KVPixelLoaderResult KVCullJobAnalyze2::loadPixels(const QStringList& inIds)
{
    HXRef<KVPhotosResult> photos;
    {
        QMutexLocker lock(&mAnalysis.mPhotos->gradeMutex());
        photos = HXRef<KVPhotosResult>::adopt(mAnalysis.mPhotos->createSubset(inIds));
    }
    HXProgressRef progress = taskContext ? taskContext->progress() : nullptr;
    QFuture<KVPixelLoaderResult> task = QtConcurrent::run(QThreadPool::globalInstance(), [&] {
        KVPixelLoader loader;
        loader.link = mPluginAPI;
        loader.photos = *photos;
        loader.ids = inIds;
        loader.sizeLimit = kSizeLimit;
        loader.resizeLongEdge = false;
        loader.fastExtract = mFastExtract;
        loader.logTiming = mLogTiming;
        loader.progress = progress;
        return loader.load();
    });
    return task.result();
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
    HXLeafParallelFor(int(measures.size()), HXProcessGetNumProcessors(), [&](int inIndex) {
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
    result.status = HXCoreMLFaceDetectionPipeline(images, HXProcessGetNumProcessors(),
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

int KVCullJobAnalyze2::processResults(QFuture<KVFaceDetectResult>& ioFaces, QFuture<KVBlurryPhotoResult>& ioBlurry)
{
    QElapsedTimer timer;
    timer.start();
    // Both tasks are waited for before either result is judged, so neither outlives this call.
    KVFaceDetectResult faces;
    KVBlurryPhotoResult blurry;
    if (ioFaces.isValid())
        faces = takeResult(ioFaces);
    if (ioBlurry.isValid())
        blurry = takeResult(ioBlurry);
    HX_CHECK(faces.status);
    HX_CHECK(blurry.status);

    std::set<QString> ids;
    for (auto it = faces.faces.cbegin(); it != faces.faces.cend(); ++it)
        ids.insert(it.key());
    for (auto it = blurry.blurry.cbegin(); it != blurry.blurry.cend(); ++it)
        ids.insert(it.key());
    for (const QString& id : ids) {
        KVPhotoFeatures features;
        if (mDatabase->readPhotoFeatures(id, features).first != kHXStatusOK)
            continue;
        // A photo's pixels go to both tasks, but only what its record lacked is taken: a photo
        // measured again for blur alone keeps its stored faces, and one loaded for its faces
        // keeps its stored blur verdict (collectPendingIds put both into the sets already).
        const auto face = faces.faces.constFind(id);
        if (face != faces.faces.cend() && !features.facesChecked) {
            features.facesChecked = true;
            features.faces = face.value();
            if (anyEyesClosed(features.faces))
                mAnalysis.mEyesClosed.insert(id);
        }
        const auto blur = blurry.blurry.constFind(id);
        if (blur != blurry.blurry.cend() && !hasCurrentBlurVerdict(features)) {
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
        QMutexLocker lock(&shared.gradeMutex());
        const auto add = [&](const QString& inId, const KVCullGrade& inGrade) {
            const KVPhotoInfo* photo = shared.photoInfo(inId);
            if (!photo || KVCullGradeWriter::carries(*photo, inGrade))
                return;
            HXRef<KVPhotoInfo> copy = HXRef<KVPhotoInfo>::make(*photo);
            KVCullGradeWriter::apply(inGrade, *copy);
            graded.add(copy.get());
        };
        for (const QString& id : mAnalysis.mBlurryPhotos)
            add(id, mGradeSettings[KVCullGradeSettings::kBlurred]);
        for (const QString& id : mAnalysis.mEyesClosed) {
            if (mAnalysis.mBlurryPhotos.count(id) == 0)
                add(id, mGradeSettings[KVCullGradeSettings::kEyesClosed]);
        }
    }
    const int status = KVCullGradeWriter::send(mPluginAPI, shared, graded);
    if (status != kHXStatusOK) {
        mAnalysis.mGradesWritten = false;
        HX_LOG_STATUS(status);
        return status;
    }
    return kHXStatusOK;
}
