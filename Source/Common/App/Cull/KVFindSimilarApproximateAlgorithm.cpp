/*
 * Groups similar photos in two threaded stages: ORB descriptors are computed per photo into the
 * cache, then candidate pairs are compared by time, position and visual match. run drives both: it
 * collects the records, fills the cache, compares, then consolidates, sorts and names the groups.
 * The comparison reads the cache without its mutex, so the keypoint tasks must have ended before
 * it starts. Cancellation is polled between steps, and only a run that reaches its end hands out
 * groups.
 */
#include "KVFindSimilarApproximateAlgorithm.h"

#include "CompareKeypointsTask.h"
#include "ComputeKeypointsTask.h"
#include "KVFindSimilarMatchKernel.h"
#include "KVFindSimilarPairSweep.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>

#include <opencv2/features2d.hpp>

#include <climits>
#include <memory>

namespace {

QString localized(const char* inText)
{
    // The context is a fixed string, so translations of these texts must be filed under that name;
    // without one, Qt returns the English text.
    return QCoreApplication::translate("KVFindSimilarAlgorithm", inText);
}

// timeBetweenPhotos x timeScale, held at the int64 range instead of wrapping.
qint64 timeWindow(const KVFindSimilarParams& inParams)
{
    qint64 window = 0;
    // The builtin returns true when the product does not fit. The sign of timeScale alone then
    // picks the end of the range, which holds because the time test is on only for a
    // timeBetweenPhotos of at least 1.
    if (__builtin_mul_overflow(qint64(inParams.timeBetweenPhotos), inParams.timeScale, &window))
        window = (inParams.timeScale < 0) ? LLONG_MIN : LLONG_MAX;
    return window;
}

} // namespace

KVFindSimilarApproximateAlgorithm::~KVFindSimilarApproximateAlgorithm() = default;

cv::Mat KVFindSimilarApproximateAlgorithm::matFromImage(const QImage& inImage)
{
    const QImage gray = inImage.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows gray's pixels and needs the row stride, because QImage pads rows to 4
    // bytes: a 150 pixel wide row takes 152. The clone is what may leave this method, since gray's
    // buffer goes with it.
    cv::Mat view(gray.height(), gray.width(), CV_8UC1, const_cast<uchar*>(gray.constBits()),
                 size_t(gray.bytesPerLine()));
    return view.clone();
}

int KVFindSimilarApproximateAlgorithm::matchScore(const cv::Mat& inA, const cv::Mat& inB, int* outScore)
{
    // Takes the same bestKernel as compareKeypoints.
    return KVFindSimilarMatchKernel::score(KVFindSimilarMatchKernel::bestKernel(), KVFindSimilarMatchKernel::DescriptorSet(inA),
                                           KVFindSimilarMatchKernel::DescriptorSet(inB), outScore);
}

bool KVFindSimilarApproximateAlgorithm::parseGpsText(const QString& inText, double* outLatitude, double* outLongitude)
{
    *outLatitude = 0.0;
    *outLongitude = 0.0;
    // The degree, minute and second marks become spaces and empty parts are kept, because the
    // fields are found by position. 48°51'24" N 2°21'3" E gives 48, 51, 24, an empty part, N, 2,
    // 21, 3, an empty part, E: exactly ten parts, with the letters at 4 and 9. Dropping the empty
    // parts would leave eight and shift the letters. A space after the degree mark would put an
    // empty part where the minutes belong, and the text is refused.
    QString text = inText;
    text.replace(QChar(0x00B0), QLatin1Char(' '));
    text.replace(QLatin1Char('\''), QLatin1Char(' '));
    text.replace(QLatin1Char('"'), QLatin1Char(' '));
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() < 10)
        return false;
    bool ok = false;
    // Reads three consecutive parts as degrees, minutes and seconds: 48, 51, 24 gives 48 + 0.85 +
    // 0.00667, about 48.8567. An empty or non-numeric part fails the whole text, and the outputs
    // then keep the zeros set at the start.
    const auto coordinate = [&](int inFirst, float* outValue) {
        bool okDeg = false;
        bool okMin = false;
        bool okSec = false;
        const float degrees = parts.at(inFirst).toFloat(&okDeg);
        const float minutes = parts.at(inFirst + 1).toFloat(&okMin);
        const float seconds = parts.at(inFirst + 2).toFloat(&okSec);
        *outValue = degrees + minutes / 60.0f + seconds / 3600.0f;
        return okDeg && okMin && okSec;
    };
    float latitude = 0.0f;
    float longitude = 0.0f;
    ok = coordinate(0, &latitude);
    if (!ok)
        return false;
    if (!coordinate(5, &longitude))
        return false;
    double lat = double(latitude);
    double lon = double(longitude);
    // Only an exact capital S or W negates; any other text in that place leaves the value
    // positive.
    if (parts.at(4) == QLatin1String("S"))
        lat = -lat;
    if (parts.at(9) == QLatin1String("W"))
        lon = -lon;
    *outLatitude = lat;
    *outLongitude = lon;
    return true;
}

