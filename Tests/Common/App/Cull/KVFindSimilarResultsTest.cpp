/*
 * Tests the find-similar result object and the parameter struct directly, without running a
 * comparison. makeResult builds groups straight from lists of ids and idsOf turns them back into
 * lists, so a test can state its input and expected outcome as plain tables. Photo records matter
 * only for sorting and for the lookup through the parameters; addPhoto puts them into a
 * KVPhotosResult.
 */
#include "Common/App/Cull/KVFindSimilarParams.h"
#include "Common/App/Cull/KVFindSimilarResults.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

HXRef<KVFindSimilarResults> makeResult(const std::vector<QStringList>& inGroups)
{
    HXRef<KVFindSimilarResults> result = HXRef<KVFindSimilarResults>::make();
    for (const QStringList& ids : inGroups) {
        HXRef<KVFindSimilarResultsGroup> group = HXRef<KVFindSimilarResultsGroup>::make();
        // The name is the joined ids, {"a","b"} becoming "ab", so a test can tell which of the
        // original groups survived a merge.
        group->name = ids.join(QString());
        for (const QString& id : ids)
            group->addPhoto(id);
        result->addGroup(group.get());
    }
    return result;
}

std::vector<QStringList> idsOf(KVFindSimilarResults* inResult)
{
    std::vector<QStringList> out;
    for (KVFindSimilarResultsGroup* group : inResult->groups())
        out.push_back(group->ids);
    return out;
}

void addPhoto(KVPhotosResult* ioSet, const QString& inId, const QString& inPath, qint64 inDate)
{
    HXRef<KVPhotoInfo> photo = HXRef<KVPhotoInfo>::make();
    photo->setUuid(inId);
    photo->path = HXQtPath(inPath);
    photo->capture_date = inDate;
    ioSet->add(photo.get());
}

} // namespace

// In the first row {b,c} links the two other groups, so two merges leave one group, a to d, under
// the name of the first. In the last row the groups share both a and b, yet that counts as one
// merge and adds only z.
TEST(KVFindSimilarResults, ConsolidateMergesIntoTheFirstGroup)
{
    struct Case {
        std::vector<QStringList> groups;
        std::vector<QStringList> expected;
        int merges;
    };
    const Case cases[] = {
        {{{"a", "b"}, {"c", "d"}, {"b", "c"}}, {{"a", "b", "c", "d"}}, 2},
        {{{"a", "b"}, {"c", "d"}}, {{"a", "b"}, {"c", "d"}}, 0},
        {{{"x", "y"}, {"a", "b"}, {"b", "a", "z"}}, {{"x", "y"}, {"a", "b", "z"}}, 1},
    };
    for (const Case& c : cases) {
        HXRef<KVFindSimilarResults> result = makeResult(c.groups);
        // Copied before the merge, because groups can disappear during it.
        const QString firstName = result->groups().first()->name;
        HXRef<HXProgress> progress = HXRef<HXProgress>::make();
        HXLogCapture log;
        EXPECT_EQ(result->consolidateGroups(progress.get()), c.merges > 0);
        EXPECT_EQ(idsOf(result.get()), c.expected);
        EXPECT_TRUE(log.contains(QStringLiteral("consolidated %1 in time").arg(c.merges)));
        if (c.merges == 2) {
            EXPECT_EQ(result->groups().first()->name, firstName);
        }
        // ids and idSet hold the same membership twice, as an ordered list and for lookup; a merge
        // must update both.
        for (KVFindSimilarResultsGroup* group : result->groups())
            EXPECT_EQ(group->idSet, QSet<QString>(group->ids.begin(), group->ids.end()));
    }
}

