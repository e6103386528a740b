/*
 * Exercises the background task manager with real worker threads: running, cancelling, priorities,
 * client limits, progress signals, shutdown and refused calls. Test jobs run a supplied function
 * and record their run, thread, context and cancels, while a callback log stores what each
 * completion callback saw under the job's tag. Gates and counters replace sleeps, so a test moves
 * on only once a job has reached a known point, and each of these waits gives up after a time
 * limit. Job bodies and callbacks hold references to locals of the test, so those locals must
 * outlive the manager's threads.
 */
#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Long enough never to be reached in a passing run; a failing run ends instead of hanging.
constexpr auto kWaitLimit = 30s;

// A latch that jobs block on until the test opens it.
class Gate {
public:
    // Opening is permanent: a wait that begins after it returns at once, so it does not matter
    // whether the job or the test gets there first.
    void open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mCond.notify_all();
    }
    // Returns false when the time limit passes without an open, which blocking jobs turn into a
    // timeout status instead of hanging the worker.
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCond.wait_for(lock, kWaitLimit, [this] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCond;
    bool mOpen = false;
};

// Counts up; waiters block until it reaches a value.
class Counter {
public:
    void add()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mValue;
        mCond.notify_all();
    }
    // Waits for at least the value, not exactly it: with three jobs adding, a waiter for 1 that
    // only wakes at 3 still succeeds. The count never goes down, so a waiter cannot miss its
    // moment.
    bool waitFor(int inValue)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCond.wait_for(lock, kWaitLimit, [&] { return mValue >= inValue; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCond;
    int mValue = 0;
};

// A job whose work is a function given by the test. It keeps count of runs and cancels, so a test
// can tell a job that was cancelled in the queue from one that was cancelled while running.
class TestJob : public IHXBackgroundTaskMgrImplementation {
public:
    using Body = std::function<int(TestJob&)>;

    // With no body the job just succeeds. The destroyed counter is optional and is not owned; it
    // has to outlive the job, since the destructor writes to it.
    TestJob(int inTag, Body inBody = {}, std::atomic<int>* inDestroyed = nullptr)
        : mTag(inTag), mBody(std::move(inBody)), mDestroyed(inDestroyed)
    {
    }
    ~TestJob() override
    {
        // Counts deletions, which shows whether the last reference was really let go. Atomic
        // because the last release may happen on a manager thread.
        if (mDestroyed)
            ++*mDestroyed;
    }

    int run() override
    {
        // Counted before the body starts, so a callback that reads 0 proves the job was never
        // entered, not that it is still under way.
        ++mRuns;
        mRunThread = std::this_thread::get_id();
        mContextAtRun = taskContext.get();
        return mBody ? mBody(*this) : kHXStatusOK;
    }
    // The flag stays set, so a body that starts waiting after the cancel still sees it. The
    // separate count shows whether the manager cancelled the same job twice.
    void cancel() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mCancels;
        mCancelled = true;
        mCond.notify_all();
    }
    int workCount() override { return 1; }

    // Blocks until cancel() was called; false when it never came.
    bool waitForCancel()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCond.wait_for(lock, kWaitLimit, [this] { return mCancelled; });
    }
    // Locked because a manager thread may be inside cancel() while the test reads the count.
    int cancels() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCancels;
    }

    const int mTag;
    // Atomic, unlike the two fields below, because the callback log and the tests read it from
    // other threads than the one that runs the job.
    std::atomic<int> mRuns{0};
    // Written by run(); read by the test only after the job's callback was seen.
    std::thread::id mRunThread;
    // Kept only to compare addresses with the job's context later; it holds no reference.
    HXBackgroundTaskContext* mContextAtRun = nullptr;

private:
    Body mBody;
    std::atomic<int>* mDestroyed;
    mutable std::mutex mMutex;
    std::condition_variable mCond;
    int mCancels = 0;
    bool mCancelled = false;
};

using TestJobRef = HXRef<TestJob>;

// What the callbacks saw, by job tag.
class CallbackLog {
public:
    // The defaults cannot be mistaken for a real callback: a job that was called back has at least
    // one call and a run count of 0 or more, not -1.
    struct Entry {
        int calls = 0;
        int status = -1;
        int runsAtCallback = -1;
        int refCountAtCallback = 0;
        std::thread::id thread;
        QVector<HXBackgroundTaskProgressError> errors;
    };

    // The returned function holds a plain pointer to this log, so the log must live until the last
    // callback has returned. The tests declare the log before the manager, which is therefore
    // destroyed first.
    HXBackgroundTaskMgrCallback callback()
    {
        return [this](IHXBackgroundTaskMgrImplementation* inJob, int inStatus,
                      const QVector<HXBackgroundTaskProgressError>& inErrors) {
            // Valid only because this log is given solely to jobs of this test type; the tag is
            // what links the callback to its entry.
            auto* job = static_cast<TestJob*>(inJob);
            std::lock_guard<std::mutex> lock(mMutex);
            // Creates the entry on the first callback, and its mere presence is what the wait for
            // a single tag looks for. Later callbacks for the same tag raise the call count, so a
            // duplicate shows up as 2.
            Entry& e = mEntries[job->mTag];
            ++e.calls;
            e.status = inStatus;
            e.runsAtCallback = job->mRuns.load();
            // Read while the callback is still running: where the test has dropped its own
            // reference, a count of 1 or more can only come from the manager's side.
            e.refCountAtCallback = job->refCount();
            e.thread = std::this_thread::get_id();
            e.errors = inErrors;
            ++mTotal;
            mCond.notify_all();
        };
    }
    // Counts callbacks, not different jobs, so a duplicate would also bring the total up. Tests
    // that care check the calls of each entry as well.
    bool waitForTotal(int inTotal)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCond.wait_for(lock, kWaitLimit, [&] { return mTotal >= inTotal; });
    }
    bool waitForTag(int inTag)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCond.wait_for(lock, kWaitLimit, [&] { return mEntries.count(inTag) != 0; });
    }
    // Returns a copy taken under the lock, so the caller can inspect it while further callbacks
    // arrive. An unknown tag gives the never-called defaults instead of adding an entry, which
    // would wake the wait for that tag wrongly.
    Entry entry(int inTag) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto it = mEntries.find(inTag);
        return it == mEntries.end() ? Entry{0, -1, -1, 0, {}, {}} : it->second;
    }
    int total() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTotal;
    }

