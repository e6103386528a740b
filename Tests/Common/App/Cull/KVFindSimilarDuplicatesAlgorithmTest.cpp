/*
 * Holds the duplicates comparison to four things: a table of name pairs, a table of rules on
 * two-photo sets, agreement with the plain reference on a random set, and empty results after a
 * cancel or a refusal. Photo records are built in memory by makePhoto, and params gives the
 * settings that a test then overrides. Except for the name table, the tests go through
 * runDuplicates, which makes a new algorithm object for each run and returns its status, result
 * and cache together.
 */
#include "KVFindSimilarReference.h"

#include "Common/App/Cull/KVFindSimilarDuplicatesAlgorithm.h"
#include "HXCore/HXStatus.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A date of 0 stands for a photo without a date; the comparison then skips its time check instead
// of refusing the pair.
HXRef<KVPhotoInfo> makePhoto(const QString& inId, const QString& inPath, QSize inSize, qint64 inDate)
{
    HXRef<KVPhotoInfo> photo = HXRef<KVPhotoInfo>::make();
    photo->setUuid(inId);
    photo->path = HXQtPath(inPath);
    photo->dimensions = inSize;
    photo->capture_date = inDate;
    photo->logName = inId;
    return photo;
}

struct RunOutcome {
    int status = 0;
    HXRef<KVFindSimilarResults> result;
    HXRef<KVFindSimilarAlgorithmCache> cache;
};

// Without a progress from the caller the run uses a private one, which lives until this function
// returns.
RunOutcome runDuplicates(const KVFindSimilarParams& inParams, HXProgressRef inProgress = nullptr)
{
    HXRef<HXProgress> own = HXRef<HXProgress>::make();
    HXRef<KVFindSimilarDuplicatesAlgorithm> algorithm = HXRef<KVFindSimilarDuplicatesAlgorithm>::make();
    KVFindSimilarResults* results = nullptr;
    KVFindSimilarAlgorithmCache* cache = nullptr;
    RunOutcome run;
    run.status = algorithm->run(inParams, inProgress ? inProgress : own.get(), &results, &cache);
    // run() hands both objects out through raw pointers together with a reference, so they are
    // adopted. Retaining them would add a second reference that nothing here drops.
    run.result = HXRef<KVFindSimilarResults>::adopt(results);
    run.cache = HXRef<KVFindSimilarAlgorithmCache>::adopt(cache);
    return run;
}

// For this algorithm visualSimilarity carries the name rule: 1 compares file names, 2 base names
// and 3 similar names. The photo set is retained, so the returned parameters keep it alive.
KVFindSimilarParams params(KVPhotosResult* inSet, int inRule)
{
    KVFindSimilarParams p;
    p.kind = 1;
    p.source = 1;
    p.visualSimilarity = inRule;
    p.dimensionMode = 1;
    p.threadCount = 4;
    p.photos = HXRef<KVPhotosResult>::retain(inSet);
    return p;
}

} // namespace

