// The stored form of a folder analysis: a round trip keeps the folder's order, the groups, the
// sets and the values; the selects; copies share the photo set.

#include "Common/App/Cull/KVCullAnalysis.h"

#include "HXCore/HXStatus.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Builds a folder's photo set in the order of inIds. Every photo gets the same size and a rating
// of 3, so a test can tell an original record from one it has altered.
HXRef<KVPhotosResult> photoSet(const QStringList& inIds)
{
    auto photos = HXRef<KVPhotosResult>::make();
    for (const QString& id : inIds) {
        auto photo = HXRef<KVPhotoInfo>::make();
        photo->setUuid(id);
        photo->path = HXQtPath(QStringLiteral("/catalog/%1.jpg").arg(id));
        photo->dimensions = QSize(600, 400);
        photo->rating = 3;
        photos->add(photo.get());
    }
    return photos;
}

// Turns each id list into one group, named by a count from 1: the group at index 1 is "Group 2".
// Ids are neither checked against a photo set nor against the other groups, so a photo may sit in
// two groups at once.
HXRef<KVFindSimilarResults> groups(const QList<QStringList>& inGroups)
{
    auto results = HXRef<KVFindSimilarResults>::make();
    int n = 0;
    for (const QStringList& ids : inGroups) {
        auto group = HXRef<KVFindSimilarResultsGroup>::make();
        group->name = QStringLiteral("Group %1").arg(++n);
        for (const QString& id : ids)
            group->addPhoto(id);
        results->addGroup(group.get());
    }
    return results;
}

// The groups go in through setResults() rather than by assigning mResults: the tests afterwards
// rely on the group list and mDupesCount without setting either.
KVCullAnalysis analysis(const QStringList& inIds, const QList<QStringList>& inGroups)
{
    KVCullAnalysis record;
    record.mPhotos = photoSet(inIds);
    record.setResults(groups(inGroups));
    return record;
}

} // namespace

TEST(KVCullAnalysis, JsonRoundTripKeepsOrderGroupsSetsAndValues)
{
    // Ids whose order is neither sorted nor hash order: the folder's order must survive.
    KVCullAnalysis written =
        analysis({"zeta", "alpha", "mu", "beta", "omega", "nu"}, {{"mu", "alpha"}, {"omega", "zeta"}});
    written.mVisualSimilarity = 3;
    written.mTimeBetweenPhotos = 120;
    written.mAnalyzePath = HXQtPath(QStringLiteral("/Photos/2023 Trip"));
    // The last valid index for two groups. An index beyond the groups would read back as 0 and
    // break the comparison below.
    written.mGroupIndex = 1;
    written.mRecurse = true;
    written.mBlurryPhotos = {"beta", "mu"};
    written.mEyesClosed = {"alpha"};
    written.mUnreadablePhotos = {"nu"};
    // An absent grades_written reads as true, so only false shows that the value was really
    // stored; mRecurse is set to true for the opposite reason.
    written.mGradesWritten = false;
    QJsonDocument json;
    ASSERT_EQ(written.toJson(json), kHXStatusOK);
    const QJsonObject root = json.object();
    EXPECT_EQ(root.value("analyze_path").toString(), QStringLiteral("/Photos/2023 Trip"));
    // The ids sit in a std::set, so they are written sorted, whatever their place in the folder.
    EXPECT_EQ(root.value("blurry_photos").toArray(), QJsonArray({"beta", "mu"}));
    EXPECT_EQ(root.value("find_similar_results").toObject().value("group").toArray().size(), 2);

    KVCullAnalysis read;
    ASSERT_EQ(read.fromJson(json), kHXStatusOK);
    EXPECT_EQ(read.mPhotos->ids(), written.mPhotos->ids());
    EXPECT_EQ(read.mPhotos->photoInfo("mu")->rating, 3);
    EXPECT_EQ(read.mVisualSimilarity, 3);
    EXPECT_EQ(read.mTimeBetweenPhotos, 120);
    EXPECT_EQ(read.mAnalyzePath, written.mAnalyzePath);
    EXPECT_EQ(read.mGroupIndex, 1);
    EXPECT_TRUE(read.mRecurse);
    // Two groups of two photos each: 2 + 2 = 4.
    EXPECT_EQ(read.mDupesCount, 4);
    // Stops the test here on a wrong count, since the next lines index into the list.
    ASSERT_EQ(read.mGroups.size(), 2);
    EXPECT_EQ(read.mGroups[0]->ids, QStringList({"mu", "alpha"}));
    EXPECT_EQ(read.mGroups[1]->name, QStringLiteral("Group 2"));
    EXPECT_EQ(read.mBlurryPhotos, written.mBlurryPhotos);
    EXPECT_EQ(read.mEyesClosed, written.mEyesClosed);
    EXPECT_EQ(read.mUnreadablePhotos, written.mUnreadablePhotos);
    EXPECT_FALSE(read.mGradesWritten);
    EXPECT_TRUE(read.selects().empty());   // beta is blurry, nu unreadable, the rest grouped

    // Written again, the record gives the same document.
    QJsonDocument again;
    ASSERT_EQ(read.toJson(again), kHXStatusOK);
    EXPECT_EQ(again, json);
}

