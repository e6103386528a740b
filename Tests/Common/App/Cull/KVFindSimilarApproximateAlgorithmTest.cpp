/*
 * Exercises the approximate similarity search, which groups photos by descriptor matches, capture
 * time, GPS distance and dimensions. Helpers build photo records, parameters and synthetic
 * descriptors, and runApproximate passes them through one run and takes ownership of what comes
 * back. Many tests put descriptors in the cache beforehand, so no image file has to exist and a
 * path under /nowhere makes an attempted load fail. Groups and scores are compared with a plain
 * reference implementation or with hand-made cases, and further tests cover cache ownership,
 * cancelling, GPS parsing and real photographs.
 */
#include "KVFindSimilarReference.h"

#include "Common/App/Cull/KVFindSimilarAlgorithmDuplicatesCache.h"
#include "Common/App/Cull/KVFindSimilarApproximateAlgorithm.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "Support/KVTestImages.h"
#include "Support/KVTestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <random>

namespace {

// The file need not exist: the time, GPS and dimension tests use only the values set here. A date
// of 0 stands for a missing date, and the id is what the result groups list.
HXRef<KVPhotoInfo> makePhoto(const QString& inId, const QString& inPath, QSize inSize, qint64 inDate,
                             const QString& inGps = QString())
{
    HXRef<KVPhotoInfo> photo = HXRef<KVPhotoInfo>::make();
    photo->setUuid(inId);
    photo->path = HXQtPath(inPath);
    photo->dimensions = inSize;
    photo->capture_date = inDate;
    photo->gpsText = inGps;
    photo->logName = inId;
    return photo;
}

// Starts with the time and visual criteria off and no dimension test (mode -1), so each test turns
// on just what it examines. gpsDistance and timeScale keep their defaults. The set is retained
// because the caller goes on holding its own reference.
KVFindSimilarParams baseParams(KVPhotosResult* inPhotos)
{
    KVFindSimilarParams params;
    params.kind = 2;
    params.source = 1;
    params.dimensionMode = -1;
    params.timeBetweenPhotos = 0;
    params.visualSimilarity = 0;
    params.threadCount = 4;
    params.photos = HXRef<KVPhotosResult>::retain(inPhotos);
    return params;
}

// Owns what a run hands back. The cache can be a different object from the one passed in, because
// a run replaces a cache of the wrong type.
struct RunOutcome {
    int status = 0;
    HXRef<KVFindSimilarResults> result;
    HXRef<KVFindSimilarAlgorithmCache> cache;
};

// The cache is an in-out pointer that carries one reference. detach() hands that reference to the
// run, and adopt() takes back whatever the pointer holds afterwards without adding another. Since
// inCache is a by-value copy, the caller's own reference is untouched.
RunOutcome runApproximate(const KVFindSimilarParams& inParams, HXRef<KVFindSimilarAlgorithmCache> inCache = nullptr,
                   HXProgressRef inProgress = nullptr)
{
    HXRef<HXProgress> ownProgress = HXRef<HXProgress>::make();
    HXRef<KVFindSimilarApproximateAlgorithm> algorithm = HXRef<KVFindSimilarApproximateAlgorithm>::make();
    KVFindSimilarResults* results = nullptr;
    KVFindSimilarAlgorithmCache* cache = inCache.detach();
    RunOutcome run;
    run.status = algorithm->run(inParams, inProgress ? inProgress : ownProgress.get(), &results, &cache);
    run.result = HXRef<KVFindSimilarResults>::adopt(results);
    run.cache = HXRef<KVFindSimilarAlgorithmCache>::adopt(cache);
    return run;
}

// A null result gives an empty list, so a test can compare groups without checking first. The
// order of groups and ids is kept as the run returned it.
std::vector<QStringList> groupIds(KVFindSimilarResults* inResult)
{
    std::vector<QStringList> groups;
    if (!inResult)
        return groups;
    for (KVFindSimilarResultsGroup* group : inResult->groups())
        groups.push_back(group->ids);
    return groups;
}

// Descriptors drawn around a few random scenes: photos of one scene share most rows (with a
// few flipped bits), so scores spread over the whole 0-16 range, and ties in distance occur.
cv::Mat sceneDescriptors(std::mt19937& ioRandom, const cv::Mat& inScene, int inRows, int inFlips)
{
    cv::Mat rows(inRows, 32, CV_8UC1);
    for (int r = 0; r < inRows; ++r) {
        // Rows wrap round when more are asked for than the scene has. They are copied into the new
        // matrix so that the flips below leave the shared scene unchanged.
        inScene.row(r % inScene.rows).copyTo(rows.row(r));
        for (int f = 0; f < inFlips; ++f) {
            // Picks one of the row's 32 * 8 = 256 bits: bit 77 lies in byte 9 with mask 1 << 5.
            // The same bit can be drawn twice, which restores it, so a row ends up with at most
            // inFlips changed bits.
            const int bit = int(ioRandom() % 256);
            rows.at<uchar>(r, bit / 8) ^= uchar(1u << (bit % 8));
        }
    }
    return rows;
}

// Two independent random rows differ in about 128 of their 256 bits on average, so separate scenes
// are very unlikely to match each other.
cv::Mat randomDescriptors(std::mt19937& ioRandom, int inRows)
{
    cv::Mat rows(inRows, 32, CV_8UC1);
    for (int r = 0; r < inRows; ++r)
        for (int c = 0; c < 32; ++c)
            rows.at<uchar>(r, c) = uchar(ioRandom() & 0xff);
    return rows;
}

} // namespace

