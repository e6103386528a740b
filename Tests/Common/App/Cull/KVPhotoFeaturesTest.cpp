// A photo's features through the database's writer and reader, and stored dictionaries that
// another writer may have left.

#include "Common/App/Cull/KVCullUtils.h"
#include "Common/App/Cull/KVPhotoFeatures.h"
#include "Common/App/Support/KVDatabase.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXPropertyList.h"
#include "HXCore/HXStatus.h"

#include "Support/KVTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Round-trips photo feature records through a database file, then feeds the reader dictionaries
// built by hand. Each test opens its own database in a temporary directory. Records go in either
// through the typed writer or as a raw dictionary under the same key, and come back mostly through
// the typed reader. That reader's result pairs a status with a found flag, so callers must look at
// both.
class KVPhotoFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDatabase = HXRef<KVDatabase>::make();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // database that did not open.
        ASSERT_EQ(mDatabase->openDatabase(HXQtPath(KVTest::makeTempDir() + QStringLiteral("/Kavora.db"))), kHXStatusOK);
    }

    // Bypasses writePhotoFeatures, so a test can leave out keys or combine values freely.
    void store(const QString& inId, const QVariantMap& inDictionary)
    {
        ASSERT_EQ(mDatabase->writePropertyList(KVDatabase::photoFeaturesKey(inId), inDictionary), kHXStatusOK);
    }

    HXRef<KVDatabase> mDatabase;
};

} // namespace

TEST_F(KVPhotoFeaturesTest, WrittenFeaturesReadBack)
{
    KVPhotoFeatures written;
    written.blurryChecked = true;
    written.blurry = false;
    written.facesChecked = true;
    HXCoreMLFace face;
    face.box = QRectF(100, 50, 300, 310);
    face.score = 1.5f;
    face.eyesOpen = false;
    face.eyeAspectRatio = 0.08f;
    // The second face keeps its defaults, which shows that list order and default values survive
    // storage.
    written.faces = {face, HXCoreMLFace()};
    written.blurMeasure = KVCullUtils::kBlurMeasure;
    ASSERT_EQ(mDatabase->writePhotoFeatures(QStringLiteral("p1"), written), kHXStatusOK);

    KVPhotoFeatures read;
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(mDatabase->readPhotoFeatures(QStringLiteral("p1"), read), (KVDatabase::LookupResult{0, true}));
    EXPECT_TRUE(read.blurryChecked);
    EXPECT_FALSE(read.blurry);
    EXPECT_EQ(read.blurMeasure, KVCullUtils::kBlurMeasure);
    EXPECT_TRUE(read.facesChecked);
    ASSERT_EQ(read.faces.size(), 2u);
    EXPECT_EQ(read.faces[0], face);
    EXPECT_TRUE(read.faces[1].eyesOpen);

    // Faces not checked: no "faces" key, and an empty list back whatever the record held.
    written.facesChecked = false;
    // The record still holds two faces here, so the flag alone decides whether the key is written.
    ASSERT_EQ(mDatabase->writePhotoFeatures(QStringLiteral("p2"), written), kHXStatusOK);
    QVariant stored;
    // Reads the raw dictionary, since the typed reader could not tell a missing key from an empty
    // list.
    ASSERT_EQ(mDatabase->readPropertyList(KVDatabase::photoFeaturesKey(QStringLiteral("p2")), stored),
              (KVDatabase::LookupResult{0, true}));
    EXPECT_FALSE(stored.toMap().contains("faces"));
    EXPECT_EQ(stored.toMap().value("version").toInt(), 1);
    // read still carries the two faces of p1, so the empty list below proves the reader clears old
    // ones.
    EXPECT_EQ(mDatabase->readPhotoFeatures(QStringLiteral("p2"), read), (KVDatabase::LookupResult{0, true}));
    EXPECT_FALSE(read.facesChecked);
    EXPECT_TRUE(read.faces.empty());

    // An unknown id is no error: status 0 with found false.
    EXPECT_EQ(mDatabase->readPhotoFeatures(QStringLiteral("never"), read), (KVDatabase::LookupResult{0, false}));
}

TEST_F(KVPhotoFeaturesTest, StoredDictionariesOfOtherShapes)
{
    // Must exist before the failing reads, whose logged statuses are counted at the end.
    HXLogCapture capture;
    KVPhotoFeatures read;
    // Blurry without the measure having run: measured again later.
    store("half", {{"version", 1}, {"blurry_checked", false}, {"blurry", true}, {"faces_checked", false}});
    EXPECT_EQ(mDatabase->readPhotoFeatures("half", read), (KVDatabase::LookupResult{0, true}));
    EXPECT_TRUE(read.blurry);
    EXPECT_FALSE(read.blurryChecked);

    // A verdict stored before the blur measure was recorded: the first measure's, faces intact.
    const QVariantMap face{{"box_x", 1.0}, {"box_y", 2.0}, {"box_width", 3.0}, {"box_height", 4.0}, {"eyes_open", false}};
    store("older", {{"version", 1}, {"blurry_checked", true}, {"blurry", true}, {"faces_checked", true},
                    {"faces", QVariantList{face}}});
    EXPECT_EQ(mDatabase->readPhotoFeatures("older", read), (KVDatabase::LookupResult{0, true}));
    EXPECT_TRUE(read.blurryChecked);
    EXPECT_EQ(read.blurMeasure, KVPhotoFeatures::kFirstBlurMeasure);
    ASSERT_EQ(read.faces.size(), 1u);
    EXPECT_FALSE(read.faces[0].eyesOpen);

    // With faces_checked true the list is required; "half" above passes without one because its
    // flag is false.
    store("nofaces", {{"version", 1}, {"blurry_checked", true}, {"blurry", true}, {"faces_checked", true}});
    EXPECT_EQ(mDatabase->readPhotoFeatures("nofaces", read), (KVDatabase::LookupResult{kHXStatusBadInput, false}));
    EXPECT_TRUE(read.blurry);   // what was read before the failure stays

    const QVariantMap good{{"box_x", 1.0}, {"box_y", 2.0}, {"box_width", 3.0}, {"box_height", 4.0}};
    store("badface", {{"version", 1}, {"blurry_checked", true}, {"blurry", false}, {"faces_checked", true},
                      {"faces", QVariantList{good, QVariantMap{{"box_x", 1}}}}});
    EXPECT_EQ(mDatabase->readPhotoFeatures("badface", read), (KVDatabase::LookupResult{kHXStatusBadInput, false}));
    // Two faces were listed; the second lacks three box values, so only the first is kept. That
    // one has no eyes_open, which is therefore optional.
    EXPECT_EQ(read.faces.size(), 1u);

    // Raw bytes skip the property list encoding, so the failure comes from parsing rather than
    // from a missing key.
    ASSERT_EQ(mDatabase->writeBytes(KVDatabase::photoFeaturesKey("junk").toUtf8(), "not a property list"), kHXStatusOK);
    EXPECT_EQ(mDatabase->readPhotoFeatures("junk", read), (KVDatabase::LookupResult{kHXStatusBadInput, false}));
    // One for each of "nofaces", "badface" and "junk"; the lower bound allows a failure to be
    // logged more than once.
    EXPECT_GE(capture.countStatus(kHXStatusBadInput), 3);
}