private:
    mutable std::mutex mMutex;
    std::condition_variable mCond;
    std::map<int, Entry> mEntries;
    int mTotal = 0;
};

// Submits a job with fresh parameters that report to the log, and passes on the status and job ID
// from addJob. The optional set-up runs after the defaults, so it can replace the title or even
// the callback.
int submit(HXBackgroundTaskMgr& ioMgr, TestJob* inJob, CallbackLog& ioLog, int& outJobID,
           const std::function<void(HXBackgroundTaskMgrJobParams&)>& inSetUp = {})
{
    auto params = HXRef<HXBackgroundTaskMgrJobParams>::make();
    params->setTitle(QStringLiteral("Test"));
    params->setCallback(ioLog.callback());
    if (inSetUp)
        inSetUp(*params);
    return ioMgr.addJob(inJob, params.get(), outJobID);
}

// The thread count has to be set before initialize(), because a started manager refuses to change
// it. The checks here do not stop the test, so a manager is returned even when one of them fails.
std::unique_ptr<HXBackgroundTaskMgr> startedMgr(int inThreads)
{
    auto mgr = std::make_unique<HXBackgroundTaskMgr>();
    EXPECT_EQ(mgr->setThreads(inThreads), kHXStatusOK);
    EXPECT_EQ(mgr->initialize(), kHXStatusOK);
    return mgr;
}

} // namespace

// The configured value must replace the default, and this is checked on a manager that was never
// started.
TEST(HXBackgroundTaskMgr, DefaultsToOneThreadPerProcessor)
{
    HXBackgroundTaskMgr mgr;
    EXPECT_EQ(mgr.threads(), HXProcessGetNumProcessors());
    EXPECT_EQ(mgr.loadConfig({{QString::fromLatin1(HXBackgroundTaskMgr::kConfigThreads), 2}}), kHXStatusOK);
    EXPECT_EQ(mgr.threads(), 2);
}

