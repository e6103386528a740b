// The ML crop and level computation against the stand-in host: a tilted photograph is
// levelled, one without lines is not, each crop has its record's ratio, and records without
// pixels or a failed step leave what they should.

#include "Common/App/Develop/AutoDevelop/KVComputeCrop.h"
#include "Common/App/Develop/KVDevelopHostFixture.h"

#include "HXCore/HXLog.h"
#include "Support/KVImageTestSupport.h"

#include <cmath>

using namespace KVDevelopTest;
using KVLinkTest::onWorker;

namespace {

constexpr double kPi = 3.14159265358979323846;


// The crop's width : height in pixels of the record's turned frame.
double cropRatio(const KVDevelopPhoto& inRecord)
{
    const double r = inRecord.auto_level_angle * kPi / 180.0;
    const double w = inRecord.dimensions.width(), h = inRecord.dimensions.height();
    const double boxWidth = w * std::abs(std::cos(r)) + h * std::abs(std::sin(r));
    const double boxHeight = w * std::abs(std::sin(r)) + h * std::abs(std::cos(r));
    return inRecord.auto_crop_ri.width * boxWidth / (inRecord.auto_crop_ri.height * boxHeight);
}

class KVComputeCropTest : public DevelopHostFixture {};

} // namespace

TEST_F(KVComputeCropTest, LevelsAndCropsPhotographsOfTheHost)
{
    const QImage building = KVTest::testImage("building.jpg");
    if (building.isNull() || !addPhoto("fruits.jpg"))
        GTEST_SKIP() << "test images absent from " << KVTest::imagesDir().toStdString();
    ASSERT_TRUE(addImage(KVTest::turnedCentre(building, 0.0f), "level.png"));
    ASSERT_TRUE(addImage(KVTest::turnedCentre(building, 3.0f), "tilted.png"));
    connectWithPresets();
    HXRef<KVDevelopPhoto> level = recordFor("level.png");
    HXRef<KVDevelopPhoto> tilted = recordFor("tilted.png");
    HXRef<KVDevelopPhoto> fruits = recordFor("fruits.jpg");
    HXRef<KVDevelopPhoto> missing = HXRef<KVDevelopPhoto>::make();
    missing->photo_id = "NOT-IN-CATALOG";
    missing->auto_level_angle = 7.0f;
    level->auto_crop_aspect_ratio = 4;     // 5:7, a 7:5 crop of the landscape photo
    tilted->auto_crop_aspect_ratio = 1;    // 2:3
    fruits->auto_crop_aspect_ratio = 9;    // not in the table: free form
    const int start = lineCount();

    KVComputeCrop compute(mLink.get());
    ASSERT_EQ(onWorker([&] { return compute.compute({level.get(), tilted.get(), fruits.get(), missing.get()}); }),
              kHXStatusOK);

    const QList<QJsonObject> looks = commands("get_looks");
    ASSERT_FALSE(looks.isEmpty());
    EXPECT_EQ(looks.last().value("which_photos_desc").toObject(),
              listedPhotos({level->photo_id, tilted->photo_id, fruits->photo_id, "NOT-IN-CATALOG"}));
    EXPECT_EQ(looks.last().value("keys").toArray(), QJsonArray());
    // The PNG files carry no previews: Lightroom exports them.
    EXPECT_EQ(commandNames(start), (QStringList{"get_looks", "export_photos"}));
    EXPECT_EQ(commands("export_photos").last().value("export_settings").toObject().value("max_size").toInt(), 1024);

    // The tilted copy needs the level photo's angle minus its tilt.
    EXPECT_NEAR(tilted->auto_level_angle, level->auto_level_angle - 3.0f, 0.5f);
    EXPECT_EQ(fruits->auto_level_angle, 0.0f);
    EXPECT_NEAR(cropRatio(*level), 7.0 / 5.0, 1e-3);
    EXPECT_NEAR(cropRatio(*tilted), 3.0 / 2.0, 1e-3);
    EXPECT_EQ(fruits->auto_crop_ri, (HXRectF{0.0f, 0.0f, 1.0f, 1.0f}));
    for (const KVDevelopPhoto* record : {level.get(), tilted.get(), fruits.get()})
        EXPECT_TRUE(record->auto_crop_level_computed);
    // No pixels, no registration: the record keeps its values.
    EXPECT_FALSE(missing->auto_crop_level_computed);
    EXPECT_EQ(missing->auto_level_angle, 7.0f);
    EXPECT_EQ(compute.records().size(), 3);

    // What goes to the host lies in the photo's unit square.
    double left, top, right, bottom, angle;
    tilted->hostCropRect(left, top, right, bottom, angle);
    EXPECT_EQ(angle, -double(tilted->auto_level_angle));
    for (double side : {left, top, right, bottom}) {
        EXPECT_GE(side, 0.0);
        EXPECT_LE(side, 1.0);
    }
}

// Without a crop model the crop step fails: the angles of the level step stay, no record gets a
// crop or the computed flag.
TEST_F(KVComputeCropTest, FailedCropStepKeepsAnglesOnly)
{
    const QImage building = KVTest::testImage("building.jpg");
    if (building.isNull())
        GTEST_SKIP() << "test images absent from " << KVTest::imagesDir().toStdString();
    ASSERT_TRUE(addImage(KVTest::turnedCentre(building, 4.0f), "tilted.png"));
    connectWithPresets();
    ASSERT_EQ(HXCoreMLInferenceService::sharedInstance()->unregisterManifest(CFSTR("HXAutoCropRectangle.1")),
              kHXStatusOK);
    HXRef<KVDevelopPhoto> record = recordFor("tilted.png");
    record->auto_crop_ri = HXRectF{0.1f, 0.1f, 0.2f, 0.2f};
    HXLogCapture log;
    KVComputeCrop compute(mLink.get());
    EXPECT_EQ(onWorker([&] { return compute.compute({record.get()}); }), kHXStatusNotFound);
    EXPECT_NE(record->auto_level_angle, 0.0f);
    EXPECT_EQ(record->auto_crop_ri, (HXRectF{0.1f, 0.1f, 0.2f, 0.2f}));
    EXPECT_FALSE(record->auto_crop_level_computed);
    EXPECT_GE(log.countStatus(kHXStatusNotFound), 2);
}

TEST(KVCropAspectRatios, TableOfTheMenu)
{
    EXPECT_EQ(kCropAspectRatios.size(), 5);
    const HXRational expected[] = {{0, 0}, {2, 3}, {4, 5}, {3, 4}, {5, 7}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(kCropAspectRatios.value(i).width, expected[i].width) << i;
        EXPECT_EQ(kCropAspectRatios.value(i).height, expected[i].height) << i;
    }
}

TEST(KVComputeCrop, WithoutLinkRefusesInsteadOfCrashing)
{
    HXRef<KVDevelopPhoto> record = HXRef<KVDevelopPhoto>::make();
    record->photo_id = "p";
    KVComputeCrop compute(nullptr);
    EXPECT_EQ(compute.compute({record.get()}), kHXStatusServiceNotRunning);
    EXPECT_FALSE(record->auto_crop_level_computed);
}
