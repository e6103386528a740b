// The ML auto tone computation against the stand-in host: default white balance, as-shot
// values, the export of renditions and the results in the records.

#include "Common/App/Develop/AutoDevelop/KVComputeLAI.h"
#include "Common/App/Develop/KVDevelopHostFixture.h"

#include "HXCore/HXLog.h"

#include <QPainter>

using namespace KVDevelopTest;
using KVLinkTest::onWorker;

namespace {

// The photo one stop darker: its linear light halved.
QImage oneStopDarker(const QImage& inImage)
{
    // RGB32 keeps one 32-bit QRgb per pixel, which the cast of each scan line below relies on. The
    // conversion also gives this function its own image, so the caller's picture stays as it was.
    QImage image = inImage.convertToFormat(QImage::Format_RGB32);
    auto darker = [](int inValue) {
        const double v = inValue / 255.0;
        // The halving has to happen in linear light, so the sRGB curve is undone first and put
        // back after. White, 255, decodes to 1.0, is halved to 0.5, encodes to about 0.7354 and
        // comes out as 188, whereas halving the stored byte would give about 128 and darken far
        // more than one stop.
        const double linear = (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4)) * 0.5;
        const double encoded = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
        return int(std::lround(encoded * 255.0));
    };
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(darker(qRed(line[x])), darker(qGreen(line[x])), darker(qBlue(line[x])));
    }
    return image;
}

// Adds nothing to the fixture and only names the suite. The test without a fixture at the end uses
// the suite name KVComputeLAI, because googletest does not allow TEST and TEST_F in one suite.
class KVComputeLAITest : public DevelopHostFixture {};

} // namespace

TEST_F(KVComputeLAITest, ComputesRecordsFromRenditionsOfTheHost)
{
    const QImage fruits = KVTest::testImage("fruits.jpg");
    if (fruits.isNull())
        GTEST_SKIP() << "test images absent from " << KVTest::imagesDir().toStdString();
    ASSERT_TRUE(addPhoto("fruits.jpg"));
    // The same picture at half the light gives a known relation between the two results. The check
    // further down asks for a difference above 0.7 and not the full 1.0 of a stop, which leaves
    // room for an estimate that is not exact.
    ASSERT_TRUE(addImage(oneStopDarker(fruits), "fruits-dark.png"));
    connectWithPresets();
    HXRef<KVDevelopPhoto> bright = recordFor("fruits.jpg");
    HXRef<KVDevelopPhoto> dark = recordFor("fruits-dark.png");
    dark->defaults_set = true;   // as-shot values known already: not taken again
    dark->default_temperature = 4321;
    // Counted after connecting, so that commandNames(before) leaves out the traffic of the
    // connection and of the preset loading.
    const int before = lineCount();

    KVComputeLAI compute(mLink.get());
    ASSERT_EQ(onWorker([&] { return compute.compute({bright.get(), dark.get()}); }), kHXStatusOK);

    const QStringList ids = {bright->photo_id, dark->photo_id};
    const QList<QJsonObject> defaultWB = commands("apply_default_wb");
    ASSERT_EQ(defaultWB.size(), 1);
    EXPECT_EQ(defaultWB[0].value("preset_uuid").toString(), fakelr::FakeLightroom::presetUuid("DefaultWB"));
    // Both photos are listed, in the order given, although the dark one has its as-shot values
    // already. defaults_set keeps those values from being overwritten; it does not take the photo
    // out of the request.
    EXPECT_EQ(defaultWB[0].value("which_photos_desc").toObject(), listedPhotos(ids));
    ASSERT_EQ(commands("get_photos_info").size(), 1);
    EXPECT_EQ(commands("get_photos_info")[0].value("which_photos_desc").toObject(), listedPhotos(ids));
    const QList<QJsonObject> exports = commands("export_photos");
    ASSERT_EQ(exports.size(), 1);
    const QJsonObject settings = exports[0].value("export_settings").toObject();
    EXPECT_EQ(settings.value("max_size").toInt(), 1024);
    EXPECT_TRUE(settings.value("resize_long_edge").toBool());
    EXPECT_EQ(settings.value("format").toString(), "JPEG");
    // The order matters: the default white balance goes on first, so the info read next and the
    // renditions exported last both come after it.
    EXPECT_EQ(commandNames(before), (QStringList{"apply_default_wb", "get_photos_info", "export_photos"}));

    for (const KVDevelopPhoto* record : {bright.get(), dark.get()}) {
        EXPECT_TRUE(record->lai_computed);
        EXPECT_EQ(record->auto_develop_model_version, 1);
        EXPECT_TRUE(record->defaults_set);
        // Not raw: the model's white balance is not taken.
        EXPECT_EQ(record->temperature, 0.0);
        EXPECT_EQ(record->tint, 0.0);
    }
    EXPECT_EQ(bright->default_temperature, 0.0);   // what the host reports for a JPEG
    EXPECT_EQ(dark->default_temperature, 4321.0);
    // The darker photo asks for clearly more exposure.
    EXPECT_GT(dark->exposure, bright->exposure + 0.7);
    EXPECT_EQ(compute.records().size(), 2);
    EXPECT_EQ(bright->refCount(), 2);   // the computation's own reference
}