TEST(KVCullAnalysis, MissingOrRepeatedMembersAndAnEmptyPath)
{
    KVCullAnalysis written = analysis({"a", "b"}, {});
    QJsonDocument json;
    ASSERT_EQ(written.toJson(json), kHXStatusOK);
    EXPECT_FALSE(json.object().contains("analyze_path"));

    // A copy of the document's object: the edits below leave json as it was written.
    QJsonObject root = json.object();
    root.remove("blurry_photos");
    root.remove("grades_written");
    root.insert("group_index", 3);   // there are no groups
    // The second "b" collapses in the set and the number 7 is dropped, which leaves {"a", "b"}.
    root.insert("eyes_closed", QJsonArray({"b", "a", "b", 7}));
    QJsonArray photos = root.value("photos_result").toArray();
    QJsonObject repeated = photos.at(0).toObject();
    repeated.insert("rating", 5);
    photos.append(repeated);   // "a" again: the first record stays
    // value() returned a copy of the array, so the longer one has to be put back under its key.
    root.insert("photos_result", photos);
    KVCullAnalysis read;
    ASSERT_EQ(read.fromJson(QJsonDocument(root)), kHXStatusOK);
    EXPECT_TRUE(read.mAnalyzePath.isEmpty());
    EXPECT_TRUE(read.mBlurryPhotos.empty());
    EXPECT_TRUE(read.mGradesWritten);
    // The stored 3 lies outside the empty group list and falls back to 0.
    EXPECT_EQ(read.mGroupIndex, 0);
    EXPECT_EQ(read.mEyesClosed, (std::set<QString>{"a", "b"}));
    EXPECT_EQ(read.mPhotos->ids(), QStringList({"a", "b"}));
    EXPECT_EQ(read.mPhotos->photoInfo("a")->rating, 3);
    EXPECT_EQ(read.mDupesCount, 0);

    // Nothing at all reads as an empty record; a record without references cannot be written.
    KVCullAnalysis empty;
    ASSERT_EQ(empty.fromJson(QJsonDocument(QJsonObject())), kHXStatusOK);
    EXPECT_EQ(empty.mPhotos->count(), 0);
    EXPECT_FALSE(empty.mRecurse);
    KVCullAnalysis unset;
    EXPECT_EQ(unset.toJson(json), kHXStatusBadInput);
}

// A select is a photo that is in no group, not blurry and without closed eyes. The folder order d,
// b, a, c is deliberately unsorted, so a sorted result would fail the first row.
TEST(KVCullAnalysis, SelectsInFolderOrder)
{
    struct Row {
        const char* name;
        QList<QStringList> groups;
        std::set<QString> blurry;
        std::set<QString> eyesClosed;
        std::vector<QString> selects;
    };
    // Third row: a and c are grouped and b carries both marks, so only d is left. Fourth row: the
    // two groups cover a, b and c, and d has closed eyes, so nothing is left.
    const Row table[] = {
        {"nothing found", {}, {}, {}, {"d", "b", "a", "c"}},
        {"every photo grouped", {{"d", "b"}, {"a", "c"}}, {}, {}, {}},
        {"blurry and eyes closed counted once", {{"a", "c"}}, {"b"}, {"b"}, {"d"}},
        {"photo in two groups", {{"a", "b"}, {"b", "c"}}, {}, {"d"}, {}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        KVCullAnalysis record = analysis({"d", "b", "a", "c"}, row.groups);
        record.mBlurryPhotos = row.blurry;
        record.mEyesClosed = row.eyesClosed;
        EXPECT_EQ(record.selects(), row.selects);
    }
}

TEST(KVCullAnalysis, CopiesShareThePhotoSetButNotTheGroupList)
{
    KVCullAnalysis original = analysis({"a", "b"}, {{"a", "b"}});
    original.mBlurryPhotos = {"a"};
    original.mGradesWritten = false;
    const KVCullAnalysis copy(original);
    EXPECT_EQ(copy.mPhotos.get(), original.mPhotos.get());
    EXPECT_EQ(copy.mResults.get(), original.mResults.get());
    // The copy shares the results object yet starts with an empty group list, so code given a copy
    // can't index mGroups, although mDupesCount still says 2.
    EXPECT_TRUE(copy.mGroups.isEmpty());
    EXPECT_EQ(copy.mDupesCount, 2);
    EXPECT_EQ(copy.mBlurryPhotos, original.mBlurryPhotos);
    EXPECT_FALSE(copy.mGradesWritten);
    // Changed through the original after the copy was made, and visible in the copy: copying gives
    // no isolation from later edits to a photo.
    original.mPhotos->photoInfo("b")->color_label = QStringLiteral("red");
    EXPECT_EQ(copy.mPhotos->photoInfo("b")->color_label, QStringLiteral("red"));
}
