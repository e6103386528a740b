/*
 * Tests the second start phase of the service manager, which brings up its services in a fixed
 * chain of steps once there is a main window. The fixture runs phase one, clears the step trace
 * and then runs phase two, so the trace can be compared with the expected list. Steps can be made
 * to fail by name, which shows where the chain stops and what status comes out. Further tests
 * cover the restart notice, the parameters built from the settings and a new index database.
 * Trace, failing steps and services outlive a single manager, so the fixture resets them around
 * each test.
 */
#include "Common/App/Support/KVServiceMgr.h"

#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVSettings.h"

#include "Support/KVStartupTestSupport.h"
#include "Support/KVTestSupport.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Components/HXComponentMgr.h"
#include "HXQtCore/Graphics/HXCoreImageHardwareInfo.h"
#include "HXQtCore/Explore/HXExploreParams.h"
#include "HXQtCore/Explore/HXExploreService.h"
#include "HXQtCore/Presets/HXNDPresetWrapper.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Serves both as the expected trace and as the names by which a step is made to fail, so the order
// and spelling must match the manager's.
const QStringList kPhaseTwo = {"componentManager", "graphics", "machineLearning", "raw", "localServer",
                               "exploreService", "ndService", "modelRegistration"};

class KVServiceMgrServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KVServiceMgr::clearStepTraceForTesting();
    }
    void TearDown() override
    {
        // The manager shuts down first, while the window it was given still exists and before the
        // test switches are put back.
        mMgr.reset();
        for (const QString& step : kPhaseTwo)
            KVServiceMgr::setFailingStepForTesting(step, kHXStatusOK);
        // The flag sits on the shared component manager and would otherwise carry over into the
        // next test.
        HXComponentMgr::sharedInstance()->setRestartRequiredForTesting(false);
    }
    // Returns phase two's status. A test that calls this twice resets mMgr in between, because the
    // assignment below would create the new manager before destroying the old one.
    int runPhaseTwo()
    {
        mMgr = std::make_unique<KVServiceMgr>();
        EXPECT_EQ(mMgr->initialize(), kHXStatusOK);
        // Drops phase one's steps, so the trace holds phase two alone.
        KVServiceMgr::clearStepTraceForTesting();
        return mMgr->initializeWithMainWindow(&mWindow);
    }

    QWidget mWindow;
    std::unique_ptr<KVServiceMgr> mMgr;
    KVTest::StartupEnvironment mStartup;
    // Refers into mStartup and therefore has to be declared after it.
    QVector<HalvexMessageBox::Request>& mBoxes = mStartup.mBoxes;
};

} // namespace

TEST_F(KVServiceMgrServicesTest, PhaseTwoRunsItsStepsInOrder)
{
    ASSERT_EQ(runPhaseTwo(), kHXStatusOK);
    EXPECT_EQ(KVServiceMgr::stepTraceForTesting(), kPhaseTwo);
    EXPECT_TRUE(HXComponentMgr::sharedInstance()->isInitialized());
    // Updates stay paused after a normal start. The restart test expects the opposite.
    EXPECT_TRUE(HXComponentMgr::sharedInstance()->blockingUpdatesPaused());
    EXPECT_EQ(HXComponentMgr::sharedInstance()->config().mBuild, QStringLiteral("19.1.0.16517"));   // developer build
    ASSERT_NE(HXExploreService::sharedInstance(), nullptr);
    EXPECT_TRUE(HXExploreService::sharedInstance()->isLoaderRunning());
    // The styles manager finds the presets service running.
    auto service = HXRef<HXNDService>::adopt(HXNDService::sharedInstanceAddRef());
    EXPECT_TRUE(service);
    EXPECT_TRUE(mBoxes.isEmpty());

    // Shutting the manager down stops the services and joins the index's loader.
    mMgr.reset();
    EXPECT_EQ(HXExploreService::sharedInstance(), nullptr);
    // After the shutdown sharedInstance() is null, but instance() still reaches the object, so its
    // loader can be checked.
    EXPECT_FALSE(HXExploreService::instance()->isLoaderRunning());
    EXPECT_FALSE(HXComponentMgr::sharedInstance()->isInitialized());
}

TEST_F(KVServiceMgrServicesTest, AFailingStepStopsPhaseTwoWithItsStatus)
{
    for (int i = 0; i < kPhaseTwo.size(); ++i) {
        const QString step = kPhaseTwo.at(i);
        SCOPED_TRACE(step.toStdString());
        KVServiceMgr::setFailingStepForTesting(step, kHXStatusStore);
        HXLogCapture capture;
        EXPECT_EQ(runPhaseTwo(), kHXStatusStore);
        // The failing step is itself in the trace and nothing after it is. For i = 2 that is
        // componentManager, graphics and machineLearning.
        EXPECT_EQ(KVServiceMgr::stepTraceForTesting(), kPhaseTwo.mid(0, i + 1));
        // One entry where it failed, one in phase two.
        EXPECT_GE(capture.countStatus(kHXStatusStore), 2);
        // Without this the next round would stop at this step again instead of reaching its own.
        KVServiceMgr::setFailingStepForTesting(step, kHXStatusOK);
        mMgr.reset();
    }
    // A cancelled step stops it too, without an entry.
    KVServiceMgr::setFailingStepForTesting(QStringLiteral("exploreService"), kHXStatusCancelled);
    HXLogCapture capture;
    EXPECT_EQ(runPhaseTwo(), kHXStatusCancelled);
    EXPECT_TRUE(capture.events().isEmpty());
}

TEST_F(KVServiceMgrServicesTest, PresetsNeedTheExploreService)
{
    // This manager was never initialized, so no explore service is running and the presets step
    // has to refuse.
    KVServiceMgr mgr;
    HXLogCapture capture;
    EXPECT_EQ(mgr.ingestPresetsNDService(), kHXStatusServiceOrder);
    EXPECT_EQ(capture.countStatus(kHXStatusServiceOrder), 1);
}