// Proves the thread count from both sides: the first three jobs need three threads at once to
// finish, and the set of thread IDs over all 30 jobs must not grow beyond three.
TEST(HXBackgroundTaskMgr, RunsJobsOnExactlyTheConfiguredThreads)
{
    constexpr int kThreads = 3;
    CallbackLog log;
    // The first jobs only finish once kThreads of them run at the same time: fewer threads
    // would never get there.
    Counter started;
    auto mgr = startedMgr(kThreads);
    std::vector<TestJobRef> jobs;
    for (int i = 0; i < 30; ++i) {
        // The index is captured by value because the body runs after the loop has moved on; the
        // counter is captured by reference because all jobs must share it.
        jobs.push_back(TestJobRef::make(i, [&, i](TestJob&) -> int {
            if (i < kThreads) {
                started.add();
                return started.waitFor(kThreads) ? kHXStatusOK : kHXStatusTimeout;
            }
            return kHXStatusOK;
        }));
        int id = 0;
        ASSERT_EQ(submit(*mgr, jobs.back().get(), log, id), kHXStatusOK);
        EXPECT_GT(id, 0);
    }
    // Has to come before the thread IDs are read: the log's lock, taken by the callback after
    // run() and then by this wait, makes the unlocked field visible here.
    ASSERT_TRUE(log.waitForTotal(30));
    std::set<std::thread::id> threads;
    for (const TestJobRef& job : jobs) {
        EXPECT_EQ(log.entry(job->mTag).status, kHXStatusOK);
        threads.insert(job->mRunThread);
    }
    EXPECT_EQ(threads.size(), size_t(kThreads));
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Checks the whole life of a job that is not cancelled: one run, then one callback with its status
// and errors, on another thread than the test's.
TEST(HXBackgroundTaskMgr, RunsEachJobOnceWithItsContextThenCallsBackOffTheCallingThread)
{
    CallbackLog log;
    HXLogCapture capture;
    auto mgr = startedMgr(2);
    std::vector<TestJobRef> jobs;
    for (int i = 0; i < 20; ++i) {
        // Every third job fails after recording two failed items.
        jobs.push_back(TestJobRef::make(i, [i](TestJob& inJob) -> int {
            // Tags divisible by three fail, so 0, 3, 6, 9, 12, 15 and 18 give seven failures among
            // the 20 jobs.
            if (i % 3 != 0)
                return kHXStatusOK;
            inJob.addError(QStringLiteral("photo a failed"));
            inJob.addError(QStringLiteral("photo b failed"));
            return int(kHXStatusUnreadable);
        }));
        int id = 0;
        ASSERT_EQ(submit(*mgr, jobs.back().get(), log, id), kHXStatusOK);
    }
    ASSERT_TRUE(log.waitForTotal(20));
    for (const TestJobRef& job : jobs) {
        SCOPED_TRACE(job->mTag);
        const CallbackLog::Entry e = log.entry(job->mTag);
        EXPECT_EQ(e.calls, 1);
        EXPECT_EQ(e.runsAtCallback, 1);   // the callback follows run
        EXPECT_NE(e.thread, std::this_thread::get_id());
        EXPECT_NE(job->mContextAtRun, nullptr);
        EXPECT_EQ(job->mContextAtRun, job->taskContext.get());
        if (job->mTag % 3 == 0) {
            EXPECT_EQ(e.status, kHXStatusUnreadable);
            ASSERT_EQ(e.errors.size(), 2);
            EXPECT_EQ(e.errors[1].message, QStringLiteral("photo b failed"));
            EXPECT_EQ(e.errors[1].status, kHXStatusUnreadable);
        } else {
            EXPECT_EQ(e.status, kHXStatusOK);
            EXPECT_TRUE(e.errors.isEmpty());
        }
    }
    // Counts are compared after shutdown, when no callback is under way any more, so a late second
    // run or log entry would still be seen.
    EXPECT_EQ(mgr->shutdown(), kHXStatusOK);
    EXPECT_EQ(capture.countStatus(kHXStatusUnreadable), 7);   // tags 0, 3, ..., 18
    for (const TestJobRef& job : jobs)
        EXPECT_EQ(job->mRuns.load(), 1);
}

// Cancelling a job that waits behind a busy worker: by job id and by progress item id.
TEST(HXBackgroundTaskMgr, CancelBeforeRunGivesOneCancelledCallbackAtOnce)
{
    for (const bool byItemID : {false, true}) {
        SCOPED_TRACE(byItemID ? "by progress item id" : "by job id");
        CallbackLog log;
        Gate gate;
        Counter blockerStarted;
        auto mgr = startedMgr(1);
        auto blocker = TestJobRef::make(1, [&](TestJob&) -> int {
            blockerStarted.add();
            return gate.wait() ? kHXStatusOK : kHXStatusTimeout;
        });
        auto waiting = TestJobRef::make(2);
        int blockerID = 0, waitingID = 0;
        ASSERT_EQ(submit(*mgr, blocker.get(), log, blockerID), kHXStatusOK);
        // Makes sure that the only worker is held by the blocker. Without it the cancel could be
        // handled before the worker was busy, and the test would not show that delivery works
        // without a free worker.
        ASSERT_TRUE(blockerStarted.waitFor(1));
        ASSERT_EQ(submit(*mgr, waiting.get(), log, waitingID), kHXStatusOK);

        const int status = byItemID ? mgr->cancelJob(HXBackgroundTaskMgr::progressItemID(waitingID))
                                    : mgr->cancelJob(waitingID);
        EXPECT_EQ(status, kHXStatusOK);
        // Delivered while the only worker is still busy.
        ASSERT_TRUE(log.waitForTag(2));
        const CallbackLog::Entry e = log.entry(2);
        EXPECT_EQ(e.status, kHXStatusCancelled);
        EXPECT_EQ(e.runsAtCallback, 0);
        // The only worker is stuck in the blocker and the test's thread is ruled out here, so the
        // callback must come from some further thread.
        EXPECT_NE(e.thread, std::this_thread::get_id());
        EXPECT_EQ(waiting->cancels(), 1);
        ASSERT_TRUE(waiting->taskContext);
        EXPECT_TRUE(HXProgressGetCancel(waiting->taskContext->progress()));
        EXPECT_TRUE(HXProgressGetCancel(waiting->taskContext->stageProgress()));

        // Opened only after the checks above, so they all saw the blocker still running. The total
        // of 2 then takes in the blocker's own callback.
        gate.open();
        ASSERT_TRUE(log.waitForTotal(2));
        EXPECT_EQ(mgr->cancelJob(waitingID), kHXStatusOK);   // finished: nothing to do
        EXPECT_EQ(mgr->shutdown(), kHXStatusOK);
        EXPECT_EQ(log.entry(2).calls, 1);
        EXPECT_EQ(log.entry(1).status, kHXStatusOK);
        // Checked again at the end: the freed worker must skip the cancelled entry, and the second
        // cancel must not reach the job's cancel() again.
        EXPECT_EQ(waiting->mRuns.load(), 0);
        EXPECT_EQ(waiting->cancels(), 1);
    }
}

// Cancels by the two routes in turn: the progress item ID is refused because the job is not user
// cancelable, while the plain job ID goes through.
TEST(HXBackgroundTaskMgr, CancelWhileRunningReachesTheJobAndBothHandles)
{
    CallbackLog log;
    HXLogCapture capture;
    Counter started;
    // Signals its start before waiting, so the cancel surely hits a running job. If the stage
    // handle did not carry the cancel, the body would return OK and the status check would fail.
    auto job = TestJobRef::make(1, [&](TestJob& inJob) -> int {
        started.add();
        if (!inJob.waitForCancel())
            return int(kHXStatusTimeout);
        // What a job polling its stage handle sees.
        return HXProgressGetCancel(inJob.taskContext->stageProgress()) ? kHXStatusCancelled : kHXStatusOK;
    });
    int id = 0;
    auto mgr = startedMgr(2);
    ASSERT_EQ(submit(*mgr, job.get(), log, id, [](HXBackgroundTaskMgrJobParams& p) { p.setUserCancelable(false); }),
              kHXStatusOK);
    ASSERT_TRUE(started.waitFor(1));

    // The progress display may not cancel this job; its owner may.
    EXPECT_EQ(mgr->cancelJob(HXBackgroundTaskMgr::progressItemID(id)), kHXStatusNotSupported);
    EXPECT_GE(capture.countStatus(kHXStatusNotSupported), 1);
    // A refused cancel must leave no trace in the job, or the final count of one cancel would hide
    // it.
    EXPECT_EQ(job->cancels(), 0);
    EXPECT_EQ(mgr->cancelJob(id), kHXStatusOK);

    ASSERT_TRUE(log.waitForTotal(1));
    const CallbackLog::Entry e = log.entry(1);
    EXPECT_EQ(e.status, kHXStatusCancelled);
    EXPECT_EQ(e.runsAtCallback, 1);
    EXPECT_TRUE(HXProgressGetCancel(job->taskContext->progress()));
    EXPECT_EQ(mgr->shutdown(), kHXStatusOK);
    EXPECT_EQ(job->cancels(), 1);
    // A cancelled job is an expected outcome and must not appear in the log as a failure, unlike
    // the refused cancel above.
    EXPECT_EQ(capture.countStatus(kHXStatusCancelled), 0);
}

// Many short jobs, cancelled from several threads at random moments (while queued, while being
// added, while starting, while running, after finishing): every job gets exactly one callback,
// and every job is released once the manager is done with it.
TEST(HXBackgroundTaskMgr, CancelStormGivesExactlyOneCallbackPerJob)
{
    constexpr int kJobs = 3000;
    constexpr int kCancellers = 4;
    CallbackLog log;
    std::atomic<int> destroyed{0};
    std::vector<std::atomic<int>> ids(kJobs);
    // Zero stands for a job not submitted yet; the cancelling threads skip it, since cancelling ID
    // 0 is an error and not a harmless miss.
    for (auto& id : ids)
        id = 0;

    // Some jobs are cancelled from inside jobAdded, before the manager has queued them.
    std::atomic<int> addedSeen{0};
    auto mgr = startedMgr(4);
    // The direct connection runs this handler inside the emitting call, which is what places the
    // cancel before the job is queued. A queued connection would deliver it too late, if at all,
    // as no event loop runs here.
    QObject::connect(mgr.get(), &HXBackgroundTaskMgr::jobAdded, mgr.get(),
                     [&](int inJobID, const QString& inItemID, const QString&, double) {
                         // Every seventh signal cancels its job: with 3000 jobs these are numbers
                         // 7, 14, up to 2996, so 428 jobs.
                         if (++addedSeen % 7 == 0) {
                             EXPECT_EQ(mgr->cancelJob(inItemID), kHXStatusOK);
                         }
                         EXPECT_EQ(inItemID, HXBackgroundTaskMgr::progressItemID(inJobID));
                     },
                     Qt::DirectConnection);

    std::atomic<bool> stop{false};
    std::vector<std::thread> cancellers;
    for (int c = 0; c < kCancellers; ++c)
        cancellers.emplace_back([&, c] {
            // A different seed for each thread, so that they do not all pick the same jobs in
            // step. The picks repeat from run to run, but their timing against the workers does
            // not.
            std::mt19937 rng(1234 + c);
            std::uniform_int_distribution<int> pick(0, kJobs - 1);
            while (!stop.load()) {
                const int id = ids[pick(rng)].load();
                if (id == 0) {
                    std::this_thread::yield();
                    continue;
                }
                // Whatever state the job is in, queued, running or long finished, cancelling an ID
                // that was once issued must succeed.
                const int status = rng() % 2 ? mgr->cancelJob(id)
                                                : mgr->cancelJob(HXBackgroundTaskMgr::progressItemID(id));
                EXPECT_EQ(status, kHXStatusOK);
            }
        });

    for (int i = 0; i < kJobs; ++i) {
        // A little work that stops early when cancelled, so cancels land before, during and
        // after run.
        auto job = TestJobRef::make(i, [i](TestJob& inJob) -> int {
            // The length depends on the tag: i % 5 gives 0, 20, 40, 60 or 80 steps, so a fifth of
            // the jobs end at once and the others leave a window for a cancel during the run.
            for (int step = 0; step < (i % 5) * 20; ++step) {
                if (HXProgressGetCancel(inJob.taskContext->stageProgress()))
                    return int(kHXStatusCancelled);
                std::this_thread::yield();
            }
            return int(kHXStatusOK);
        }, &destroyed);
        int id = 0;
        ASSERT_EQ(submit(*mgr, job.get(), log, id), kHXStatusOK);
        // Published only after addJob returned, so by then the job may already be running or done.
        // Cancels before that point come only from the jobAdded handler.
        ids[i] = id;
        // job goes out of scope here: the manager's reference is the only one left.
    }
    ASSERT_TRUE(log.waitForTotal(kJobs));
    // The cancelling threads run on until all callbacks are in, so finished jobs get cancelled
    // too. They are joined before shutdown, so that no cancel call overlaps it.
    stop = true;
    for (std::thread& t : cancellers)
        t.join();
    EXPECT_EQ(mgr->shutdown(), kHXStatusOK);

    EXPECT_EQ(log.total(), kJobs);
    int cancelledBeforeRun = 0;
    for (int i = 0; i < kJobs; ++i) {
        const CallbackLog::Entry e = log.entry(i);
        ASSERT_EQ(e.calls, 1) << "job " << i;
        EXPECT_GE(e.refCountAtCallback, 1) << "job " << i;
        // A job that never ran must have been cancelled. One that did run may have ended either
        // way, since a cancel can arrive after its last poll, so only its run count is checked.
        if (e.runsAtCallback == 0) {
            EXPECT_EQ(e.status, kHXStatusCancelled) << "job " << i;
            ++cancelledBeforeRun;
        } else {
            EXPECT_EQ(e.runsAtCallback, 1) << "job " << i;
        }
    }
    // The test keeps no references of its own, so a smaller number would mean that the manager
    // still holds on to some jobs.
    EXPECT_EQ(destroyed.load(), kJobs);
    // The jobAdded cancels alone guarantee some jobs never ran.
    EXPECT_GE(cancelledBeforeRun, kJobs / 7);
}

// Shutdown must end running and queued jobs alike, each with one cancelled callback, and a job
// handed in afterwards must be refused without being kept.
TEST(HXBackgroundTaskMgr, ShutdownCancelsQueuedAndRunningJobsAndRefusesNewOnes)
{
    CallbackLog log;
    HXLogCapture capture;
    Counter started;
    auto mgr = startedMgr(2);
    std::vector<TestJobRef> jobs;
    // Tags 0 and 1 run until cancelled; 2 to 6 wait in the queue.
    for (int i = 0; i < 7; ++i) {
        jobs.push_back(TestJobRef::make(i, [&](TestJob& inJob) -> int {
            started.add();
            return inJob.waitForCancel() ? kHXStatusCancelled : kHXStatusTimeout;
        }));
        int id = 0;
        ASSERT_EQ(submit(*mgr, jobs.back().get(), log, id), kHXStatusOK);
        // Both workers are known to be occupied by tags 0 and 1 before more jobs are added, which
        // is what makes the expected run counts of 1 and 0 further down certain.
        if (i == 1) {
            ASSERT_TRUE(started.waitFor(2));
        }
    }
    EXPECT_EQ(mgr->shutdown(), kHXStatusOK);

    // Every callback has returned by the time shutdown returns.
    EXPECT_EQ(log.total(), 7);
    for (const TestJobRef& job : jobs) {
        SCOPED_TRACE(job->mTag);
        const CallbackLog::Entry e = log.entry(job->mTag);
        EXPECT_EQ(e.calls, 1);
        EXPECT_EQ(e.status, kHXStatusCancelled);
        EXPECT_EQ(e.runsAtCallback, job->mTag < 2 ? 1 : 0);
        EXPECT_EQ(job->cancels(), 1);
        EXPECT_EQ(job->refCount(), 1);   // only the test's own reference is left
    }

    auto late = TestJobRef::make(99);
    int lateID = -1;
    // The ID starts at -1 so that the 0 checked next can only have been written by the refused
    // addJob.
    EXPECT_EQ(submit(*mgr, late.get(), log, lateID), kHXStatusServiceNotRunning);
    EXPECT_EQ(lateID, 0);
    EXPECT_EQ(capture.countStatus(kHXStatusServiceNotRunning), 1);
    EXPECT_EQ(late->refCount(), 1);
    // A refused job must come back as it went in: no context attached and no reference added.
    EXPECT_FALSE(late->taskContext);
    EXPECT_EQ(mgr->shutdown(), kHXStatusOK);   // a second shutdown does nothing
    EXPECT_EQ(log.total(), 7);
    EXPECT_EQ(capture.countStatus(kHXStatusCancelled), 0);
}

// The manager keeps a job alive until its callback returned, whether the submitter kept its
// reference or dropped it right after addJob, and lets go of it afterwards.
TEST(HXBackgroundTaskMgr, HoldsEachJobUntilItsCallbackReturned)
{
    CallbackLog log;
    std::atomic<int> destroyed{0};
    Gate gate;
    Counter blockerStarted;
    std::vector<TestJobRef> kept;
    // Holds the only worker until the gate opens, so that the ten jobs below stay queued while
    // their reference counts are checked.
    auto blocker = TestJobRef::make(0, [&](TestJob&) -> int {
        blockerStarted.add();
        return gate.wait() ? kHXStatusOK : kHXStatusTimeout;
    }, &destroyed);
    int id = 0;
    auto mgr = startedMgr(1);
    ASSERT_EQ(submit(*mgr, blocker.get(), log, id), kHXStatusOK);
    ASSERT_TRUE(blockerStarted.waitFor(1));
    // Copies the reference before the local one is dropped, so exactly one stays with the test, as
    // the count of 1 at the end requires.
    kept.push_back(blocker);
    blocker.reset();

    std::vector<int> cancelIDs;
    for (int i = 1; i <= 10; ++i) {
        auto job = TestJobRef::make(i, TestJob::Body{}, &destroyed);
        EXPECT_EQ(job->refCount(), 1);
        ASSERT_EQ(submit(*mgr, job.get(), log, id), kHXStatusOK);
        // One reference is the test's and one the manager's. This is exact only because the worker
        // is blocked and the job cannot finish meanwhile.
        EXPECT_EQ(job->refCount(), 2);
        if (i % 2 == 0)
            kept.push_back(job);   // the others are dropped right here
        // Together with the line above this gives all four cases: kept and run (2, 4), dropped and
        // run (1, 3, 5), kept and cancelled (6, 8, 10), dropped and cancelled (7, 9).
        if (i > 5)
            cancelIDs.push_back(id);   // these end without running
    }
    for (const int cancelID : cancelIDs)
        EXPECT_EQ(mgr->cancelJob(cancelID), kHXStatusOK);
    gate.open();
    ASSERT_TRUE(log.waitForTotal(11));
    EXPECT_EQ(mgr->shutdown(), kHXStatusOK);

    for (int i = 0; i <= 10; ++i)
        EXPECT_GE(log.entry(i).refCountAtCallback, 1) << "job " << i;
    // Of the eleven jobs the test keeps the blocker and the five even tags, so only tags 1, 3, 5,
    // 7 and 9 may be gone by now.
    EXPECT_EQ(destroyed.load(), 5);   // the dropped ones, and no other
    for (const TestJobRef& job : kept)
        EXPECT_EQ(job->refCount(), 1) << "job " << job->mTag;
    // Releases the test's last references. Reaching 11 shows that the six kept jobs had no other
    // owner left.
    kept.clear();
    EXPECT_EQ(destroyed.load(), 11);
}

// With four threads, six jobs of a client limited to one must run one after another, while a job
// of a second client runs beside them.
TEST(HXBackgroundTaskMgr, ClientLimitSerialisesAClientButNotOthers)
{
    CallbackLog log;
    std::mutex mutex;
    int runningSerial = 0, maxSerial = 0;
    Counter serialStarted, otherStarted;
    auto mgr = startedMgr(4);
    int serialClient = 0, otherClient = 0;
    ASSERT_EQ(mgr->makeClientID(serialClient), kHXStatusOK);
    ASSERT_EQ(mgr->makeClientID(otherClient), kHXStatusOK);
    EXPECT_NE(serialClient, otherClient);
    ASSERT_EQ(mgr->setClientConfig(serialClient, {1}), kHXStatusOK);
    ASSERT_EQ(mgr->setClientConfig(otherClient, {2}), kHXStatusOK);

    // Tracks how many serial jobs are inside the body at once. The lock is released before the
    // wait: held across it, an overlapping job would block on the lock instead of being counted,
    // and the overlap would go unseen.
    auto serialBody = [&](TestJob& inJob) -> int {
        {
            std::lock_guard<std::mutex> lock(mutex);
            maxSerial = std::max(maxSerial, ++runningSerial);
        }
        serialStarted.add();
        // The first serial job waits for the other client's job: both must run at once.
        const bool ok = inJob.mTag != 0 || otherStarted.waitFor(1);
        // The count drops only after the wait, so job 0 counts as running all the time it waits
        // for the other client.
        std::lock_guard<std::mutex> lock(mutex);
        --runningSerial;
        return ok ? kHXStatusOK : kHXStatusTimeout;
    };
    for (int i = 0; i < 6; ++i) {
        auto job = TestJobRef::make(i, serialBody);
        int id = 0;
        ASSERT_EQ(submit(*mgr, job.get(), log, id, [&](HXBackgroundTaskMgrJobParams& p) { p.setClientID(serialClient); }),
                  kHXStatusOK);
    }
    // Waits for a serial job just as job 0 waits for this one, so both can succeed only while
    // running at the same time. Were the limit applied to all clients, one of them would end with
    // a timeout.
    auto other = TestJobRef::make(100, [&](TestJob&) -> int {
        otherStarted.add();
        return serialStarted.waitFor(1) ? kHXStatusOK : kHXStatusTimeout;
    });
    int id = 0;
    ASSERT_EQ(submit(*mgr, other.get(), log, id, [&](HXBackgroundTaskMgrJobParams& p) { p.setClientID(otherClient); }),
              kHXStatusOK);
    ASSERT_TRUE(log.waitForTotal(7));
    EXPECT_EQ(maxSerial, 1);
    for (const int tag : {0, 1, 2, 3, 4, 5, 100})
        EXPECT_EQ(log.entry(tag).status, kHXStatusOK) << "job " << tag;
}

// All four jobs are queued behind a blocker on a single worker, so the order in which they run is
// the manager's choice and not a matter of timing.
TEST(HXBackgroundTaskMgr, QueuedNormalJobsStartBeforeLowPriorityOnes)
{
    CallbackLog log;
    Gate gate;
    Counter blockerStarted;
    std::mutex mutex;
    std::vector<int> order;
    // One worker writes the order, but the test's thread reads it, hence the lock on both sides.
    auto record = [&](TestJob& inJob) -> int {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(inJob.mTag);
        return kHXStatusOK;
    };
    auto blocker = TestJobRef::make(0, [&](TestJob&) -> int {
        blockerStarted.add();
        return gate.wait() ? kHXStatusOK : kHXStatusTimeout;
    });
    int id = 0;
    auto mgr = startedMgr(1);
    ASSERT_EQ(submit(*mgr, blocker.get(), log, id), kHXStatusOK);
    ASSERT_TRUE(blockerStarted.waitFor(1));
    for (const int tag : {1, 2, 3, 4}) {
        // 1 and 3 low priority.
        auto job = TestJobRef::make(tag, record);
        // tag % 2 is 1 for tags 1 and 3, which become low priority, and 0 for tags 2 and 4.
        ASSERT_EQ(submit(*mgr, job.get(), log, id, [tag](HXBackgroundTaskMgrJobParams& p) { p.setLowPriority(tag % 2); }),
                  kHXStatusOK);
    }
    gate.open();
    ASSERT_TRUE(log.waitForTotal(5));
    std::lock_guard<std::mutex> lock(mutex);
    // Normal jobs come first, and within each priority the order of submission is kept: 2 before
    // 4, then 1 before 3.
    EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3}));
}