// The fast comparison (each unordered pair once, window sweep, per-task disjoint sets) gives
// exactly the groups of the plain all-ordered-pairs algorithm, over a random table of photos
// and parameter sets.
TEST(KVFindSimilarApproximateAlgorithm, MatchesReferenceOnRandomTable)
{
    // The fixed seed repeats the same table in each run of a build, so a failing case can be
    // reproduced.
    std::mt19937 random(20240611);
    std::vector<cv::Mat> scenes;
    for (int s = 0; s < 6; ++s)
        scenes.push_back(randomDescriptors(random, 16));
    // The first two positions are about 4 m apart and the third is roughly a kilometre away. The
    // last two give no usable position.
    const QString gpsNear[] = {QStringLiteral("47°36'22.80\" N 122°19'55.20\" W"),
                               QStringLiteral("47°36'22.90\" N 122°19'55.30\" W"),
                               QStringLiteral("47°36'40.00\" N 122°19'10.00\" W"), QStringLiteral("garbage"),
                               QString()};
    // The first size is listed twice to make equal sizes common. 2000 x 1500 shares its 4:3 shape,
    // 3000 x 2000 does not, and 0 x 0 is a photo without dimensions.
    const QSize sizes[] = {{4000, 3000}, {4000, 3000}, {2000, 1500}, {3000, 2000}, {0, 0}};

    HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
    auto cache = HXRef<KVFindSimilarAlgorithmApproximateCache>::make();
    for (int i = 0; i < 90; ++i) {
        const int scene = int(random() % scenes.size());
        // About one photo in eight has no date. The others fall in a 30 s span per scene, such as
        // 1080 to 1109 for scene 2, which leaves at least 11 s between scenes. A 10 s window
        // therefore stays inside one scene, while a 30 s window can reach the next.
        const qint64 date = (random() % 8 == 0) ? 0 : qint64(1000 + scene * 40 + int(random() % 30));
        // The padded ids sort as text in the order of insertion. With 90 photos and only 60 file
        // numbers, some file names are bound to repeat.
        auto photo = makePhoto(QStringLiteral("id%1").arg(i, 3, 10, QLatin1Char('0')),
                               QStringLiteral("/nowhere/IMG_%1.jpg").arg(int(random() % 60)),
                               sizes[random() % 5], date, gpsNear[random() % 5]);
        set->add(photo.get());
        // One photo in ten on average gets no entry, one an empty matrix and one a single row,
        // which is too few to match. The rest get 10 to 16 rows of their scene with up to 39 flips
        // each.
        const int kind = int(random() % 10);
        if (kind == 0)
            continue;   // no cache entry: the preview cannot be read either
        cv::Mat descriptors;
        if (kind == 1)
            descriptors = cv::Mat();
        else if (kind == 2)
            descriptors = randomDescriptors(random, 1);
        else
            descriptors = sceneDescriptors(random, scenes[size_t(scene)], 10 + int(random() % 7), int(random() % 40));
        cache->setAnalysis(photo.get(), descriptors);
    }

    struct Case {
        int visual, time, gps, dims;
        qint64 timeScale;
    };
    // The rows turn on each criterion alone and in combinations, and one row turns all of them
    // off. The last column is timeScale, which is 10 in a single row and 1 elsewhere.
    const Case cases[] = {
        {1, 0, 0, -1, 1}, {2, 0, 0, 1, 1},  {3, 0, 0, 2, 1},  {4, 10, 0, -1, 1}, {2, 30, 0, 2, 1},
        {1, 5, 0, 1, 1},  {2, 0, 50, -1, 1}, {0, 20, 0, -1, 1}, {0, 0, 100, 2, 1}, {0, 0, 0, -1, 1},
        {3, 1, 0, 5, 10}, {2, 3600, 0, -1, 1}, {1, 60, 200, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "visual " << c.visual << " time " << c.time << " gps " << c.gps
                                        << " dims " << c.dims);
        KVFindSimilarParams params = baseParams(set.get());
        params.visualSimilarity = c.visual;
        params.timeBetweenPhotos = c.time;
        params.gpsDistance = c.gps;
        params.dimensionMode = c.dims;
        params.timeScale = c.timeScale;
        RunOutcome fast = runApproximate(params, HXRef<KVFindSimilarAlgorithmCache>(cache));
        ASSERT_EQ(fast.status, kHXStatusOK);
        // The reference below reads its descriptors from this same cache, so the comparison is
        // fair only if the run kept it instead of putting another in its place.
        ASSERT_EQ(fast.cache.get(), cache.get());
        HXRef<HXProgress> progress = HXRef<HXProgress>::make();
        HXRef<KVFindSimilarResults> reference = KVFindSimilarReference::approximate(params, cache.get(), progress.get());
        EXPECT_EQ(KVFindSimilarReference::json(fast.result.get()), KVFindSimilarReference::json(reference.get()));
        if (c.visual == 0 && c.time == 0 && c.gps == 0) {
            EXPECT_TRUE(fast.result->groups().isEmpty());   // no criterion: no pair counts
        }
    }
}

