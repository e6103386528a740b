/*
 * Takes the process-wide gKVCtrlr through whole start-ups and shut-downs and checks what is
 * created, shown, logged, returned and released. Some tests call startup() and shutdown()
 * directly; others go through KVApp::run(), which adds the event loop and the status the process
 * ends with. Failures are injected by naming a step and a status before the start, and an
 * HXLogCapture is made ahead of the stretch whose entries are counted. The controller, the service
 * steps and the ports file outlive a test, so each change to them has to be put back: the fixture
 * does it for the controller and the file, the tests themselves for a service step.
 */
#include "Common/App/KVApp.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/Cull/KVCullCtrlr.h"
#include "Common/App/Cull/KVCullJob.h"
#include "Common/App/Develop/AutoDevelop/KVAutoDevelopCtrlr.h"
#include "Common/App/Develop/Looks/KVLookCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/KVProcessEntry.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/MainWindow/KVMenuView.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVServiceMgr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Graphics/HXCoreImageHardwareInfo.h"
#include "HXQtCore/HXMenuText.h"
#include "HXQtCore/Server/HXQtServer.h"
#include "HXToolbox/HXCrashReport.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMenu>

#include "Support/KVLinkTestSupport.h"
#include "Support/KVStartupTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The real controller, its deletions recorded in order, in the start-up test environment.
class KVCtrlrStartupTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the next test finds a stopped controller. Many tests have
    // already shut down by then, so shutdown() must bear being called again.
    void TearDown() override
    {
        gKVCtrlr.shutdown();
        // Restored only after the shut-down above, which still uses the short wait a test may have
        // set.
        gKVCtrlr.mJobWaitMs = KVCtrlr::kShutdownJobWaitMs;
        gKVCtrlr.setFailingStepForTesting(KVCtrlr::StartupStep::AutoDevelopCtrlr, kHXStatusOK);
        // A file left behind would suppress the missing-file warning that another test expects.
        QFile::remove(KVCtrlr::portsFilePath().path());
    }

    // Serves after a completed run and after a failed start alike: a null pointer means released
    // or never made. The server is a shared instance that outlives the controller, so it is asked
    // whether it still listens.
    void expectEverythingReleased()
    {
        EXPECT_EQ(gKVCtrlr.mServiceMgr, nullptr);
        EXPECT_EQ(gKVCtrlr.mPluginAPI, nullptr);
        EXPECT_EQ(gKVCtrlr.mMainWindow, nullptr);
        EXPECT_EQ(gKVCtrlr.mAutoDevelopCtrlr, nullptr);
        EXPECT_EQ(gKVCtrlr.mLookCtrlr, nullptr);
        EXPECT_EQ(gKVCtrlr.mCullCtrlr, nullptr);
        EXPECT_FALSE(HXQtServer::sharedInstance()->isListening());
    }

    bool sawBox(const QString& inTitle, const QString& inTextStart) const
    {
        for (const HalvexMessageBox::Request& r : mBoxes)
            if (r.title == inTitle && r.text.startsWith(inTextStart))
                return true;
        return false;
    }

    // Records the order in which shut-down deletes the link and the feature controllers.
    void watchDeletions()
    {
        // QObject emits destroyed from its own destructor, when the derived parts are already
        // gone, so the name is captured beforehand instead of being asked of the object. The
        // lambda also holds the fixture, which therefore has to outlive the watched objects; the
        // shut-down in TearDown sees to that.
        auto watch = [this](QObject* inObject, const char* inName) {
            QObject::connect(inObject, &QObject::destroyed, [this, inName] { mCalls.append(QString::fromLatin1(inName)); });
        };
        watch(gKVCtrlr.mAutoDevelopCtrlr, "deleteAutoDevelop");
        watch(gKVCtrlr.mLookCtrlr, "deleteLook");
        watch(gKVCtrlr.mCullCtrlr, "deleteCull");
        watch(gKVCtrlr.mPluginAPI, "deleteLink");
        watch(gKVCtrlr.mMainWindow, "deleteMainWindow");
    }

    KVTest::StartupEnvironment mStartup;
    // Refers into mStartup, so it has to be declared after it: members are initialised in the
    // order of declaration.
    QVector<HalvexMessageBox::Request>& mBoxes = mStartup.mBoxes;
    QStringList mCalls;
};

