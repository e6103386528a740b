/*
 * Checks the flag bits and creation dates that KVToolsForFilter gives for the settings stored with
 * a photo. SetUp starts the shared HXNDService in a fresh temporary folder and gets the tools
 * object from its factory; photoWith() stores settings under a new path, which the tests then
 * query through that object. The service is one per process, so it has to run before a query and
 * is shut down after each test. The mapping from summary to flags is also tested alone, without
 * the service.
 */
#include "Common/App/Support/KVToolsForFilter.h"
#include "Common/App/Support/KVToolsForFilterFactory.h"
#include "Common/App/Support/KVHostConfig.h"

#include "Support/KVTestSupport.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXQtCore/Presets/HXNDServiceParams.h"
#include "HXQtCore/Documents/QDStackSettings.h"

#include <gtest/gtest.h>

namespace {

class KVToolsForFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gKVHostConfig.completeForProduct(kHXProductKavora);
        mRoot = HXQtPath(KVTest::makeTempDir());
        auto params = HXRef<HXNDServiceParams>::adopt(
            new HXNDServiceParams(false, mRoot.child("ND"), mRoot.child("U"), mRoot.child("F"), nullptr, QString()));
        ASSERT_EQ(HXNDService::instance()->initialize(params.get()), kHXStatusOK);
        auto factory = HXRef<KVToolsForFilterFactory>::make();
        mTools = HXRef<IHXExploreToolsForFilter>::adopt(factory->createToolsForFilter(nullptr, false));
    }
    // The last test has already stopped the service itself, so a second shutdown has to be
    // harmless.
    void TearDown() override { HXNDService::instance()->shutdown(); }

    // The counter goes up before use, giving p1.jpg, p2.jpg and so on, so no two calls share
    // settings. The helper writes no image itself. Settings are stored under the plug-in ID, which
    // is why completeForProduct() comes first in SetUp.
    QString photoWith(const QByteArray& inSettings)
    {
        const QString path = mRoot.child(QStringLiteral("p%1.jpg").arg(++mCount)).path();
        EXPECT_EQ(HXNDService::instance()->setSettingForPhoto(path, inSettings, gKVHostConfig.pluginID()), kHXStatusOK);
        return path;
    }

    HXQtPath mRoot;
    HXRef<IHXExploreToolsForFilter> mTools;
    int mCount = 0;
};

} // namespace

// The two arrays pair up by index: facts[2], the crop, must give bits[2], 0x80. A new fact needs
// an entry in both, at the same place.
TEST(KVToolsForFilterFlagsTest, EachFactSetsItsOwnBit)
{
    bool QDStackSettings::*const facts[8] = {
        &QDStackSettings::mHasToneAdjustments, &QDStackSettings::mHasColorAdjustments, &QDStackSettings::mHasCrop,
        &QDStackSettings::mHasLocalAdjustments, &QDStackSettings::mHasBlackAndWhite, &QDStackSettings::mHasDetail,
        &QDStackSettings::mHasEffects, &QDStackSettings::mHasLensCorrections};
    const int bits[8] = {0x08, 0x10, 0x80, 0x100, 0x800, 0x20, 0x40, 0x200};
    QDStackSettings all;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        QDStackSettings one;
        one.*facts[i] = true;
        all.*facts[i] = true;
        EXPECT_EQ(KVToolsForFilter::flagsForSummary(one), bits[i]);
    }
    EXPECT_EQ(KVToolsForFilter::flagsForSummary(QDStackSettings()), 0);
    const int every = KVToolsForFilter::flagsForSummary(all);
    EXPECT_EQ(every, 0x08 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x800);
    // All eight facts together give 0xBF8; these four bits stay clear whatever the summary holds.
    EXPECT_EQ(every & (0x01 | 0x02 | 0x04 | 0x400), 0);
}

// Settings that report nothing give 0, while a photo without settings gives kFlagsNoSettings.
// Unreadable settings fail the flags query but still have a date, because the date does not depend
// on parsing them.
TEST_F(KVToolsForFilterTest, FlagsAndDatesForEachSituation)
{
    struct Case {
        const char* what;
        QString path;
        int status;
        int flags;
        bool dated;
    };
    const Case cases[] = {
        {"no settings", mRoot.child("none.jpg").path(), kHXStatusOK, KVToolsForFilter::kFlagsNoSettings, false},
        {"settings reporting nothing", photoWith(R"({"Exposure2012": 0})"), kHXStatusOK, 0, true},
        {"tone and crop", photoWith(R"({"Exposure2012": 0.3, "crop": {"left": 0.1}})"), kHXStatusOK, 0x08 | 0x80, true},
        {"masks and black and white", photoWith(R"({"masks": [1], "ConvertToGrayscale": true})"), kHXStatusOK,
         0x100 | 0x800, true},
        {"unreadable settings", photoWith("not json"), kHXStatusBadInput, KVToolsForFilter::kFlagsNoSettings, true},
        {"empty path", QString(), kHXStatusBadInput, KVToolsForFilter::kFlagsNoSettings, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value that the cases expecting 0 would expose if the call left its output
        // unwritten.
        int flags = -1;
        EXPECT_EQ(mTools->getSettingsFlags(c.path, flags), c.status);
        EXPECT_EQ(flags, c.flags);
        QDateTime created;
        mTools->getSettingsCreated(c.path, created);
        EXPECT_EQ(created.isValid(), c.dated && !c.path.isEmpty());
    }
}

TEST_F(KVToolsForFilterTest, StoppedServiceAnswersNotRunningWithoutLoggingOrLeaking)
{
    // Failures release the service reference too: the count is back where it was.
    const int before = HXNDService::instance()->refCount();
    int flags = -1;
    EXPECT_EQ(mTools->getSettingsFlags(QString(), flags), kHXStatusBadInput);
    QDateTime created;
    EXPECT_EQ(mTools->getSettingsCreated(QString(), created), kHXStatusBadInput);
    EXPECT_EQ(HXNDService::instance()->refCount(), before);

    HXNDService::instance()->shutdown();
    HXLogCapture capture;
    EXPECT_EQ(mTools->getSettingsFlags(mRoot.child("x.jpg").path(), flags), kHXStatusServiceNotRunning);
    // The stopped service still writes the output, replacing what the query with the empty path
    // left there.
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(mTools->getSettingsCreated(mRoot.child("x.jpg").path(), created), kHXStatusServiceNotRunning);
    EXPECT_FALSE(created.isValid());
    EXPECT_EQ(capture.countStatus(kHXStatusServiceNotRunning), 0);
}
