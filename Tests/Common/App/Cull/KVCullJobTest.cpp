#include "Common/App/Cull/KVCullJob.h"

#include "HXCore/HXStatus.h"
#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A cull job that works in steps and checks mCanceled between them, as the real ones do.
class SteppingJob : public KVCullJob {
public:
    int run() override
    {
        ++mRuns;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStarted = true;
            mCond.notify_all();
        }
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (isCanceled())
                return kHXStatusCancelled;
            std::this_thread::yield();
        }
        return kHXStatusTimeout;
    }
    int workCount() override { return 1; }

    bool waitStarted()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCond.wait_for(lock, 30s, [this] { return mStarted; });
    }

    std::atomic<int> mRuns{0};

private:
    std::mutex mMutex;
    std::condition_variable mCond;
    bool mStarted = false;
};

// The completion the controller gets: one status per job, waited for here.
struct Completion {
    std::mutex mutex;
    std::condition_variable cond;
    int calls = 0;
    int status = -1;

    HXBackgroundTaskMgrCallback callback()
    {
        return [this](IHXBackgroundTaskMgrImplementation*, int inStatus, const QVector<HXBackgroundTaskProgressError>&) {
            std::lock_guard<std::mutex> lock(mutex);
            ++calls;
            status = inStatus;
            cond.notify_all();
        };
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, 30s, [this] { return calls > 0; });
    }
};

// Submits the way the cull controller does and stores the id in the job.
int submitCullJob(HXBackgroundTaskMgr& ioMgr, int inClientID, KVCullJob* inJob, Completion& ioCompletion)
{
    auto params = HXRef<HXBackgroundTaskMgrJobParams>::make();
    params->setShowProgress(true);
    params->setThreadCount(1);
    params->setProgressScale(100);
    params->setTitle(QStringLiteral("Analyze"));
    params->setClientID(inClientID);
    params->setLowPriority(false);
    params->setUserCancelable(true);
    params->setCallback(ioCompletion.callback());
    int jobID = 0;
    const int status = ioMgr.addJob(inJob, params.get(), jobID);
    inJob->mJobID = jobID;
    return status;
}

} // namespace

TEST(KVCullJob, StartsWithoutIDAndKeepsItsCancelFlag)
{
    auto job = HXRef<SteppingJob>::make();
    EXPECT_EQ(job->mJobID, 0);
    EXPECT_FALSE(job->isCanceled());
    job->cancel();
    job->cancel();
    EXPECT_TRUE(job->mCanceled.load());
}

// The controller's two cases: a job cancelled while it waits in the client's queue, and one
// cancelled while it runs.
TEST(KVCullJob, CancelBeforeAndDuringRunThroughTheTaskManager)
{
    Completion firstDone, secondDone;
    HXBackgroundTaskMgr mgr;
    ASSERT_EQ(mgr.setThreads(2), kHXStatusOK);
    ASSERT_EQ(mgr.initialize(), kHXStatusOK);
    int clientID = 0;
    ASSERT_EQ(mgr.makeClientID(clientID), kHXStatusOK);
    ASSERT_EQ(mgr.setClientConfig(clientID, {1}), kHXStatusOK);

    auto running = HXRef<SteppingJob>::make();
    auto waiting = HXRef<SteppingJob>::make();
    ASSERT_EQ(submitCullJob(mgr, clientID, running.get(), firstDone), kHXStatusOK);
    ASSERT_TRUE(running->waitStarted());
    // One job per client at a time: the second stays queued behind the first.
    ASSERT_EQ(submitCullJob(mgr, clientID, waiting.get(), secondDone), kHXStatusOK);
    EXPECT_GT(running->mJobID, 0);
    EXPECT_NE(waiting->mJobID, running->mJobID);

    EXPECT_EQ(mgr.cancelJob(waiting->mJobID), kHXStatusOK);
    ASSERT_TRUE(secondDone.wait());
    EXPECT_EQ(secondDone.status, kHXStatusCancelled);
    EXPECT_TRUE(waiting->isCanceled());
    EXPECT_EQ(waiting->mRuns.load(), 0);

    EXPECT_EQ(mgr.cancelJob(running->mJobID), kHXStatusOK);
    ASSERT_TRUE(firstDone.wait());
    EXPECT_EQ(firstDone.status, kHXStatusCancelled);
    EXPECT_EQ(running->mRuns.load(), 1);
    EXPECT_EQ(mgr.shutdown(), kHXStatusOK);
    EXPECT_EQ(firstDone.calls, 1);
    EXPECT_EQ(secondDone.calls, 1);
}