// A cull job stuck in a call that never returns: it ignores its cancel until released.
class StuckJob : public KVCullJob {
public:
    // Polls only mReleased and never looks at the cancel flag. The flags are atomic because the
    // test reads and writes them while this loop is running on another thread.
    int run() override
    {
        mStarted.store(true);
        while (!mReleased.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return kHXStatusCancelled;
    }
    int workCount() override { return 1; }
    std::atomic<bool> mStarted{false};
    std::atomic<bool> mReleased{false};
};

} // namespace

// Quitting while a cull job never ends: the wait for it is bounded, and shut-down neither hangs
// on the job nor deletes what it still uses; a later shut-down, once it has ended, does the rest.
TEST_F(KVCtrlrStartupTest, ShutDownGivesUpWaitingForACullJobThatNeverEnds)
{
    ASSERT_EQ(gKVCtrlr.startup(), kHXStatusOK);
    // Shortens the wait to half a second, far below the 5000 ms allowed for the whole shut-down
    // further down.
    gKVCtrlr.mJobWaitMs = 500;
    KVCullCtrlr* cull = gKVCtrlr.mCullCtrlr;
    auto job = HXRef<StuckJob>::make();
    ASSERT_EQ(cull->submitJob(job.get(), QStringLiteral("Stuck"), cull->mClientID), kHXStatusOK);
    // The job has to be inside run() before the shut-down starts, or the test would not show what
    // happens to a running one.
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return job->mStarted.load(); }, 10000));

    HXLogCapture capture;
    QElapsedTimer elapsed;
    elapsed.start();
    // Giving up on the job is not an error to the caller: the result is OK, and the timeout
    // appears once in the log.
    EXPECT_EQ(gKVCtrlr.shutdown(), kHXStatusOK);
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_TRUE(gKVCtrlr.hasAbandonedJobs());
    EXPECT_TRUE(job->isCanceled());
    EXPECT_EQ(capture.countStatus(kHXStatusTimeout), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("Kavora ends without them")));
    // What the job may still reach is all there.
    EXPECT_EQ(gKVCtrlr.mCullCtrlr, cull);
    EXPECT_NE(gKVCtrlr.mServiceMgr, nullptr);
    EXPECT_EQ(gKVCtrlr.mMainWindow, nullptr);

    job->mReleased.store(true);
    // Releasing the job only lets run() return. The second shut-down waits until the controller
    // has taken the job off its list, so that it no longer meets a running one.
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return cull->mJobs.isEmpty(); }, 10000));
    EXPECT_EQ(gKVCtrlr.shutdown(), kHXStatusOK);
    EXPECT_FALSE(gKVCtrlr.hasAbandonedJobs());
    expectEverythingReleased();
}