// Three jobs cover the signals: one with many updates, one hidden from progress and one that fails
// without reporting any stage.
TEST(HXBackgroundTaskMgr, ProgressSignalsReachAQueuedReceiverInOrder)
{
    CallbackLog log;
    // One record for all three signals: 'a' for added, 'p' for progress, 'f' for finished. Fields
    // that a signal does not carry stay empty or 0.
    struct Event {
        char kind;
        int jobID;
        QString itemID;
        QString title;
        double fraction;
        QString text;
        int status;
    };
    // Needs no lock: the queued connections run the handlers in the receiver's thread, which is
    // the test's own, from inside its event loop.
    std::vector<Event> events;   // GUI thread only
    QObject receiver;
    QEventLoop loop;
    int finished = 0;
    auto mgr = startedMgr(2);
    QObject::connect(mgr.get(), &HXBackgroundTaskMgr::jobAdded, &receiver,
                     [&](int inID, const QString& inItem, const QString& inTitle, double inFraction) {
                         events.push_back({'a', inID, inItem, inTitle, inFraction, {}, 0});
                     },
                     Qt::QueuedConnection);
    QObject::connect(mgr.get(), &HXBackgroundTaskMgr::jobProgress, &receiver,
                     [&](int inID, const QString& inItem, const QString& inTitle, double inFraction, const QString& inText) {
                         events.push_back({'p', inID, inItem, inTitle, inFraction, inText, 0});
                     },
                     Qt::QueuedConnection);
    QObject::connect(mgr.get(), &HXBackgroundTaskMgr::jobFinished, &receiver,
                     [&](int inID, const QString& inItem, const QString& inTitle, double inFraction, int inStatus) {
                         // Two finishes end the loop, those of the shown and the failing job; the
                         // hidden one must not send any.
                         events.push_back({'f', inID, inItem, inTitle, inFraction, {}, inStatus});
                         if (++finished == 2)
                             loop.quit();
                     },
                     Qt::QueuedConnection);
    // Ends the loop if a finish signal never comes; the check of the finished count after the loop
    // then fails.
    QTimer::singleShot(std::chrono::milliseconds(kWaitLimit), &loop, &QEventLoop::quit);

    // 10000 updates at a scale of 100: the receiver sees about 100 of them, not 10000.
    auto shown = TestJobRef::make(1, [](TestJob& inJob) -> int {
        HXProgressRef p = inJob.taskContext->stageProgress();
        HX_CHECK(HXProgressDoProgressBeginStage(p, 0, QStringLiteral("Measuring"), 10000));
        for (int step = 1; step <= 10000; ++step)
            HX_CHECK(HXProgressDoProgressUpdateStage(p, step));
        return HXProgressDoProgressEndStage(p);
    });
    // Reports a stage like the shown job does, so the absence of its events is due to its setting
    // and not to its silence.
    auto hidden = TestJobRef::make(2, [](TestJob& inJob) -> int {
        HXProgressRef p = inJob.taskContext->stageProgress();
        HX_CHECK(HXProgressDoProgressBeginStage(p, 0, QStringLiteral("Hidden"), 2));
        return HXProgressDoProgressEndStage(p);
    });
    auto failing = TestJobRef::make(3, [](TestJob&) -> int { return int(kHXStatusNotFound); });
    int shownID = 0, hiddenID = 0, failingID = 0;
    ASSERT_EQ(submit(*mgr, shown.get(), log, shownID, [](HXBackgroundTaskMgrJobParams& p) {
                  p.setTitle(QStringLiteral("Analyze"));
                  p.setProgressScale(100);
              }),
              kHXStatusOK);
    ASSERT_EQ(submit(*mgr, hidden.get(), log, hiddenID, [](HXBackgroundTaskMgrJobParams& p) { p.setShowProgress(false); }),
              kHXStatusOK);
    ASSERT_EQ(submit(*mgr, failing.get(), log, failingID, [](HXBackgroundTaskMgrJobParams& p) { p.setTitle(QStringLiteral("Face")); }),
              kHXStatusOK);
    // The jobs may well be done before this starts. Their signals wait in the event queue and are
    // handled here, so nothing is lost and quit() is only called while the loop runs.
    loop.exec();
    ASSERT_EQ(finished, 2);

    std::vector<Event> shownEvents, failingEvents;
    for (const Event& e : events) {
        // No event may belong to the hidden job, which is why whatever is not the shown job's can
        // be put down to the failing one below.
        EXPECT_NE(e.jobID, hiddenID);
        (e.jobID == shownID ? shownEvents : failingEvents).push_back(e);
    }
    ASSERT_GE(shownEvents.size(), 3u);
    EXPECT_EQ(shownEvents.front().kind, 'a');
    EXPECT_EQ(shownEvents.back().kind, 'f');
    EXPECT_EQ(shownEvents.back().status, kHXStatusOK);
    EXPECT_DOUBLE_EQ(shownEvents.back().fraction, 1.0);
    // At most 105 events, where passing on each of the 10000 steps would give more than 10000.
    EXPECT_LE(shownEvents.size(), 2u + 101u + 2u);
    double last = 0.0;
    // Leaves out the first and last event, which were checked above. Everything between must be
    // progress that never goes backwards, though equal fractions are allowed.
    for (size_t i = 1; i + 1 < shownEvents.size(); ++i) {
        const Event& e = shownEvents[i];
        EXPECT_EQ(e.kind, 'p');
        EXPECT_EQ(e.itemID, HXBackgroundTaskMgr::progressItemID(shownID));
        EXPECT_EQ(e.title, QStringLiteral("Analyze"));
        EXPECT_EQ(e.text, QStringLiteral("Measuring"));
        EXPECT_GE(e.fraction, last);
        last = e.fraction;
    }
    // The thinning of updates must not swallow the last one: step 10000 of 10000 has to arrive as
    // 1.0 before the finish event.
    EXPECT_DOUBLE_EQ(last, 1.0);

    // This job never begins a stage, so only its added and finished events may arrive, with its
    // own status and title.
    ASSERT_EQ(failingEvents.size(), 2u);
    EXPECT_EQ(failingEvents[0].kind, 'a');
    EXPECT_EQ(failingEvents[1].kind, 'f');
    EXPECT_EQ(failingEvents[1].status, kHXStatusNotFound);
    EXPECT_EQ(failingEvents[1].title, QStringLiteral("Face"));
}