int KVFindSimilarApproximateAlgorithm::computePhotoKeypoints(KVPhotoInfo* inPhoto, const QImage& inImage,
                                                             int inFeatures,
                                                             KVFindSimilarAlgorithmApproximateCache* inCache)
{
    // Filled without the cache's mutex, so that several photos can be analysed at once; the lock
    // is taken only to store the result. On a failure nothing is stored, and the photo does not
    // become analysed.
    cv::Mat descriptors;
    try {
        const cv::Ptr<cv::ORB> detector =
            cv::ORB::create(inFeatures, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
        const cv::Ptr<cv::ORB> extractor =
            cv::ORB::create(inFeatures, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
        const cv::Mat matrix = matFromImage(inImage);
        std::vector<cv::KeyPoint> keypoints;
        try {
            detector->detect(matrix, keypoints, cv::noArray());
        } catch (const cv::Exception& e) {
            HXLog(QStringLiteral("opencv::ORB::detect error: %1 on photo %2.")
                      .arg(QString::fromUtf8(e.what()), inPhoto->logName));
            HX_LOG_STATUS(kHXStatusOpenCVFailure);
            return kHXStatusOpenCVFailure;
        }
        try {
            // May drop keypoints it cannot describe, so the number of descriptor rows can be lower
            // than the number detected. An image with no keypoints is still a success and is
            // stored with no rows.
            extractor->compute(matrix, keypoints, descriptors);
        } catch (const cv::Exception& e) {
            HXLog(QStringLiteral("opencv::ORB::compute error: %1 on photo %2.")
                      .arg(QString::fromUtf8(e.what()), inPhoto->logName));
            HX_LOG_STATUS(kHXStatusOpenCVFailure);
            return kHXStatusOpenCVFailure;
        }
    } catch (const cv::Exception& e) {
        HXLog(QStringLiteral("opencv::ORB::create error: %1 on photo %2.")
                  .arg(QString::fromUtf8(e.what()), inPhoto->logName));
        HX_LOG_STATUS(kHXStatusOpenCVFailure);
        return kHXStatusOpenCVFailure;
    }
    QMutexLocker lock(&inCache->mutex);
    inCache->setAnalysis(inPhoto, descriptors);
    return kHXStatusOK;
}

int KVFindSimilarApproximateAlgorithm::computeKeypoints(const KVFindSimilarParams& inParams,
                                                        const std::vector<HXRef<KVPhotoInfo>>& inPhotos,
                                                        KVFindSimilarAlgorithmApproximateCache* inCache,
                                                        HXProgressRef inProgress)
{
    QThreadPool pool;
    // A thread count of 0 or less still gives one worker.
    pool.setMaxThreadCount(qMax(1, inParams.threadCount));
    std::atomic<int> counter{0};
    std::vector<std::unique_ptr<ComputeKeypointsTask>> tasks;
    int status = kHXStatusOK;

    // The pool's threads are the parallelism; OpenCV's own would only compete with them. Set
    // once for the stage (the setting is process-wide) and put back afterwards.
    const int openCVThreads = cv::getNumThreads();
    cv::setNumThreads(1);

    size_t cursor = 0;
    while (cursor < inPhotos.size()) {
        if (HXProgressGetCancel(inProgress)) {
            status = kHXStatusCancelled;
            break;
        }
        auto task = std::make_unique<ComputeKeypointsTask>(inProgress, inParams.orbFeatures, inCache, &counter);
        {
            // Tasks started in earlier turns may already be writing entries, so the analysed check
            // needs the lock.
            QMutexLocker lock(&inCache->mutex);
            // k counts the photos looked at, not those taken: 25 photos make batches of 10, 10 and
            // 5, and a batch with 7 photos already analysed yields a task of 3.
            for (size_t k = 0; k < 10 && cursor < inPhotos.size(); ++k, ++cursor) {
                KVPhotoInfo* photo = inPhotos[cursor].get();
                if (!inCache->isAnalysed(photo))
                    task->photos.push_back(photo);
            }
        }
        if (!task->photos.empty())
            pool.start(task.get());
        // The list keeps owning the task while the pool runs it; moving the pointer does not move
        // the task itself.
        tasks.push_back(std::move(task));
    }
    // Reached after a cancel too: started tasks use the local counter and the cache, so they must
    // end before either can go. The status returned is only OK or cancelled; one photo's failure
    // does not end the stage.
    pool.waitForDone();
    tasks.clear();
    cv::setNumThreads(openCVThreads);
    return status;
}

int KVFindSimilarApproximateAlgorithm::compareKeypoints(const KVFindSimilarParams& inParams,
                                                        const std::vector<HXRef<KVPhotoInfo>>& inPhotos,
                                                        HXProgressRef inProgress,
                                                        KVFindSimilarAlgorithmApproximateCache* inCache,
                                                        KVFindSimilarResults* ioResult)
{
    QElapsedTimer timer;
    timer.start();
    const int n = int(inPhotos.size());
    // A setting below 1 turns its test off, and photos are then not dropped for lacking that
    // information.
    const bool timeTest = inParams.timeBetweenPhotos >= 1;
    const bool gpsTest = inParams.gpsDistance >= 1;
    const bool visualTest = inParams.visualSimilarity >= 1;

    // What each photo brings to the comparison; a photo without a cache entry reads as size 0
    // by 0, date 0, no position and no descriptors.
    std::vector<CompareKeypointsTask::Photo> photos(static_cast<size_t>(n));
    std::vector<KVFindSimilarPairSweep::Item> items;
    items.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        CompareKeypointsTask::Photo& photo = photos[size_t(i)];
        photo.photo = inPhotos[size_t(i)].get();
        const auto* entry = inCache->find(photo.photo);
        if (entry) {
            photo.date = entry->captureDate;
            photo.size = entry->dimensions;
            photo.gpsText = entry->gpsText;
        }
        if (gpsTest && !photo.gpsText.isEmpty())
            photo.gpsParsed = parseGpsText(photo.gpsText, &photo.latitude, &photo.longitude);
        // Photos that fail a test on their own take part in no pair.
        if (timeTest && photo.date == 0)
            continue;
        if (gpsTest && !photo.gpsParsed)
            continue;
        if (visualTest && entry)
            photo.descriptors = KVFindSimilarMatchKernel::DescriptorSet(entry->descriptors);
        // With a visualSimilarity of 20, a photo needs at least 21 descriptor rows to take part;
        // one with 20 is left out before any pair is formed.
        if (visualTest && (photo.descriptors.rows() < 2 || photo.descriptors.rows() < inParams.visualSimilarity + 1))
            continue;
        // With equal sizes required, pairs never cross sizes.
        const quint64 bucket = inParams.dimensionMode == 1
                                   ? (quint64(quint32(photo.size.width())) << 32) | quint32(photo.size.height())
                                   : 0;
        // The item carries the photo's index in photos, because skipped photos make positions in
        // items differ. The bucket holds the width in its upper 32 bits and the height in its
        // lower 32, so 4000 by 3000 and 3000 by 4000 land in different buckets. In the other
        // dimension modes all photos share bucket 0.
        items.push_back({i, bucket, photo.date});
    }
    const bool anyCriterion = timeTest || gpsTest || visualTest;
    if (!anyCriterion)
        items.clear();   // every pair has a criteria count of 0

    CompareKeypointsTask::Stage stage;
    KVFindSimilarPairSweep sweep(std::move(items), timeTest, timeWindow(inParams));
    // Photos left out of the sweep count as done from the start. With 100 photos of which 90 are
    // swept, the counter begins at 10 x 100 = 1000 of the 10000 steps run announced, and the 90
    // others account for 100 each.
    std::atomic<qint64> counter{qint64(n - sweep.size()) * n};
    // The stage points at locals of this method, so no task may outlive it; every path below goes
    // through waitForDone.
    stage.photos = &photos;
    stage.sweep = &sweep;
    stage.progress = inProgress;
    stage.counter = &counter;
    stage.stepsPerPhoto = n;
    stage.window = timeWindow(inParams);
    stage.kernel = KVFindSimilarMatchKernel::bestKernel();

    const int threads = qMax(1, inParams.threadCount);
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    // A negative timeout keeps idle threads alive for the life of the pool.
    pool.setExpiryTimeout(-1);
    std::vector<std::unique_ptr<CompareKeypointsTask>> tasks;
    int status = kHXStatusOK;
    // Asks for eight ranges per thread, 32 for 4 threads, so that a thread done with a cheap range
    // can take another while a costly one still runs.
    for (const auto& range : sweep.ranges(threads * 8)) {
        if (HXProgressGetCancel(inProgress)) {
            status = kHXStatusCancelled;
            break;
        }
        tasks.push_back(std::make_unique<CompareKeypointsTask>(inParams, stage, range.first, range.second));
        pool.start(tasks.back().get());
    }
    pool.waitForDone();
    // A cancel may arrive after the last range was queued. The tasks may then have stopped short,
    // and their components must not be turned into groups.
    if (status == kHXStatusOK && HXProgressGetCancel(inProgress))
        status = kHXStatusCancelled;

    if (status == kHXStatusOK) {
        // Each task links photos in components of its own, so a group can be spread over several
        // tasks. If one task joined 1 with 2 and another 2 with 3, the merge yields 1, 2, 3 as one
        // group, although 1 and 3 need not match directly.
        KVFindSimilarUnionFind components(n);
        for (const auto& task : tasks)
            components.merge(task->components());
        for (const std::vector<int>& members : components.components()) {
            HXRef<KVFindSimilarResultsGroup> group = HXRef<KVFindSimilarResultsGroup>::make();
            for (int index : members)
                group->addPhoto(photos[size_t(index)].photo->uuid());
            ioResult->addGroup(group.get());
        }
        // Brings the stage to its full total, whatever the tasks last reported.
        HXProgressDoProgressUpdateStage(inProgress, qint64(n) * n);
    }
    const int jobs = int(tasks.size());
    tasks.clear();
    if (logLevel > 0)
        HXLog(QStringLiteral("KVFindSimilarApproximateAlgorithm::compareKeypoints() time %1 over %2 jobs.")
                  .arg(timer.elapsed())
                  .arg(jobs));
    return status;
}

int KVFindSimilarApproximateAlgorithm::run(const KVFindSimilarParams& inParams, HXProgressRef inProgress,
                                           KVFindSimilarResults** outResults, KVFindSimilarAlgorithmCache** ioCache)
{
    *outResults = nullptr;
    // From here the slot holds a cache of the right class, whatever the outcome, so descriptors
    // gathered before a cancel serve the next run.
    auto* cache = adoptCache<KVFindSimilarAlgorithmApproximateCache>(ioCache);

    HXProgressDoProgressBeginStage(inProgress, 0, localized("Loading photos"), 0);
    QElapsedTimer timer;
    timer.start();

    std::vector<HXRef<KVPhotoInfo>> photos;   // released whatever the end
    int status = collectPhotoInfos(inParams, &photos);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    const int n = int(photos.size());
    if (logLevel > 0)
        HXLog(QStringLiteral("Sortwell: Starting with %1 photos.").arg(n));

    // Without a visual test no image is loaded: the metadata is enough. setMetadata leaves
    // descriptors of an earlier run in place, so a later visual run need not compute them again.
    if (inParams.visualSimilarity < 1) {
        QMutexLocker lock(&cache->mutex);
        for (const auto& photo : photos)
            cache->setMetadata(photo.get());
    } else {
        HXProgressDoProgressBeginStage(inProgress, 0, localized("Analyzing photos"), n);
        status = computeKeypoints(inParams, photos, cache, inProgress);
        if (status != kHXStatusOK) {
            if (status != kHXStatusCancelled)
                HX_LOG_STATUS(status);
            return status;
        }
        if (logLevel > 0)
            HXLog(QStringLiteral("Sortwell: Computed key points in %1 ms.").arg(timer.elapsed()));
    }
    // computeKeypoints polls for a cancel only before each batch; one that comes while the last
    // tasks run is caught here. Up to this point an early return leaves *outResults null.
    if (HXProgressGetCancel(inProgress))
        return kHXStatusCancelled;

    // Filled here and handed over complete: a run that ends early leaves an empty result.
    HXRef<KVFindSimilarResults> result = HXRef<KVFindSimilarResults>::make();
    // Every exit from here on goes through finish, which swaps in a new empty result unless the
    // status is OK. detach passes the reference to the caller; the groups of an abandoned run are
    // released with result.
    const auto finish = [&](int inStatus) {
        *outResults = (inStatus == kHXStatusOK ? result : HXRef<KVFindSimilarResults>::make()).detach();
        return inStatus;
    };

    HXProgressDoProgressBeginStage(inProgress, 0, localized("Comparing photos"), qint64(n) * n);
    status = compareKeypoints(inParams, photos, inProgress, cache, result.get());
    if (status != kHXStatusOK) {
        if (status != kHXStatusCancelled)
            HX_LOG_STATUS(status);
        return finish(status);
    }
    if (HXProgressGetCancel(inProgress))
        return finish(kHXStatusCancelled);
    // Takes the progress object, so a cancel is checked again right after it, before its outcome
    // is used.
    result->consolidateGroups(inProgress);
    if (HXProgressGetCancel(inProgress))
        return finish(kHXStatusCancelled);

    HXProgressDoProgressBeginStage(inProgress, 0, QStringLiteral("Sorting results"), 0);
    result->sortGroups(inParams.photos.get());
    if (HXProgressGetCancel(inProgress))
        return finish(kHXStatusCancelled);

    int k = 1;
    // Naming comes after sorting, so that the numbers follow the final order, starting at Group 1.
    for (KVFindSimilarResultsGroup* group : result->groups()) {
        QMutexLocker lock(&group->mutex);
        group->name = QObject::tr("Group %1").arg(k++);
    }
    if (logLevel > 0)
        HXLog(QStringLiteral("Sortwell: Approximate algorithm ran in %1 ms.").arg(timer.elapsed()));
    return finish(kHXStatusOK);
}