TEST_F(KVCtrlrStartupTest, StartsWarnsWithoutPortsFileAndShutsDownInOrder)
{
    ASSERT_FALSE(KVCtrlr::portsFilePath().exists());
    // Made before the start, so the empty events() at the end covers the entire run: the missing
    // ports file is told in a box and leaves no event.
    HXLogCapture capture;
    ASSERT_EQ(gKVCtrlr.startup(), kHXStatusOK);
    ASSERT_NE(gKVCtrlr.mMainWindow, nullptr);
    EXPECT_TRUE(gKVCtrlr.mMainWindow->isVisible());
    EXPECT_NE(gKVCtrlr.mCullCtrlr, nullptr);
    EXPECT_NE(gKVCtrlr.mLookCtrlr, nullptr);
    EXPECT_NE(gKVCtrlr.mAutoDevelopCtrlr, nullptr);
    EXPECT_NE(HXQtServer::sharedInstance()->listeningPort(), 0);
    // The standard menu texts came from phase one, before the menus were built.
    EXPECT_TRUE(HXMenuText::isInitialized());
    auto* window = qobject_cast<KVMainWindow*>(gKVCtrlr.mMainWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->menuView()->menus().value(kKVMenuFile)->title(), HXMenuText::kFileMenu);

    ASSERT_EQ(mBoxes.size(), 1);
    EXPECT_EQ(mBoxes.at(0).title, QStringLiteral("Kavora"));
    EXPECT_TRUE(mBoxes.at(0).text.startsWith(QStringLiteral("Communication Link Failed\n\nKavora can not communicate")));
    EXPECT_EQ(mBoxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(mBoxes.at(0).parent, gKVCtrlr.mMainWindow);

    // The objects must exist to be watched, so this comes after startup(). The order expected
    // below is the feature controllers, then the link, then the window.
    watchDeletions();
    EXPECT_EQ(gKVCtrlr.shutdown(), kHXStatusOK);
    const QStringList expected = {"deleteAutoDevelop", "deleteLook", "deleteCull", "deleteLink", "deleteMainWindow"};
    EXPECT_EQ(mCalls, expected);
    expectEverythingReleased();
    EXPECT_TRUE(capture.events().isEmpty());
}

TEST_F(KVCtrlrStartupTest, ServicesShutDownInOrderAndAFailingStepSkipsTheRest)
{
    // The failing pass comes last because it leaves the crash reporter running, which is ended by
    // hand after the loop.
    for (const bool failImageCache : {false, true}) {
        SCOPED_TRACE(failImageCache ? "the image cache fails" : "every step succeeds");
        KVServiceMgr::setFailingStepForTesting(QStringLiteral("shutdownImageCache"),
                                               failImageCache ? kHXStatusIOError : kHXStatusOK);
        ASSERT_EQ(gKVCtrlr.startup(), kHXStatusOK);
        // Drops the steps traced during start-up, leaving those of the shut-down to compare.
        KVServiceMgr::clearStepTraceForTesting();
        HXLogCapture capture;
        EXPECT_EQ(gKVCtrlr.shutdown(), kHXStatusOK);
        // The failing step is itself in the trace: three names when the image cache fails, four
        // when all succeeds.
        QStringList expected = {"shutdownTaskMgr", "shutdownServer", "shutdownImageCache"};
        if (!failImageCache)
            expected.append(QStringLiteral("shutdownCrashReport"));
        EXPECT_EQ(KVServiceMgr::stepTraceForTesting().filter(QStringLiteral("shutdown")), expected);
        EXPECT_EQ(HXCrashReportIsRunning(), failImageCache);
        // The failure is logged where it arose; shut-down goes on and releases everything.
        EXPECT_EQ(capture.countStatus(kHXStatusIOError), failImageCache ? 1 : 0);
        expectEverythingReleased();
    }
    KVServiceMgr::setFailingStepForTesting(QStringLiteral("shutdownImageCache"), kHXStatusOK);
    HXCrashReportShutdown();
}

// A ports file there is no "Communication Link Failed"; one that stays empty is said once, in
// the log and in the window, however long the connector keeps trying.
TEST_F(KVCtrlrStartupTest, NoWarningWhenThePortsFileExistsAndAnEmptyOneIsSaidOnce)
{
    const HXQtPath ports = KVCtrlr::portsFilePath();
    ASSERT_EQ(ports.parent().createDirectory(), kHXStatusOK);
    QFile file(ports.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    HXLogCapture capture;
    ASSERT_EQ(gKVCtrlr.startup(), kHXStatusOK);
    EXPECT_TRUE(mBoxes.isEmpty());
    auto* window = qobject_cast<KVMainWindow*>(gKVCtrlr.mMainWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(KVLinkTest::waitUntil([&] { return !window->linkStatus().isEmpty(); }, 10000));
    EXPECT_TRUE(window->linkStatus().contains(QStringLiteral("cannot be used: empty"))) << window->linkStatus().toStdString();
    EXPECT_TRUE(window->linkStatus().contains(ports.path()));
    // Several more attempts: still one entry.
    KVLinkTest::waitUntil([] { return false; }, 4 * KVPluginAPI::kConnectRetryMs);
    // The condition waited on above is never true, so that wait is a plain delay of four retry
    // intervals.
    EXPECT_EQ(capture.countStatus(kHXStatusUnreadable), 1);
    // Counted by text as well, so that a repeat logged under another status would also show.
    int lines = 0;
    for (const HXLogEntry& entry : capture.entries())
        lines += entry.text.contains(QStringLiteral("Ports file")) ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

TEST_F(KVCtrlrStartupTest, FailedStepLeavesTrailFullShutdownAndExitCode)
{
    gKVCtrlr.setFailingStepForTesting(KVCtrlr::StartupStep::CullCtrlr, kHXStatusDatabaseOpen);
    HXLogCapture capture;
    const int status = KVProcessEntry::finish(KVApp::run());
    EXPECT_EQ(status, kHXStatusDatabaseOpen);
    // The controller's steps, then KVApp::run and main's end, each once.
    QStringList files;
    for (const HXLogEntry& e : capture.events())
        files.append(e.file);
    EXPECT_EQ(files.count(QStringLiteral("KVApp.cpp")), 1);
    EXPECT_EQ(files.count(QStringLiteral("KVProcessEntry.cpp")), 1);
    EXPECT_GE(files.count(QStringLiteral("KVCtrlr.cpp")), 1);
    // Every event must carry the injected status. If KVCtrlr.cpp logged two, for example, files
    // would hold 4 names and the count would have to be 4.
    EXPECT_EQ(capture.countStatus(kHXStatusDatabaseOpen), files.size());
    // The window was built but never shown, and shut-down released everything.
    EXPECT_TRUE(mBoxes.isEmpty());
    expectEverythingReleased();
}

TEST_F(KVCtrlrStartupTest, FailingServiceStopsBeforeTheMainWindow)
{
    KVServiceMgr::setFailingStepForTesting(QStringLiteral("backgroundTaskMgr"), kHXStatusServiceNotRunning);
    HXLogCapture capture;
    EXPECT_EQ(KVApp::run(), kHXStatusServiceNotRunning);
    // Cleared before the checks, since TearDown resets only the controller's own failing step.
    KVServiceMgr::setFailingStepForTesting(QStringLiteral("backgroundTaskMgr"), kHXStatusOK);
    EXPECT_GE(capture.countStatus(kHXStatusServiceNotRunning), 3);
    EXPECT_EQ(gKVCtrlr.mPluginAPI, nullptr);   // neither link nor controllers were made
    EXPECT_EQ(gKVCtrlr.mCullCtrlr, nullptr);
    expectEverythingReleased();
}

TEST_F(KVCtrlrStartupTest, CancelledStartupLeavesNoEntry)
{
    // Injected like any other failure, but a cancel is passed up as the result without an event on
    // the way.
    gKVCtrlr.setFailingStepForTesting(KVCtrlr::StartupStep::LookCtrlr, kHXStatusCancelled);
    HXLogCapture capture;
    EXPECT_EQ(KVProcessEntry::finish(KVApp::run()), kHXStatusCancelled);
    EXPECT_TRUE(capture.events().isEmpty());
    expectEverythingReleased();
}

TEST_F(KVCtrlrStartupTest, OpenGLCheckFailureShowsTheBoxAndEndsWithOne)
{
    HXCoreImageHardwareInfo::setValidationResultForTesting(kHXStatusNotSupported);
    HXLogCapture capture;
    // The check's own status, kHXStatusNotSupported, is not what comes back: the run ends with
    // kHXStatusFailed once the box has been shown.
    EXPECT_EQ(KVApp::run(), kHXStatusFailed);
    EXPECT_TRUE(sawBox(QStringLiteral("OpenGL"), QStringLiteral("OpenGL 3.3 and later is required")));
    EXPECT_GE(capture.countStatus(kHXStatusFailed), 3);
    expectEverythingReleased();
}

TEST_F(KVCtrlrStartupTest, QuitEndsTheEventLoopWithZero)
{
    // Posted now, handled by the event loop once start-up has entered it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    // Returns only when the loop ends. A direct quit() before this call would have had no loop to
    // end, while the queued one waits for it.
    EXPECT_EQ(KVApp::run(), kHXStatusOK);
    expectEverythingReleased();
}