// Walks through the refusals in the order of a manager's life: before the start, while running,
// from inside a callback, and after shutdown.
TEST(HXBackgroundTaskMgr, RefusesCallsOutOfOrderOrWithBadArguments)
{
    HXLogCapture capture;
    CallbackLog log;
    HXBackgroundTaskMgr mgr;
    auto job = TestJobRef::make(1);
    int id = -1;
    EXPECT_EQ(submit(mgr, job.get(), log, id), kHXStatusServiceNotRunning);   // not started yet
    EXPECT_EQ(id, 0);
    EXPECT_EQ(mgr.setThreads(0), kHXStatusBadInput);
    EXPECT_EQ(mgr.loadConfig({{QString::fromLatin1(HXBackgroundTaskMgr::kConfigThreads), QStringLiteral("many")}}),
              kHXStatusBadInput);
    ASSERT_EQ(mgr.setThreads(1), kHXStatusOK);
    ASSERT_EQ(mgr.initialize(), kHXStatusOK);
    EXPECT_EQ(mgr.initialize(), kHXStatusBadInput);
    EXPECT_EQ(mgr.setThreads(2), kHXStatusBadInput);

    // These parameters have no callback, and none is needed, since each addJob that uses them is
    // refused.
    auto params = HXRef<HXBackgroundTaskMgrJobParams>::make();
    EXPECT_EQ(mgr.addJob(nullptr, params.get(), id), kHXStatusBadInput);
    EXPECT_EQ(mgr.addJob(job.get(), nullptr, id), kHXStatusBadInput);
    params->setClientID(4711);
    EXPECT_EQ(mgr.addJob(job.get(), params.get(), id), kHXStatusBadInput);   // never made
    // After four refused submissions, three with this job and one with none, only the test's
    // reference may remain.
    EXPECT_EQ(job->refCount(), 1);
    EXPECT_EQ(mgr.setClientConfig(4711, {1}), kHXStatusBadInput);
    int client = 0;
    ASSERT_EQ(mgr.makeClientID(client), kHXStatusOK);
    EXPECT_EQ(mgr.setClientConfig(client, {0}), kHXStatusBadInput);

    // A callback may call the manager: no lock is held, and shutdown refuses to join itself.
    std::atomic<int> cancelInCallback{-1}, shutdownInCallback{-1};
    auto selfCalling = TestJobRef::make(2);
    auto selfParams = HXRef<HXBackgroundTaskMgrJobParams>::make();
    Counter done;
    int selfID = 0;
    // Runs on a manager thread, where shutdown would have to wait for the very thread that calls
    // it. The results go to atomics and are checked by the test once the counter has been raised,
    // which is why that comes last.
    selfParams->setCallback([&](IHXBackgroundTaskMgrImplementation*, int, const QVector<HXBackgroundTaskProgressError>&) {
        cancelInCallback = mgr.cancelJob(selfID);
        shutdownInCallback = mgr.shutdown();
        done.add();
    });
    // selfID is written before the gate opens the only worker.
    Gate gate;
    Counter blockerStarted;
    auto blocker = TestJobRef::make(3, [&](TestJob&) -> int {
        blockerStarted.add();
        return gate.wait() ? kHXStatusOK : kHXStatusTimeout;
    });
    ASSERT_EQ(submit(mgr, blocker.get(), log, id), kHXStatusOK);
    ASSERT_TRUE(blockerStarted.waitFor(1));
    ASSERT_EQ(mgr.addJob(selfCalling.get(), selfParams.get(), selfID), kHXStatusOK);
    // The first submission is still waiting behind the blocker here, so the refusal concerns a job
    // that is queued and not one already finished.
    EXPECT_EQ(mgr.addJob(selfCalling.get(), selfParams.get(), id), kHXStatusBadInput);   // submitted once only
    gate.open();
    ASSERT_TRUE(done.waitFor(1));
    EXPECT_EQ(cancelInCallback.load(), kHXStatusOK);
    EXPECT_EQ(shutdownInCallback.load(), kHXStatusBadInput);

    // Three kinds of bad ID are told apart: 0 is never a valid job ID, 1000000 could be one but
    // was not issued, and the texts are not progress item IDs.
    EXPECT_EQ(mgr.cancelJob(0), kHXStatusBadInput);
    EXPECT_EQ(mgr.cancelJob(1000000), kHXStatusNotFound);
    EXPECT_EQ(mgr.cancelJob(QStringLiteral("Analyze")), kHXStatusBadInput);
    EXPECT_EQ(mgr.cancelJob(QString()), kHXStatusBadInput);
    // Must be called here and not left to the destructor: the manager is declared before the gate,
    // the counters and the ID that its jobs and callbacks refer to, so these locals would be
    // destroyed before it.
    EXPECT_EQ(mgr.shutdown(), kHXStatusOK);
    EXPECT_EQ(mgr.cancelJob(selfID), kHXStatusOK);

    // Every refusal left its trail.
    EXPECT_EQ(capture.countStatus(kHXStatusServiceNotRunning), 1);
    // A lower bound, since fourteen of the calls above return this status; the refusal before the
    // start happens once and is counted exactly.
    EXPECT_GE(capture.countStatus(kHXStatusBadInput), 13);
    EXPECT_GE(capture.countStatus(kHXStatusNotFound), 1);
}