// The one-table score equals two brute-force k = 2 matchings with the ratio test, also with
// many equal distances (few distinct descriptor values).
TEST(KVFindSimilarApproximateAlgorithm, MatchScoreEqualsBruteForceMatcher)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 400; ++trial) {
        // Both sides have at least two rows, because the ratio test needs a second-best neighbour.
        const int rowsA = 2 + int(random() % 20);
        const int rowsB = 2 + int(random() % 20);
        cv::Mat a(rowsA, 32, CV_8UC1);
        cv::Mat b(rowsB, 32, CV_8UC1);
        // Even trials draw bytes from 0 to 3, so only 64 of the 256 bits can vary. Distances then
        // stay within 0 to 64 and ties are frequent.
        const bool fewValues = trial % 2 == 0;
        for (cv::Mat* m : {&a, &b})
            for (int r = 0; r < m->rows; ++r)
                for (int c = 0; c < 32; ++c)
                    m->at<uchar>(r, c) = fewValues ? uchar(random() % 4) : uchar(random() & 0xff);
        // Plants an exact match at distance 0 in every third trial. Row 1 exists because rowsA is
        // at least 2.
        if (trial % 3 == 0)
            b.row(0).copyTo(a.row(1));
        int score = -1;
        ASSERT_EQ(KVFindSimilarApproximateAlgorithm::matchScore(a, b, &score), kHXStatusOK);
        EXPECT_EQ(score, KVFindSimilarReference::bfScore(a, b, 0)) << "trial " << trial;
        // A match must be mutual, so swapping the two sides may not change the score.
        int reverse = -1;
        KVFindSimilarApproximateAlgorithm::matchScore(b, a, &reverse);
        EXPECT_EQ(score, reverse);
    }
    int score = 0;
    // Rows of 32 and 16 bytes cannot be compared. The mismatch has to come back as a status and
    // not as an exception.
    EXPECT_EQ(KVFindSimilarApproximateAlgorithm::matchScore(cv::Mat(3, 32, CV_8UC1, cv::Scalar(1)),
                                                            cv::Mat(3, 16, CV_8UC1, cv::Scalar(1)), &score),
              kHXStatusOpenCVFailure);
}