TEST(KVFindSimilarResults, GroupOfPhotoPhotoIdsAndCount)
{
    HXRef<KVFindSimilarResults> result = makeResult({{"b", "a"}, {"a", "c"}});
    KVFindSimilarResultsGroup* group = result->groupOfPhoto(QStringLiteral("a"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group, result->groups().at(1));   // the later group
    // groupOfPhoto returned a counted reference, which the test has to give back.
    group->Release();
    EXPECT_EQ(result->groupOfPhoto(QStringLiteral("zz")), nullptr);
    // photoIds lists a photo once, at its first place, whereas photoCount adds up the group sizes:
    // a is in both groups, so 2 + 2 gives 4 for three different photos.
    EXPECT_EQ(result->photoIds(), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(result->photoCount(), 4);
}

TEST(KVFindSimilarResults, JsonRoundTripAndLenientReading)
{
    HXRef<KVFindSimilarResults> result = makeResult({{"a", "b"}});
    QJsonObject object;
    ASSERT_EQ(result->toJson(object), kHXStatusOK);
    // A comparison of bytes works because QJsonObject writes its keys in sorted order, whatever
    // the order of insertion.
    EXPECT_EQ(QJsonDocument(object).toJson(QJsonDocument::Compact),
              QByteArray(R"({"group":[{"items":[{"checked":false,"photo_id":"a","score":0},)"
                         R"({"checked":false,"photo_id":"b","score":0}],"name":"ab"}]})"));

    // Photo x appears twice: the list keeps both entries, but the first one's checked and score
    // (true, 7) win over the second's. Photo y lacks both fields and gets a score of 0, and the
    // second group has no items at all.
    const QByteArray text = R"({"group":[{"name":"G","items":[{"photo_id":"x","checked":true,"score":7},)"
                            R"({"photo_id":"x","checked":false,"score":1},{"photo_id":"y"}]},{"name":"empty"}]})";
    HXRef<KVFindSimilarResults> read = HXRef<KVFindSimilarResults>::make();
    ASSERT_EQ(read->fromJson(QJsonDocument::fromJson(text).object()), kHXStatusOK);
    ASSERT_EQ(read->groups().size(), 2);
    KVFindSimilarResultsGroup* first = read->groups().first();
    EXPECT_EQ(first->ids, (QStringList{"x", "x", "y"}));
    EXPECT_EQ(first->idSet.size(), 2);
    EXPECT_TRUE(first->checked.value("x"));
    EXPECT_EQ(first->score.value("x"), 7);
    EXPECT_EQ(first->score.value("y"), 0);
    EXPECT_TRUE(read->groups().at(1)->ids.isEmpty());
    EXPECT_EQ(read->groups().at(1)->name, QStringLiteral("empty"));

    HXRef<KVFindSimilarResults> none = HXRef<KVFindSimilarResults>::make();
    none->fromJson(QJsonObject());
    EXPECT_TRUE(none->groups().isEmpty());
}

// Ids go in natural path order, groups by the date of their first photo; ties break by path
// and id, and groups whose first id has no record (or that are empty) go last without a crash.
TEST(KVFindSimilarResults, SortGroupsIsTotalAndSafe)
{
    HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
    // Natural order ignores case and compares numbers by value, so img_9 comes before IMG_10 in
    // spite of the order of insertion.
    addPhoto(set.get(), "p10", "/f/IMG_10.jpg", 50);
    addPhoto(set.get(), "p9", "/f/img_9.jpg", 50);
    addPhoto(set.get(), "q1", "/f/A_1.jpg", 10);
    addPhoto(set.get(), "q2", "/f/A_2.jpg", 10);
    addPhoto(set.get(), "same1", "/f/same.jpg", 5);
    addPhoto(set.get(), "r1", "/f/B_1.jpg", 50);
    addPhoto(set.get(), "r2", "/f/B_2.jpg", 50);

    // Photos are sorted within a group first, and that decides its first id. same1 has the
    // earliest date, 5, but ghost2 has no record and moves ahead of it, so the whole group goes to
    // the end.
    HXRef<KVFindSimilarResults> result =
        makeResult({{"ghost", "p10"}, {"p10", "p9"}, {"r2", "r1"}, {"q2", "q1"}, {}, {"same1", "ghost2"}});
    EXPECT_TRUE(result->sortGroups(set.get()));
    const std::vector<QStringList> expected = {
        {"q1", "q2"},
        {"r1", "r2"},          // date 50: B_1 before img_9
        {"p9", "p10"},
        // First ids without a record go last, by id; an unknown id's empty path sorts first.
        {},
        {"ghost", "p10"},
        {"ghost2", "same1"},
    };
    EXPECT_EQ(idsOf(result.get()), expected);
    // A null photo set is accepted, and the call still reports success.
    EXPECT_TRUE(result->sortGroups(nullptr));
}

TEST(KVFindSimilarParams, CopyAndPhotoInfo)
{
    KVFindSimilarParams params;
    EXPECT_EQ(params.dimensionMode, 2);
    EXPECT_EQ(params.orbFeatures, 16);
    EXPECT_EQ(params.timeScale, 1);
    KVPhotoInfo* photo = nullptr;
    HXLogCapture log;
    // Without a photo set the lookup is refused as bad input, which differs from an id that a set
    // does not contain.
    EXPECT_EQ(params.photoInfo(QStringLiteral("a"), &photo), kHXStatusBadInput);

    HXRef<KVPhotosResult> set = HXRef<KVPhotosResult>::make();
    addPhoto(set.get(), "a", "/f/a.jpg", 1);
    params.photos = set;
    KVFindSimilarParams copy = params;
    // Self-assignment must neither drop nor add a reference; the count below would show either.
    copy = copy;
    // The three references are set itself, params.photos and copy.photos.
    EXPECT_EQ(set->refCount(), 3);
    EXPECT_EQ(copy.photoInfo(QStringLiteral("a"), &photo), kHXStatusOK);
    EXPECT_EQ(photo->uuid(), QStringLiteral("a"));
    EXPECT_EQ(copy.photoInfo(QStringLiteral("b"), &photo), kHXStatusNotFound);
    // The pointer still held photo a from the successful lookup, so a failed one has to reset it
    // to null.
    EXPECT_EQ(photo, nullptr);
    EXPECT_EQ(log.countStatus(kHXStatusNotFound), 1);
}