TEST_F(KVComputeLAITest, EmptyListAndClearedDefaultStepSendLess)
{
    ASSERT_TRUE(addImage(QImage(64, 48, QImage::Format_RGB32), "grey.png"));
    connectWithPresets();
    const int start = lineCount();
    KVComputeLAI idle(mLink.get());
    EXPECT_EQ(onWorker([&] { return idle.compute({}); }), kHXStatusOK);
    EXPECT_EQ(lineCount(), start);

    HXRef<KVDevelopPhoto> record = recordFor("grey.png");
    KVComputeLAI compute(mLink.get());
    compute.setApplyDefaultWhiteBalance(false);
    // Pixels are loaded once per object and each record is registered once.
    ASSERT_EQ(onWorker([&] { return compute.loadPixels({record.get()}); }), kHXStatusOK);
    ASSERT_EQ(onWorker([&] { return compute.loadPixels({record.get()}); }), kHXStatusOK);
    ASSERT_EQ(onWorker([&] { return compute.compute({record.get()}); }), kHXStatusOK);
    // Counted from before the idle computation, so this one export covers the empty list, both
    // loads and the computation. With the default step off, the as-shot values are not asked for
    // either.
    EXPECT_EQ(commandNames(start), QStringList{"export_photos"});
    // One reference is held here and one by the computation, although the same record was handed
    // to it three times.
    EXPECT_EQ(record->refCount(), 2);
    EXPECT_TRUE(record->lai_computed);
}

TEST_F(KVComputeLAITest, FailureOfTheHostLeavesRecordsAlone)
{
    ASSERT_TRUE(addImage(QImage(64, 48, QImage::Format_RGB32), "grey.png"));
    connectWithPresets();
    // This has to follow connectWithPresets(), which loads the presets; removed earlier, the entry
    // would be loaded again.
    KVLightRoomPresetMgr::shared().presets().remove("DefaultWB");   // the host refuses an empty uuid
    HXRef<KVDevelopPhoto> record = recordFor("grey.png");
    HXLogCapture log;
    KVComputeLAI compute(mLink.get());
    EXPECT_EQ(onWorker([&] { return compute.compute({record.get()}); }), kHXStatusBadInput);
    EXPECT_FALSE(record->lai_computed);
    // The first command already fails, so the computation stops there: no as-shot values are taken
    // and, as the next check shows, no export is sent.
    EXPECT_FALSE(record->defaults_set);
    EXPECT_TRUE(commands("export_photos").isEmpty());
    EXPECT_GE(log.countStatus(kHXStatusBadInput), 2);   // the link's entry and the computation's
}

TEST_F(KVComputeLAITest, ModelVersionAndAvailableModels)
{
    // A version of -1 means not known yet, which makes initializeModelVersion() look one up. With
    // just the built-in model there, it finds 1.
    gAutoDevelopModelVersion = -1;
    ASSERT_EQ(KVComputeLAI::initializeModelVersion(), kHXStatusOK);
    EXPECT_EQ(gAutoDevelopModelVersion.load(), 1);

    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    ASSERT_EQ(service->registerManifest(HXCoreMLManifest(CFSTR("TestAutoDevelop.3"), kHXCoreMLProblemAutoDevelop, 3,
                                                         CFSTR("Test Model"))),
              kHXStatusOK);
    // A known version is kept; an unknown one is asked for.
    ASSERT_EQ(KVComputeLAI::initializeModelVersion(), kHXStatusOK);
    EXPECT_EQ(gAutoDevelopModelVersion.load(), 1);
    gAutoDevelopModelVersion = -1;
    ASSERT_EQ(KVComputeLAI::initializeModelVersion(), kHXStatusOK);
    EXPECT_EQ(gAutoDevelopModelVersion.load(), 3);

    QList<QPair<QString, int>> models;
    ASSERT_EQ(KVComputeLAI::availableModels(models), kHXStatusOK);
    EXPECT_EQ(models, (QList<QPair<QString, int>>{{"Histogram Statistics", 1}, {"Test Model", 3}}));

    service->shutdown();
    // The list still holds the two models of the call above, so finding it empty afterwards shows
    // that a failing call clears it and leaves no stale entries.
    EXPECT_EQ(KVComputeLAI::availableModels(models), kHXStatusServiceNotRunning);
    EXPECT_TRUE(models.isEmpty());
}

TEST(KVComputeLAI, WithoutLinkRefusesInsteadOfCrashing)
{
    HXRef<KVDevelopPhoto> record = HXRef<KVDevelopPhoto>::make();
    record->photo_id = "p";
    KVComputeLAI compute(nullptr);
    // Without the fixture there is neither a host nor a started service here. The missing link has
    // to be reported as a status before the record is touched.
    EXPECT_EQ(compute.compute({record.get()}), kHXStatusServiceNotRunning);
    EXPECT_FALSE(record->lai_computed);
}