TEST(KVFindSimilarApproximateAlgorithm, FiltersWithoutImages)
{
    struct Case {
        const char* what;
        QSize sizeB;
        qint64 dateA, dateB;
        int time, dims;
        bool grouped;
    };
    // The time limit is inclusive: 130 - 100 = 30 passes and 131 - 100 = 31 fails. Two missing
    // dates do not count as equal. The dimension test only narrows pairs that another criterion
    // accepts, so equal sizes with the window off form no group. Mode 2 compares shapes: 4000 /
    // 3000 equals 2000 / 1500, but 1920 / 1080 does not.
    const Case cases[] = {
        {"within 30 s, equal size", {4000, 3000}, 100, 130, 30, 1, true},
        {"31 s apart", {4000, 3000}, 100, 131, 30, 1, false},
        {"one date missing", {4000, 3000}, 100, 0, 30, 1, false},
        {"both dates missing", {4000, 3000}, 0, 0, 30, 1, false},
        {"window off: no criterion", {4000, 3000}, 100, 100, 0, 1, false},
        {"other size, mode 1", {2000, 1500}, 100, 110, 30, 1, false},
        {"same aspect, mode 2", {2000, 1500}, 100, 110, 30, 2, true},
        {"16:9 vs 4:3, mode 2", {1920, 1080}, 100, 110, 30, 2, false},
        {"any size, no dimension test", {1920, 1080}, 100, 110, 30, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
        // The temporary reference lives to the end of the statement, by which time the set holds
        // its own.
        set->add(makePhoto("a", "/nowhere/a.jpg", {4000, 3000}, c.dateA).get());
        set->add(makePhoto("b", "/nowhere/b.jpg", c.sizeB, c.dateB).get());
        KVFindSimilarParams params = baseParams(set.get());
        params.timeBetweenPhotos = c.time;
        params.dimensionMode = c.dims;
        // Must exist before the run, since it counts what is logged while it is alive. An attempt
        // to open one of the /nowhere files would show up as NotFound.
        HXLogCapture log;
        RunOutcome run = runApproximate(params);
        ASSERT_EQ(run.status, kHXStatusOK);
        EXPECT_EQ(run.result->groups().size(), c.grouped ? 1 : 0);
        EXPECT_EQ(log.countStatus(kHXStatusNotFound), 0);   // no image was read
        if (c.grouped) {
            EXPECT_EQ(run.result->groups().first()->name, QStringLiteral("Group 1"));
        }
    }
    // 1920 x 1080 against 1280 x 720: mode 2 passes, mode 1 does not.
    for (int mode : {1, 2}) {
        // Both sizes reduce to 16:9, so only the pixel counts tell the two modes apart.
        HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
        set->add(makePhoto("a", "/nowhere/a.jpg", {1920, 1080}, 10).get());
        set->add(makePhoto("b", "/nowhere/b.jpg", {1280, 720}, 10).get());
        KVFindSimilarParams params = baseParams(set.get());
        params.timeBetweenPhotos = 5;
        params.dimensionMode = mode;
        EXPECT_EQ(runApproximate(params).result->groups().size(), mode == 2 ? 1 : 0);
    }
}

// Descriptors with fewer than two rows never match, and a chain A-B, B-C makes one group even
// when A-C fails.
TEST(KVFindSimilarApproximateAlgorithm, DescriptorRowsAndChains)
{
    std::mt19937 random(3);
    const cv::Mat sceneA = randomDescriptors(random, 16);
    const cv::Mat sceneB = randomDescriptors(random, 16);
    // Copying a cv::Mat shares its pixels, so without clone() the next line would overwrite half
    // of sceneA as well. The bridge ends up with rows 0 to 7 of A and rows 8 to 15 of B.
    cv::Mat bridge = sceneA.clone();
    sceneB.rowRange(8, 16).copyTo(bridge.rowRange(8, 16));

    HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
    auto cache = HXRef<KVFindSimilarAlgorithmApproximateCache>::make();
    // The photos have no date and no GPS text, so descriptors alone can bring them together.
    const auto add = [&](const char* id, const cv::Mat& descriptors) {
        auto photo = makePhoto(id, QStringLiteral("/nowhere/%1.jpg").arg(id), {4000, 3000}, 0);
        set->add(photo.get());
        cache->setAnalysis(photo.get(), descriptors);
    };
    add("a", sceneA);
    add("b", bridge);
    add("c", sceneB);
    // These two equal each other and the first row of a, yet both must stay out of the group
    // because they have one row each.
    add("one1", sceneA.rowRange(0, 1).clone());
    add("one2", sceneA.rowRange(0, 1).clone());
    KVFindSimilarParams params = baseParams(set.get());
    params.visualSimilarity = 4;   // at least 5 mutual matches: a-b and b-c share 8 rows, a-c none
    RunOutcome run = runApproximate(params, HXRef<KVFindSimilarAlgorithmCache>(cache));
    ASSERT_EQ(run.status, kHXStatusOK);
    const std::vector<QStringList> groups = groupIds(run.result.get());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (QStringList{"a", "b", "c"}));
}