TEST_F(KVServiceMgrServicesTest, RestartRequiredTellsTheUserAndQuitsOnceTheLoopRuns)
{
    HXComponentMgr::sharedInstance()->setRestartRequiredForTesting(true);
    // A required restart is not a failure: phase two still returns OK, and the quit waits for the
    // event loop.
    ASSERT_EQ(runPhaseTwo(), kHXStatusOK);   // the chain goes on
    ASSERT_EQ(mBoxes.size(), 1);
    EXPECT_EQ(mBoxes.at(0).title, QStringLiteral("Updates Require Restart"));
    EXPECT_EQ(mBoxes.at(0).text, QStringLiteral("Updates were applied that require this program to be restarted."));
    EXPECT_EQ(mBoxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(HXComponentMgr::sharedInstance()->blockingUpdatesPaused());
    // The guard only ends a run that would otherwise hang; the posted quit ends it with 0.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(KVServiceMgrServicesTest, ExploreParametersFromTheSettings)
{
    KVSettings* settings = KVSettings::sharedInstance();
    // Starts from empty settings, so the values below other than the scan time are the defaults.
    settings->mSettings->clear();
    settings->setValue(kKVSettingTimeBetweenPolledScans, 60000);
    HXExploreParams params;
    KVServiceMgr::fillExploreParams(params, &mWindow, QStringLiteral("Kavora"), HXProductGetID(gKVHostConfig.product()));
    EXPECT_EQ(params.names().first(), QStringLiteral("kIgnoreMetadataPaths"));
    EXPECT_EQ(params.names().last(), QStringLiteral("kDatastoreLocation"));
    EXPECT_EQ(params.names().size(), 22);
    // A stored 60000 is replaced by 300000, both in the parameters and, as the next line shows, in
    // the settings themselves.
    EXPECT_EQ(params.value(HXExploreParams::kTimeBetweenWatchedFolderScanMS).toInt(), 300000);
    EXPECT_EQ(settings->value(kKVSettingTimeBetweenPolledScans).toInt(), 300000);
    EXPECT_EQ(params.value(HXExploreParams::kTagsmith_HomeHemisphere).toString(), QString());
    EXPECT_FALSE(params.value(HXExploreParams::kTagsmith_WriteToXmp).toBool());
    EXPECT_TRUE(params.value(HXExploreParams::kTagsmith_AddSeasons).toBool());
    EXPECT_EQ(params.value(HXExploreParams::kMetadataFileExtensions).toStringList(),
              (QStringList{"xmp", "halvex", "halvexx"}));
    ASSERT_TRUE(params.recoveryQuestion());
    // The question is a callable. Calling it shows the box, and the accepted answer comes back as
    // true.
    EXPECT_TRUE(params.recoveryQuestion()());
    EXPECT_EQ(mBoxes.last().title, QStringLiteral("Recover Photo Catalog?"));

    // One more than the replaced value is left as it is, so the replacement is not a lower limit.
    settings->setValue(kKVSettingTimeBetweenPolledScans, 60001);
    // For these product ids no recovery question is set, while the one from gKVHostConfig above
    // gets it.
    for (int id : {3, 11, 20}) {
        HXExploreParams other;
        KVServiceMgr::fillExploreParams(other, &mWindow, QStringLiteral("Kavora"), id);
        EXPECT_FALSE(other.recoveryQuestion());
        EXPECT_EQ(other.value(HXExploreParams::kTimeBetweenWatchedFolderScanMS).toInt(), 60001);
    }
}

TEST_F(KVServiceMgrServicesTest, ANewExploreDatabaseKeepsSidecarSettings)
{
    // A first start: the index is new. Settings the presets service took from a sidecar stay.
    const HXQtPath explore = HXQtPathUtils::getUserAppDataPathForProductPath(kHXProductKavora).child("ExploreService");
    // With the file gone the index has to create a new database, which the assert after the start
    // confirms.
    QFile::remove(explore.child("Explore.db").path());
    ASSERT_EQ(runPhaseTwo(), kHXStatusOK);
    ASSERT_TRUE(HXExploreService::sharedInstance()->newDatabase());
    const QString photo = KVTest::makeTempDir() + QStringLiteral("/p.jpg");
    QFile sidecar(photo + ".halvex");
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    sidecar.write(R"({"settings": {"Exposure2012": 1}})");
    sidecar.close();
    bool updated = false;
    // Calls the handler that phase two put into the explore parameters, so the settings take the
    // route from the index to the presets service.
    ASSERT_EQ(HXExploreService::sharedInstance()->params().sidecarUpdate()(photo, updated), kHXStatusOK);
    ASSERT_TRUE(updated);
    // The services must be down before their database files are removed.
    mMgr.reset();

    QFile::remove(explore.child("Explore.db").path());
    // The backup goes as well, so that the second start has no earlier index to return to.
    QFile::remove(explore.child("Explore.db.backup").path());
    ASSERT_EQ(runPhaseTwo(), kHXStatusOK);
    ASSERT_TRUE(HXExploreService::sharedInstance()->newDatabase());
    auto service = HXRef<HXNDService>::adopt(HXNDService::sharedInstanceAddRef());
    HXNDPresetWrapper* settings = nullptr;
    // The first run stored these settings. Finding them now shows that a new index did not clear
    // them.
    ASSERT_EQ(service->getSettingForPhotoCopy(photo, &settings, QString(), false), kHXStatusOK);
    ASSERT_NE(settings, nullptr);
    // The wrapper came back through a raw pointer with a reference that the caller has to give up.
    settings->Release();
}