// Each row is one ordered call, because the function is not symmetric: "IMG_1234" with "IMG_1234 -
// Copy (2)" matches, while the swapped order does not.
TEST(KVFindSimilarDuplicatesAlgorithm, SimilarNamesTable)
{
    struct Case {
        const char* a;
        const char* b;
        bool similar;
    };
    const Case cases[] = {
        {"IMG_1234", "IMG_1234 copy", true},
        {"IMG_1234", "IMG_1234 - Copy (2)", true},
        {"IMG_1234 - Copy (2)", "IMG_1234", false},   // stage 2 needs the word in the second name
        {"IMG_1234", "img_1234", true},
        {"DSC_0001", "DSC_0002", true},
        {"beach_final1", "beach_1", true},
        {"beach final", "beach", false},
        {"ab", "ac", false},
        {"photo_edited", "photo", true},
        {"photo-edited", "photo", false},
        {"shot version 2", "shot", true},
        {"shot_version2", "shot", false},
        {"a", "a", true},
        {"a", "b", false},
        {"", "", true},
        {"x", "", false},
        {"trip_v2", "trip", true},
        {"sunset-draft", "sunset-", true},
        {"sunset-draft", "sunset", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(KVFindSimilarDuplicatesAlgorithm::similarBaseNames(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.similar);
    }
}

// Photo a stays the same in each row (/f/IMG_1.jpg, 40 x 30, date 100); the row supplies photo b,
// the rule and the time scale.
TEST(KVFindSimilarDuplicatesAlgorithm, RulesTimeAndDimensions)
{
    struct Case {
        const char* what;
        int rule;
        const char* nameB;
        qint64 dateB;
        QSize sizeB;
        // The largest gap allowed between two dates. Dates 100 and 102 are 2 apart: too far for
        // scale 1, but accepted for scale 2, so the limit itself still counts as near.
        qint64 timeScale;
        bool grouped;
    };
    // One matching order is enough to group a pair, which the reverse-only row shows. Rules 0 and
    // 4 match nothing, yet their runs still end with kHXStatusOK.
    const Case cases[] = {
        {"same file name", 1, "/other/IMG_1.jpg", 100, {40, 30}, 1, true},
        {"file name differs in suffix", 1, "/other/IMG_1.dng", 100, {40, 30}, 1, false},
        {"same base name", 2, "/other/IMG_1.dng", 100, {40, 30}, 1, true},
        {"similar names", 3, "/other/IMG_1 copy.jpg", 100, {40, 30}, 1, true},
        {"reverse-only similar names still group", 3, "/other/IMG_1 - Copy (2).jpg", 100, {40, 30}, 1, true},
        {"2 s apart, scale 1", 1, "/other/IMG_1.jpg", 102, {40, 30}, 1, false},
        {"2 s apart, scale 2", 1, "/other/IMG_1.jpg", 102, {40, 30}, 2, true},
        {"one date 0", 1, "/other/IMG_1.jpg", 0, {40, 30}, 1, true},
        {"other size", 1, "/other/IMG_1.jpg", 100, {30, 40}, 1, false},
        {"rule 0", 0, "/other/IMG_1.jpg", 100, {40, 30}, 1, false},
        {"rule 4", 4, "/other/IMG_1.jpg", 100, {40, 30}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
        set->add(makePhoto("a", "/f/IMG_1.jpg", {40, 30}, 100).get());
        set->add(makePhoto("b", c.nameB, c.sizeB, c.dateB).get());
        KVFindSimilarParams p = params(set.get(), c.rule);
        p.timeScale = c.timeScale;
        RunOutcome run = runDuplicates(p);
        ASSERT_EQ(run.status, kHXStatusOK);
        // A dynamic_cast of null gives null, so this one check covers both a missing cache and a
        // cache of another type.
        ASSERT_TRUE(dynamic_cast<KVFindSimilarAlgorithmDuplicatesCache*>(run.cache.get()));
        EXPECT_EQ(run.result->groups().size(), c.grouped ? 1 : 0);
    }
}

// The bucketed, once-per-pair comparison gives the groups of the plain all-pairs algorithm.
TEST(KVFindSimilarDuplicatesAlgorithm, MatchesReferenceOnRandomTable)
{
    std::mt19937 random(99);
    // The index ranges in the loop (% 8, % 10 and % 4) repeat the lengths of these three arrays
    // and must change with them.
    const char* stems[] = {"IMG_", "img_", "DSC_", "beach", "Beach_final", "shot version ", "ab", "ac"};
    const char* tails[] = {"", " copy", " - Copy (2)", "_edited", "-edited", "_v2", "2", "_0001", "_0002", "A"};
    // 40 x 30 and 80 x 60 share an aspect ratio but not a size, so dimension modes 1 and 2 give
    // different pairs. 30 x 40 goes with neither of them.
    const QSize sizes[] = {{40, 30}, {40, 30}, {80, 60}, {30, 40}};
    HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
    for (int i = 0; i < 150; ++i) {
        const QString name = QString::fromUtf8(stems[random() % 8]) + QString::fromUtf8(tails[random() % 10])
                             + (random() % 2 ? QStringLiteral(".jpg") : QStringLiteral(".dng"));
        // Dates run from 0 to 19, so many pairs lie close together. About a quarter are 0: one in
        // five from the first draw, and one in twenty of the rest.
        const qint64 date = random() % 5 == 0 ? 0 : qint64(random() % 20);
        set->add(makePhoto(QStringLiteral("id%1").arg(i), QStringLiteral("/f%1/%2").arg(i % 3).arg(name),
                           sizes[random() % 4], date).get());
    }
    for (int rule : {1, 2, 3, 0}) {
        for (int mode : {1, 2, -1}) {
            // With scale -1 two dated photos are always too far apart, since a gap is at least 0;
            // only pairs with a zero date can still match.
            for (qint64 scale : {1, 3, -1}) {
                SCOPED_TRACE(testing::Message() << "rule " << rule << " mode " << mode << " scale " << scale);
                KVFindSimilarParams p = params(set.get(), rule);
                p.dimensionMode = mode;
                p.timeScale = scale;
                RunOutcome run = runDuplicates(p);
                ASSERT_EQ(run.status, kHXStatusOK);
                HXRef<HXProgress> progress = HXRef<HXProgress>::make();
                HXRef<KVFindSimilarResults> reference = KVFindSimilarReference::duplicates(p, progress.get());
                // Comparing the JSON text also holds the order of groups, the order of photos and
                // the group names to the reference, not just the membership.
                EXPECT_EQ(KVFindSimilarReference::json(run.result.get()), KVFindSimilarReference::json(reference.get()));
            }
        }
    }
}

TEST(KVFindSimilarDuplicatesAlgorithm, CancelAndFailuresLeaveAnEmptyResult)
{
    HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
    // The 400 photos share file name, size and a zero date, so rule 1 puts them into a single
    // group. The uncancelled run below confirms that there is a group to lose.
    for (int i = 0; i < 400; ++i)
        set->add(makePhoto(QStringLiteral("p%1").arg(i), QStringLiteral("/f%1/IMG_1.jpg").arg(i), {40, 30}, 0).get());
    KVFindSimilarParams p = params(set.get(), 1);
    ASSERT_EQ(runDuplicates(p).result->groups().size(), 1);

    for (const char* stage : {"Getting metadata", "Comparing photos", "Merging results"}) {
        SCOPED_TRACE(stage);
        HXRef<HXProgress> progress = HXRef<HXProgress>::make();
        HXProgress* raw = progress.get();
        // The observer captures a raw pointer, because a counted reference would let the progress
        // keep itself alive through its own observer. Testing s.cancelled keeps states reported
        // after the cancel from cancelling again.
        progress->setObserver([raw, stage](const HXProgress::State& s) {
            if (s.stageName == QLatin1String(stage) && !s.cancelled)
                raw->cancel();
        });
        RunOutcome run = runDuplicates(p, progress.get());
        EXPECT_EQ(run.status, kHXStatusCancelled);
        ASSERT_TRUE(run.result);
        EXPECT_TRUE(run.result->groups().isEmpty());
    }
    // Only the source changes, so the refusal can come from nothing else in the parameters.
    p.source = 3;
    RunOutcome failed = runDuplicates(p);
    EXPECT_EQ(failed.status, kHXStatusNotSupported);
    ASSERT_TRUE(failed.result);
    EXPECT_TRUE(failed.result->groups().isEmpty());
}