// The cache keeps its records alive, a failed preview is retried on the next run, a cache of
// the other algorithm is replaced, and analysed records are not loaded again.
TEST(KVFindSimilarApproximateAlgorithm, CacheLifetimeAndRetry)
{
    const QString dir = KVTest::makeTempDir();
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The shapes supply corners for the keypoint search, which a plain white image would lack.
        // The painter ends with this scope, before the image is saved.
        QPainter painter(&image);
        for (int k = 0; k < 12; ++k)
            painter.fillRect(20 * k, 15 * (k % 5), 18, 40 + 10 * (k % 3), QColor::fromHsv(30 * k, 200, 100));
    }
    ASSERT_TRUE(image.save(dir + "/good.jpg"));

    HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
    KVPhotoInfo* good = nullptr;
    {
        // The inner scope drops the local reference, so from then on the set, and later the cache
        // entry, keep the record behind the raw pointer alive.
        auto photo = makePhoto("good", dir + "/good.jpg", {320, 240}, 5);
        good = photo.get();
        set->add(photo.get());
        set->add(makePhoto("missing", dir + "/missing.jpg", {320, 240}, 5).get());
    }
    KVFindSimilarParams params = baseParams(set.get());
    params.visualSimilarity = 1;

    // A cache of the wrong type goes in, so the cast below succeeds only if the run made a new one
    // of its own type.
    HXRef<KVFindSimilarAlgorithmCache> duplicatesCache = HXRef<KVFindSimilarAlgorithmDuplicatesCache>::make();
    HXLogCapture log;
    RunOutcome first = runApproximate(params, duplicatesCache);
    ASSERT_EQ(first.status, kHXStatusOK);
    auto* cache = dynamic_cast<KVFindSimilarAlgorithmApproximateCache*>(first.cache.get());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(duplicatesCache->refCount(), 1);   // released by the run
    EXPECT_TRUE(cache->isAnalysed(good));
    EXPECT_EQ(cache->count(), 1);                // the failed photo left no entry
    const int failures = log.countStatus(kHXStatusNotFound);
    EXPECT_GE(failures, 1);

    RunOutcome second = runApproximate(params, first.cache);
    ASSERT_EQ(second.status, kHXStatusOK);
    // The log still holds the first run's entries, so a new attempt shows as a count above the
    // earlier one.
    EXPECT_GT(log.countStatus(kHXStatusNotFound), failures);   // the missing photo was tried again
    EXPECT_EQ(cache->count(), 1);

    // Removing the good file proves the analysed record is not loaded again.
    QFile::remove(dir + "/good.jpg");
    // Clearing the log lets the third run be compared directly with the first run's count. Loading
    // the deleted good file again would raise it.
    log.clear();
    RunOutcome third = runApproximate(params, first.cache);
    EXPECT_EQ(third.status, kHXStatusOK);
    EXPECT_EQ(log.countStatus(kHXStatusNotFound), failures);   // only the missing photo, as in the first run

    // The entry keeps its record alive after the set lets go of it.
    const int before = good->refCount();
    // Must drop exactly one reference, the set's own. The one held by the cache entry keeps the
    // raw pointer valid for the checks that follow.
    set->clear();
    EXPECT_EQ(good->refCount(), before - 1);
    EXPECT_GE(good->refCount(), 1);
    EXPECT_TRUE(cache->isAnalysed(good));
}

