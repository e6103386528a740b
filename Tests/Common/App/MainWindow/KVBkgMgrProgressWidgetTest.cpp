/*
 * Drives a progress adapter and the widget it feeds, first with hand-made reports and then with a
 * real task manager and cull controller. Reports made through addJob, progressUpdate and removeJob
 * take effect only once the GUI thread handles events, so those checks poll with
 * processEventsUntil. The on... slots act at once and are checked directly. WaitingJob gives the
 * manager tests a job that stays at a known progress until it is cancelled, so nothing depends on
 * how fast a job runs.
 */
#include "Common/App/MainWindow/KVBkgMgrProgressWidget.h"

#include "Common/App/Cull/KVCullCtrlr.h"
#include "Common/App/Cull/KVCullJob.h"

#include "HXCore/HXProgress.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"
#include "HXWidgets/HalvexBackgroundProgressWidget.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexToolButton.h"

#include "Support/KVTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Runs the GUI thread's events until the condition holds (false after 5 s).
bool processEventsUntil(const std::function<bool()>& inCondition)
{
    // The condition is tested before the deadline and before any events run, so one that already
    // holds returns true at once. Each pass handles pending events for at most about 20 ms, which
    // lets the deadline be looked at again even when events keep coming.
    QDeadlineTimer deadline(5000);
    while (!inCondition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Reports one step of its stage, then waits until it is cancelled.
class WaitingJob : public KVCullJob {
public:
    int run() override
    {
        HXProgressRef progress = taskContext->stageProgress();
        HXProgressDoProgressBeginStage(progress, 0, QStringLiteral("Scanning"), 4);
        HXProgressDoProgressUpdateStage(progress, 1);
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate is checked before the first sleep, so a cancel that arrives before run()
        // gets here still ends the job.
        mWake.wait(lock, [this] { return isCanceled(); });
        return kHXStatusCancelled;
    }
    void cancel() override
    {
        {
            // The state changes under the mutex that run() holds while it tests isCanceled().
            // Without it, a cancel could fall between that test and the sleep, its wake-up would
            // be lost and run() would never return.
            std::lock_guard<std::mutex> lock(mMutex);
            KVCullJob::cancel();
        }
        mWake.notify_all();
    }
    int workCount() override { return 4; }

private:
    std::mutex mMutex;
    std::condition_variable mWake;
};

class KVBkgMgrProgressWidgetTest : public ::testing::Test {
protected:
    // Must stay declared before mAdapter, whose initializer takes its address. As the parent it
    // also deletes the adapter, so the fixture has no delete of its own.
    HalvexBackgroundProgressWidget mWidget;
    KVBkgMgrProgressWidget* mAdapter = new KVBkgMgrProgressWidget(&mWidget);   // a child of the widget
};

} // namespace

TEST_F(KVBkgMgrProgressWidgetTest, ReportsFromAnyThreadReachTheWidgetInOrder)
{
    // From a worker thread, as the manager reports.
    std::thread worker([this] {
        mAdapter->addJob(QStringLiteral("job-1"), 10, true);
        mAdapter->progressUpdate(QStringLiteral("job-1"), 3, 10, QString());
    });
    // While the GUI thread is blocked here it handles no events, so both reports are still waiting
    // when the item count is read.
    worker.join();
    EXPECT_EQ(mWidget.progressItemCount(), 0);   // nothing touched the widget off its thread
    ASSERT_TRUE(processEventsUntil([this] { return mWidget.textLabel()->text() == QStringLiteral("3 of 10 Done"); }));
    EXPECT_EQ(mWidget.progressBar()->maximum(), 10);
    EXPECT_EQ(mWidget.progressBar()->value(), 3);
    EXPECT_EQ(mAdapter->itemCount(), 1);

    // A report with a text shows that text; the earlier one with an empty text showed the count,
    // "3 of 10 Done".
    mAdapter->progressUpdate(QStringLiteral("job-1"), 4, 10, QStringLiteral("Comparing"));
    ASSERT_TRUE(processEventsUntil([this] { return mWidget.progressBar()->value() == 4; }));
    EXPECT_EQ(mWidget.textLabel()->text(), QStringLiteral("Comparing"));

    mAdapter->removeJob(QStringLiteral("job-1"));
    ASSERT_TRUE(processEventsUntil([this] { return mAdapter->itemCount() == 0; }));
    EXPECT_EQ(mWidget.progressItemCount(), 0);
    EXPECT_FALSE(mWidget.isVisibleTo(nullptr));
}

TEST_F(KVBkgMgrProgressWidgetTest, ReportsForNoItemChangeNothingAndTheCountNeverGoesBelowZero)
{
    // An update before any addition, and removals of names never added, change nothing.
    mAdapter->onProgressUpdate(QStringLiteral("ghost"), 1, 2, QString());
    mAdapter->onRemoveJob(QStringLiteral("ghost"));
    mAdapter->onRemoveJob(QStringLiteral("ghost"));
    EXPECT_EQ(mAdapter->itemCount(), 0);
    EXPECT_EQ(mWidget.progressItemCount(), 0);

    mAdapter->onAddJob(QStringLiteral("a"), 5, true);
    mAdapter->onRemoveJob(QStringLiteral("ghost"));   // must not cost "a" its place
    EXPECT_EQ(mAdapter->itemCount(), 1);
    mAdapter->onProgressUpdate(QStringLiteral("a"), 2, 5, QString());
    EXPECT_EQ(mWidget.textLabel()->text(), QStringLiteral("2 of 5 Done"));

    mAdapter->onRemoveJob(QStringLiteral("a"));
    mAdapter->onRemoveJob(QStringLiteral("a"));
    EXPECT_EQ(mAdapter->itemCount(), 0);
    // After the last removal an update is dropped too.
    mAdapter->onProgressUpdate(QStringLiteral("a"), 3, 5, QString());
    EXPECT_EQ(mWidget.progressItemCount(), 0);
}

TEST_F(KVBkgMgrProgressWidgetTest, ShowsUpdatesAndCancelsAJobOfTheTaskManager)
{
    HXBackgroundTaskMgr manager;
    ASSERT_EQ(manager.setThreads(1), 0);
    ASSERT_EQ(manager.initialize(), 0);
    mAdapter->setTaskMgr(&manager);

    // Cancel with nothing current sends nothing and does not fail.
    mWidget.cancelCurrent();
    mAdapter->onCancel();

    // Submitted the way the cull controller submits its jobs.
    KVCullCtrlr cull;
    ASSERT_EQ(cull.initialize(&manager), 0);
    // This reference keeps the job alive after the controller drops it from mJobs, so isCanceled()
    // can still be read at the end.
    auto job = HXRef<WaitingJob>::make();
    ASSERT_EQ(cull.submitJob(job.get(), QStringLiteral("Analyze"), cull.mClientID), 0);
    const QString item = HXBackgroundTaskMgr::progressItemID(job->mJobID);
    EXPECT_EQ(cull.mJobs.size(), 1);

    // WaitingJob reports step 1 of 4, a quarter of its only stage, which the bar shows as 25.
    ASSERT_TRUE(processEventsUntil([&] { return mWidget.progressBar()->value() == 25; }));
    EXPECT_EQ(mWidget.currentProgressItem(), item);
    EXPECT_EQ(mWidget.textLabel()->text(), QStringLiteral("Analyze: Scanning"));
    EXPECT_EQ(mWidget.progressBar()->maximum(), KVBkgMgrProgressWidget::kFractionSteps);
    EXPECT_EQ(mAdapter->itemCount(), 1);
    EXPECT_FALSE(job->isCanceled());

    // The user's Cancel reaches the job through the manager; its end removes the item.
    mWidget.cancelButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return mAdapter->itemCount() == 0 && cull.mJobs.isEmpty(); }));
    EXPECT_TRUE(job->isCanceled());
    EXPECT_EQ(mWidget.progressItemCount(), 0);
    EXPECT_EQ(cull.shutdown(), 0);
    EXPECT_EQ(manager.shutdown(), 0);
}

TEST_F(KVBkgMgrProgressWidgetTest, CullShutdownCancelsItsJobsAndWaitsForThem)
{
    HXBackgroundTaskMgr manager;
    // With two threads one is free, so the second job is held back by its client and not by a lack
    // of threads.
    ASSERT_EQ(manager.setThreads(2), 0);
    ASSERT_EQ(manager.initialize(), 0);
    KVCullCtrlr cull;
    ASSERT_EQ(cull.initialize(&manager), 0);
    auto running = HXRef<WaitingJob>::make();
    auto queued = HXRef<WaitingJob>::make();   // same client: waits behind the first
    ASSERT_EQ(cull.submitJob(running.get(), QStringLiteral("Analyze"), cull.mClientID), 0);
    ASSERT_EQ(cull.submitJob(queued.get(), QStringLiteral("Analyze"), cull.mClientID), 0);
    EXPECT_EQ(cull.mJobs.size(), 2);

    // WaitingJob ends only when cancelled, so a shutdown that waited without cancelling would hang
    // here.
    EXPECT_EQ(cull.shutdown(), 0);
    EXPECT_TRUE(cull.mJobs.isEmpty());
    EXPECT_TRUE(running->isCanceled());
    EXPECT_EQ(manager.shutdown(), 0);
}