TEST(KVFindSimilarApproximateAlgorithm, CollectionFailures)
{
    HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
    set->add(makePhoto("a", "/nowhere/a.jpg", {10, 10}, 1).get());
    KVFindSimilarParams params = baseParams(set.get());
    params.source = 0;
    HXRef<HXProgress> progress = HXRef<HXProgress>::make();
    QStringList stages;
    // Records a stage name only when it changes, so repeated reports from one stage leave a single
    // entry. The comparison below then shows that the run stopped in its first stage.
    progress->setObserver([&](const HXProgress::State& s) {
        if (stages.isEmpty() || stages.last() != s.stageName)
            stages.append(s.stageName);
    });
    RunOutcome run = runApproximate(params, nullptr, progress.get());
    EXPECT_EQ(run.status, kHXStatusNotSupported);
    EXPECT_EQ(stages, QStringList{QStringLiteral("Loading photos")});
    EXPECT_FALSE(run.result);

    params.source = 1;
    // With source 1 the photos come from this set, so a missing set is bad input, whereas source 0
    // is refused as unsupported.
    params.photos.reset();
    EXPECT_EQ(runApproximate(params).status, kHXStatusBadInput);
}

// A cancel request in any stage ends the run with 1007 and hands back no partial result.
TEST(KVFindSimilarApproximateAlgorithm, CancelInEveryStage)
{
    std::mt19937 random(11);
    const cv::Mat scene = randomDescriptors(random, 16);
    HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
    auto cache = HXRef<KVFindSimilarAlgorithmApproximateCache>::make();
    for (int i = 0; i < 300; ++i) {
        auto photo = makePhoto(QStringLiteral("p%1").arg(i), QStringLiteral("/nowhere/%1.jpg").arg(i), {40, 30}, 0);
        set->add(photo.get());
        if (i > 0)   // the first photo has no entry, so the keypoint stage has work
            cache->setAnalysis(photo.get(), scene);
    }
    KVFindSimilarParams params = baseParams(set.get());
    params.visualSimilarity = 2;
    params.threadCount = 2;

    RunOutcome uncancelled = runApproximate(params, HXRef<KVFindSimilarAlgorithmCache>(cache));
    ASSERT_EQ(uncancelled.status, kHXStatusOK);
    // The same input forms a group when left alone, so an empty result further down can only come
    // from cancelling.
    ASSERT_EQ(uncancelled.result->groups().size(), 1);

    for (const char* stage : {"Loading photos", "Analyzing photos", "Comparing photos", "Merging results", "Sorting results"}) {
        SCOPED_TRACE(stage);
        HXRef<HXProgress> progress = HXRef<HXProgress>::make();
        HXProgress* raw = progress.get();
        // Captures a raw pointer because the progress object holds this observer, and a counted
        // reference would form a cycle that never frees it. The cancelled check keeps the observer
        // from requesting a cancel again once one is in effect.
        progress->setObserver([raw, stage](const HXProgress::State& s) {
            if (s.stageName == QLatin1String(stage) && !s.cancelled)
                raw->cancel();
        });
        HXLogCapture log;
        RunOutcome run = runApproximate(params, HXRef<KVFindSimilarAlgorithmCache>(cache), progress.get());
        EXPECT_EQ(run.status, kHXStatusCancelled);
        // Depending on the stage there may be no result object at all or an empty one, and both
        // are accepted here.
        EXPECT_TRUE(!run.result || run.result->groups().isEmpty());
        // Cancelling is a normal way to end, so it must not be logged as a failure.
        EXPECT_EQ(log.countStatus(kHXStatusCancelled), 0);
    }
    // Cancelled part-way through the comparisons.
    HXRef<HXProgress> progress = HXRef<HXProgress>::make();
    HXProgress* raw = progress.get();
    // Waiting for a step above 0 lets some comparisons finish first, so groups found up to that
    // point must be thrown away. Unlike the loop above, this case requires a result object.
    progress->setObserver([raw](const HXProgress::State& s) {
        if (s.stageName == QLatin1String("Comparing photos") && s.step > 0 && !s.cancelled)
            raw->cancel();
    });
    RunOutcome run = runApproximate(params, HXRef<KVFindSimilarAlgorithmCache>(cache), progress.get());
    EXPECT_EQ(run.status, kHXStatusCancelled);
    ASSERT_TRUE(run.result);
    EXPECT_TRUE(run.result->groups().isEmpty());
}

TEST(KVFindSimilarApproximateAlgorithm, ParseGpsText)
{
    double lat = 0;
    double lon = 0;
    ASSERT_TRUE(KVFindSimilarApproximateAlgorithm::parseGpsText(QStringLiteral("47°36'22.80\" N 122°19'55.20\" W"), &lat, &lon));
    // 47 + 36/60 + 22.80/3600 = 47.6063 and 122 + 19/60 + 55.20/3600 = 122.3320. West and south
    // turn the sign negative.
    EXPECT_NEAR(lat, 47.6063, 1e-4);
    EXPECT_NEAR(lon, -122.3320, 1e-4);
    ASSERT_TRUE(KVFindSimilarApproximateAlgorithm::parseGpsText(QStringLiteral("33°51'35.00\" S 151°12'40.00\" E"), &lat, &lon));
    EXPECT_LT(lat, 0);
    EXPECT_GT(lon, 0);
    EXPECT_FALSE(KVFindSimilarApproximateAlgorithm::parseGpsText(QStringLiteral("47°36'22.80\" N 122°19'55.20\""), &lat, &lon));   // 9 parts
    EXPECT_FALSE(KVFindSimilarApproximateAlgorithm::parseGpsText(QStringLiteral("x°36'22.80\" N 122°19'55.20\" W"), &lat, &lon));
}

// Real near-duplicate pairs of Debian's opencv-doc examples group together; unrelated photos
// stay apart. Fetched by scripts/fetch-test-images.sh. The aloe stereo pair is seen from two
// viewpoints: with 16 features on a 160 by 120 preview it keeps a single mutual match, so it
// is only required not to join anything else.
TEST(KVFindSimilarApproximateAlgorithm, RealNearDuplicatePairs)
{
    const QDir dir(KVTest::imagesDir());
    const QStringList grouped[] = {{"basketball1.png", "basketball2.png"}, {"rubberwhale1.png", "rubberwhale2.png"}};
    const QStringList stereo = {"aloeL.jpg", "aloeR.jpg"};
    const QStringList unrelated = {"baboon.jpg", "fruits.jpg", "building.jpg", "box.png", "left01.jpg"};
    QStringList all;
    for (const QStringList& pair : grouped)
        all << pair;
    all << stereo << unrelated;
    for (const QString& name : all) {
        // One absent file skips the whole test, because the expected groups hold only for the
        // complete set.
        if (!dir.exists(name))
            GTEST_SKIP() << "test images absent from " << dir.path().toStdString()
                         << "; run scripts/fetch-test-images.sh (or set KV_TEST_IMAGES)";
    }
    HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
    for (const QString& name : all) {
        // Read here only for its dimensions. No cache is passed to the run, so it has to compute
        // the descriptors from the file at the given path.
        const QImage image(dir.filePath(name));
        set->add(makePhoto(name, dir.filePath(name), image.size(), 0).get());
    }
    for (int visual : {1, 2}) {
        SCOPED_TRACE(visual);
        KVFindSimilarParams params = baseParams(set.get());
        params.visualSimilarity = visual;
        // The environment variable only raises the log level, and the expected groups stay the
        // same.
        params.logLevel = qEnvironmentVariableIsSet("KV_FIND_SIMILAR_SCORES") ? 2 : 0;
        RunOutcome run = runApproximate(params);
        ASSERT_EQ(run.status, kHXStatusOK);
        std::vector<QStringList> groups = groupIds(run.result.get());
        for (QStringList& group : groups)
            group.sort();
        // The order of ids and groups is not under test, so both are sorted before comparing. This
        // also puts an aloe pair first, as its names sort before basketball and rubberwhale.
        std::sort(groups.begin(), groups.end());
        // Drops the stereo pair only when it forms a group of its own. If either image joined
        // another photo, the group would stay and fail the comparison.
        if (groups.size() == 3 && groups[0] == stereo)
            groups.erase(groups.begin());
        EXPECT_EQ(groups, std::vector<QStringList>(std::begin(grouped), std::end(grouped)));
    }
}
