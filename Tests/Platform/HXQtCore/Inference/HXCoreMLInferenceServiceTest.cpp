/*
 * Exercises the inference service from model lookup to shutdown, using a scripted provider in
 * place of a real model. A job names a model and holds a provider; the service evaluates the
 * provider on the calling thread for synchronous jobs, or on one of its own threads followed by
 * one callback for asynchronous ones. Gates hold evaluations at a known point, a graveyard counts
 * destroyed providers, and a pending count tells a test when its callbacks have come. The service
 * is a shared instance, so the fixture stops, configures and starts it before a test and stops it
 * afterwards.
 */
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Holds evaluations until the test opens it, and lets the test wait until a number of them
// are inside evaluate.
class Gate {
public:
    void pass()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The count is never lowered: it tells how many evaluations have arrived, not how many are
        // still held.
        ++mWaiting;
        // Arrivals and the opening share one condition variable, so everyone is woken and rechecks
        // their own predicate.
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mOpen; });
    }
    void waitForWaiting(int inCount)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mWaiting >= inCount; });
    }
    // The gate stays open for good, and evaluations that arrive later pass straight through.
    void open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mWaiting = 0;
    bool mOpen = false;
};

// Counts destroyed providers and lets the test wait for a number of them.
class Graveyard {
public:
    void bury()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mCount;
        mChanged.notify_all();
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }
    // Needed where the last reference is dropped by a service thread some time after the callback,
    // a moment no callback can announce.
    void waitFor(int inCount)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mCount >= inCount; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mCount = 0;
};

// A scripted model run: returns the chosen status, doubles its input into its output on
// success, and records where and with what it ran.
class ScriptedProvider : public IHXCoreMLFeatureProvider {
public:
    // The gate and graveyard are borrowed and must outlive the provider, whose destructor still
    // uses the graveyard. A null problem leaves the provider usable with the test model.
    explicit ScriptedProvider(int inStatus = kHXStatusOK, Gate* inGate = nullptr, Graveyard* inGraveyard = nullptr,
                              CFStringRef inProblem = nullptr)
        : mStatus(inStatus), mGate(inGate), mGraveyard(inGraveyard), mProblem(inProblem)
    {
    }
    ~ScriptedProvider() override
    {
        if (mGraveyard)
            mGraveyard->bury();
    }

    CFStringRef problem() const override { return mProblem; }

    int evaluate(const HXCoreMLModelInfo& inModel, HXProgressRef) override
    {
        // Counted before the gate, so a held evaluation is already visible.
        ++mEvaluations;
        mThread = std::this_thread::get_id();
        mModel = inModel;
        if (mGate)
            mGate->pass();
        // On failure the output keeps its initial -1, which shows that nothing was computed.
        if (mStatus == kHXStatusOK)
            mOutput = mInput * 2;
        return mStatus;
    }

    int mInput = 0;
    int mOutput = -1;
    std::atomic<int> mEvaluations{0};
    // The plain fields are written on the evaluating thread; tests read them after a synchronous
    // call has returned or after a callback has passed through a mutex.
    std::thread::id mThread;
    HXCoreMLModelInfo mModel;

private:
    int mStatus;
    Gate* mGate;
    Graveyard* mGraveyard;
    CFStringRef mProblem;
};

// The callers' pattern: a count of outstanding jobs under a mutex, waited on until it is 0.
// (Standard types rather than QMutex and QWaitCondition, which ThreadSanitizer cannot see into.)
struct Pending {
    // The count must be raised before a callback can lower it: either set before scheduling, or
    // raised with this mutex held across scheduleJob.
    std::mutex mutex;
    std::condition_variable zero;
    int count = 0;

    void done()
    {
        std::lock_guard<std::mutex> lock(mutex);
        --count;
        // Notified under the lock, so the waiting test cannot go on and destroy this object while
        // notify_all is still running.
        zero.notify_all();
    }
    void waitForZero()
    {
        std::unique_lock<std::mutex> lock(mutex);
        zero.wait(lock, [this] { return count == 0; });
    }
};

const CFStringRef kTestProblem = CFSTR("test-problem");
const CFStringRef kTestModel = CFSTR("TestModel.1");

class HXCoreMLInferenceServiceTest : public ::testing::Test {
protected:
    void SetUp() override { start(4); }
    void TearDown() override { mService->shutdown(); }

    void start(int inThreads)
    {
        // Tests call this again to change the thread count, so a running service is stopped first.
        // The configuration goes in before startup, and the test manifest after it, because a
        // stopped service refuses registrations.
        mService->shutdown();
        HXCoreMLConfigureParams params;
        params.mThreadCount = inThreads;
        ASSERT_EQ(mService->configure(params), kHXStatusOK);
        ASSERT_EQ(mService->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
        ASSERT_EQ(mService->registerManifest(HXCoreMLManifest(kTestModel, kTestProblem, 1, CFSTR("Test"))), kHXStatusOK);
    }

    static HXRef<HXCoreMLInferenceJob> makeJob(IHXCoreMLFeatureProvider* inProvider, CFStringRef inModel = kTestModel)
    {
        // The job holds its own reference to the provider, so callers may release theirs at once.
        // A null provider is allowed here and is refused when the job is scheduled.
        auto job = HXRef<HXCoreMLInferenceJob>::make();
        job->setModelID(inModel);
        job->setProvider(inProvider);
        return job;
    }

    HXCoreMLInferenceService* mService = HXCoreMLInferenceService::sharedInstance();
};

} // namespace

TEST_F(HXCoreMLInferenceServiceTest, ModelLookupByProblemAndVersion)
{
    // Registered out of version order; one model serves two problems at different versions.
    const CFStringRef problem = CFSTR("lookup-problem");
    ASSERT_EQ(mService->registerManifest(HXCoreMLManifest(CFSTR("M1"), problem, 1, CFSTR("One"))), kHXStatusOK);
    // Version 3 for the first problem and version 7 for the second: a version belongs to the pair
    // of problem and model, so asking the second problem for version 3 finds nothing.
    HXCoreMLManifest shared(CFSTR("M3"), problem, 3, CFSTR("Three"));
    shared.addProblem(CFSTR("other-problem"), 7, CFSTR("Other"));
    ASSERT_EQ(mService->registerManifest(shared), kHXStatusOK);
    ASSERT_EQ(mService->registerManifest(HXCoreMLManifest(CFSTR("M2"), problem, 2, CFSTR("Two"))), kHXStatusOK);

    struct Case {
        const char* problem;
        int version;
        int status;
        const char* modelID;
    };
    const Case cases[] = {
        {"lookup-problem", 1, kHXStatusOK, "M1"},
        {"lookup-problem", 2, kHXStatusOK, "M2"},
        {"lookup-problem", 3, kHXStatusOK, "M3"},
        {"other-problem", 7, kHXStatusOK, "M3"},
        {"other-problem", 3, kHXStatusNotFound, nullptr},
        {"lookup-problem", 4, kHXStatusNotFound, nullptr},
        {"no-such-problem", 1, kHXStatusNotFound, nullptr},
        {"auto-develop-acr", 1, kHXStatusOK, "HXAutoDevelopHistogram.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 v%2").arg(c.problem).arg(c.version).toStdString());
        // A fresh capture for this case, so a message from an earlier row cannot satisfy the
        // expectation below.
        HXLogCapture capture;
        CFStringRef modelID = nullptr;
        // A caller's own string, not the interned constant: lookups go by text.
        CFStringRef problemText = HXCFStringCreate(QString::fromUtf8(c.problem));
        EXPECT_EQ(mService->modelIDForProblem(problemText, c.version, &modelID), c.status);
        CFRelease(problemText);
        if (c.status == kHXStatusOK)
            EXPECT_EQ(HXCFStringGetQString(modelID), QString::fromUtf8(c.modelID));
        else
            EXPECT_GE(capture.countStatus(kHXStatusNotFound), 1);
    }

    int version = 0;
    CFStringRef modelID = nullptr;
    ASSERT_EQ(mService->latestModelInfoForProblem(problem, &version, &modelID), kHXStatusOK);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(HXCFStringGetQString(modelID), QStringLiteral("M3"));
    // Overwritten so that the 3 expected next cannot be left over from the previous call.
    version = -1;
    ASSERT_EQ(mService->latestVersionForProblem(problem, &version), kHXStatusOK);
    EXPECT_EQ(version, 3);

    QVector<HXCoreMLManifest> manifests;
    ASSERT_EQ(mService->manifestsForProblem(problem, &manifests), kHXStatusOK);
    ASSERT_EQ(manifests.size(), 3);
    QStringList names;
    for (const HXCoreMLManifest& m : manifests) {
        CFStringRef name = nullptr;
        ASSERT_TRUE(m.problemInfo(problem, &version, &name));
        names << QStringLiteral("%1:%2").arg(HXCFStringGetQString(name)).arg(version);
    }
    // Sorted by version although registered as 1, 3, 2, and the shared model answers with its name
    // for the problem asked about, "Three" and not "Other".
    EXPECT_EQ(names, QStringList({"One:1", "Two:2", "Three:3"}));
    EXPECT_FALSE(manifests[0].problemInfo(CFSTR("other-problem"), nullptr, nullptr));

    HXLogCapture capture;
    EXPECT_EQ(mService->latestVersionForProblem(CFSTR("no-such-problem"), &version), kHXStatusNotFound);
    EXPECT_EQ(mService->manifestsForProblem(CFSTR("no-such-problem"), &manifests), kHXStatusNotFound);
    // The list still held three manifests from the earlier call, so the failed lookup must have
    // emptied it.
    EXPECT_TRUE(manifests.isEmpty());
    EXPECT_GE(capture.countStatus(kHXStatusNotFound), 2);
}

// These models are present without being registered by the test; startup alone provides them.
TEST_F(HXCoreMLInferenceServiceTest, BuiltInModelsServeTheApplicationsProblems)
{
    for (CFStringRef problem : {kHXCoreMLProblemAutoDevelop, kHXCoreMLProblemAutoLevel, kHXCoreMLProblemAutoCrop,
                                kHXCoreMLProblemImageEmbedding, kHXCoreMLProblemFaceDetection}) {
        SCOPED_TRACE(HXCFStringGetQString(problem).toStdString());
        int version = -1;
        CFStringRef modelID = nullptr;
        EXPECT_EQ(mService->latestModelInfoForProblem(problem, &version, &modelID), kHXStatusOK);
        EXPECT_GE(version, 1);
        EXPECT_FALSE(HXCFStringGetQString(modelID).isEmpty());
    }
    CFStringRef encoder = nullptr;
    // The version output is optional and may be null.
    ASSERT_EQ(mService->latestModelInfoForProblem(kHXCoreMLProblemImageEmbedding, nullptr, &encoder), kHXStatusOK);
    EXPECT_EQ(HXCFStringGetQString(encoder), QStringLiteral("OpenClipImageEncoder"));
}

TEST_F(HXCoreMLInferenceServiceTest, RegistryRefusesAmbiguousOrEmptyManifests)
{
    HXLogCapture capture;
    // Same model id again; another model for a (problem, version) already served; no problem.
    EXPECT_EQ(mService->registerManifest(HXCoreMLManifest(kTestModel, CFSTR("p"), 5, CFSTR("x"))), kHXStatusBadInput);
    EXPECT_EQ(mService->registerManifest(HXCoreMLManifest(CFSTR("Other"), kTestProblem, 1, CFSTR("x"))),
              kHXStatusBadInput);
    EXPECT_EQ(mService->registerManifest(HXCoreMLManifest(CFSTR("Bare"))), kHXStatusBadInput);
    // One logged status for each of the three refusals.
    EXPECT_EQ(capture.countStatus(kHXStatusBadInput), 3);

    CFStringRef modelID = nullptr;
    // A refused manifest must not displace the one that already serves this problem and version.
    ASSERT_EQ(mService->modelIDForProblem(kTestProblem, 1, &modelID), kHXStatusOK);
    EXPECT_EQ(HXCFStringGetQString(modelID), HXCFStringGetQString(kTestModel));

    // The id handed out stays valid after its manifest is gone.
    ASSERT_EQ(mService->unregisterManifest(kTestModel), kHXStatusOK);
    EXPECT_EQ(HXCFStringGetQString(modelID), HXCFStringGetQString(kTestModel));
    EXPECT_EQ(mService->modelIDForProblem(kTestProblem, 1, &modelID), kHXStatusNotFound);
}

TEST_F(HXCoreMLInferenceServiceTest, CallsOutsideStartupAndShutdownFail)
{
    mService->shutdown();
    EXPECT_FALSE(mService->isRunning());
    HXLogCapture capture;
    int version = 0;
    CFStringRef modelID = nullptr;
    QVector<HXCoreMLManifest> manifests;
    EXPECT_EQ(mService->latestVersionForProblem(kHXCoreMLProblemAutoDevelop, &version), kHXStatusServiceNotRunning);
    EXPECT_EQ(mService->modelIDForProblem(kHXCoreMLProblemAutoDevelop, 1, &modelID), kHXStatusServiceNotRunning);
    EXPECT_EQ(mService->manifestsForProblem(kHXCoreMLProblemAutoDevelop, &manifests), kHXStatusServiceNotRunning);
    EXPECT_EQ(mService->registerManifest(HXCoreMLManifest(kTestModel, kTestProblem, 1, CFSTR("Test"))),
              kHXStatusServiceNotRunning);

    auto provider = HXRef<ScriptedProvider>::make();
    auto job = makeJob(provider.get());
    std::atomic<int> callbacks{0};
    job->setDoneCallback([&](int, IHXCoreMLFeatureProvider*) { ++callbacks; });
    EXPECT_EQ(mService->scheduleJob(job.get()), kHXStatusServiceNotRunning);
    EXPECT_EQ(mService->scheduleJobSync(job.get()), kHXStatusServiceNotRunning);
    // Four registry calls and two scheduling calls were refused, and each refusal has to be
    // logged.
    EXPECT_GE(capture.countStatus(kHXStatusServiceNotRunning), 6);

    EXPECT_EQ(mService->startup(nullptr), kHXStatusBadInput);
    EXPECT_FALSE(mService->isRunning());
    // The job was refused, so nothing may come back for it once the service runs again.
    start(2);
    // Stopping joins the service threads, so a callback that was wrongly kept would have run
    // before the counts are read.
    mService->shutdown();
    EXPECT_EQ(callbacks.load(), 0);
    EXPECT_EQ(provider->mEvaluations.load(), 0);
}

TEST_F(HXCoreMLInferenceServiceTest, SyncJobReturnsProviderStatusOnCallingThread)
{
    struct Case {
        int status;
        bool logged;
    };
    for (const Case& c : {Case{kHXStatusOK, false}, Case{kHXStatusBadInput, true}, Case{kHXStatusCancelled, false},
                          Case{kHXStatusOpenCVFailure, true}}) {
        SCOPED_TRACE(c.status);
        HXLogCapture capture;
        auto provider = HXRef<ScriptedProvider>::make(c.status);
        provider->mInput = 21;
        auto job = makeJob(provider.get());
        // These settings travel from the job into the model info that evaluate receives, where
        // they are compared below.
        job->mThreadCount = 3;
        job->mBatchSize = 1;
        job->mPixelBudget = 100000;
        job->mDumpIntermediates = true;
        bool called = false;
        job->setDoneCallback([&](int, IHXCoreMLFeatureProvider*) { called = true; });

        EXPECT_EQ(mService->scheduleJobSync(job.get()), c.status);
        EXPECT_EQ(provider->mThread, std::this_thread::get_id());
        // 21 doubled is 42; a failed run leaves the initial -1.
        EXPECT_EQ(provider->mOutput, c.status == kHXStatusOK ? 42 : -1);
        // A synchronous job reports through its return value, and a callback set on it is not
        // used.
        EXPECT_FALSE(called);
        EXPECT_EQ(capture.countStatus(c.status) > 0, c.logged);

        const HXCoreMLModelInfo& model = provider->mModel;
        EXPECT_EQ(HXCFStringGetQString(model.modelID), HXCFStringGetQString(kTestModel));
        EXPECT_TRUE(model.manifest.problemInfo(kTestProblem, nullptr, nullptr));
        EXPECT_EQ(model.threadCount, 3);
        EXPECT_EQ(model.batchSize, 1);
        EXPECT_EQ(model.pixelBudget, 100000);
        EXPECT_TRUE(model.dumpIntermediates);
    }
}

TEST_F(HXCoreMLInferenceServiceTest, JobsThatCannotRunAreRefusedBeforeEvaluation)
{
    auto cancelled = HXRef<HXProgress>::adopt(HXProgressCreate());
    cancelled->cancel();
    // Names a problem the test model does not serve, so the pairing is wrong although model and
    // provider both exist.
    auto provider = HXRef<ScriptedProvider>::make(kHXStatusOK, nullptr, nullptr, CFSTR("a-different-problem"));
    auto plain = HXRef<ScriptedProvider>::make();

    struct Case {
        const char* what;
        HXRef<HXCoreMLInferenceJob> job;
        int status;
    };
    // Apart from the wrong-problem case and the missing provider, the jobs share one plain
    // provider, whose evaluation count must stay 0 throughout.
    auto unknownModel = makeJob(plain.get(), CFSTR("NoSuchModel"));
    auto noProvider = makeJob(nullptr);
    auto wrongProblem = makeJob(provider.get());
    auto cancelledJob = makeJob(plain.get());
    cancelledJob->setProgress(cancelled.get());
    const Case cases[] = {
        {"unknown model", unknownModel, kHXStatusNotFound},
        {"no provider", noProvider, kHXStatusBadInput},
        {"provider for another problem", wrongProblem, kHXStatusBadInput},
        {"cancelled progress", cancelledJob, kHXStatusCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HXLogCapture capture;
        EXPECT_EQ(mService->scheduleJobSync(c.job.get()), c.status);
        EXPECT_EQ(capture.countStatus(c.status) > 0, c.status != kHXStatusCancelled);
    }
    EXPECT_EQ(mService->scheduleJobSync(nullptr), kHXStatusBadInput);
    EXPECT_EQ(provider->mEvaluations.load(), 0);
    EXPECT_EQ(plain->mEvaluations.load(), 0);

    // Asynchronously, a model that does not exist is refused at once; a cancelled progress
    // still gets its one callback.
    std::atomic<int> callbacks{0};
    unknownModel->setDoneCallback([&](int, IHXCoreMLFeatureProvider*) { ++callbacks; });
    // The refusal is the return value, so the callback stays unused; otherwise the caller would
    // hear of one failure twice.
    EXPECT_EQ(mService->scheduleJob(unknownModel.get()), kHXStatusNotFound);
    Pending pending;
    int cancelledStatus = -1;
    cancelledJob->setDoneCallback([&](int inStatus, IHXCoreMLFeatureProvider*) {
        cancelledStatus = inStatus;
        pending.done();
    });
    // Set before scheduling, because the callback may run before scheduleJob returns.
    pending.count = 1;
    // Acceptance and outcome are separate here: scheduling succeeds and the cancellation arrives
    // through the callback.
    ASSERT_EQ(mService->scheduleJob(cancelledJob.get()), kHXStatusOK);
    pending.waitForZero();
    // A plain int is enough: it is written before done() takes the mutex and read after
    // waitForZero has taken it.
    EXPECT_EQ(cancelledStatus, kHXStatusCancelled);
    // Joins the threads before the counts are read, so a late callback or evaluation would be
    // seen.
    mService->shutdown();
    EXPECT_EQ(callbacks.load(), 0);
    EXPECT_EQ(plain->mEvaluations.load(), 0);
}

TEST_F(HXCoreMLInferenceServiceTest, AsyncCallbackRunsOnceOnAServiceThread)
{
    auto provider = HXRef<ScriptedProvider>::make();
    provider->mInput = 5;
    auto job = makeJob(provider.get());
    Pending pending;
    std::atomic<int> calls{0};
    int status = -1;
    int output = -1;
    IHXCoreMLFeatureProvider* received = nullptr;
    std::thread::id callbackThread;
    job->setDoneCallback([&](int inStatus, IHXCoreMLFeatureProvider* inProvider) {
        ++calls;
        status = inStatus;
        received = inProvider;
        output = static_cast<ScriptedProvider*>(inProvider)->mOutput;
        callbackThread = std::this_thread::get_id();
        pending.done();
    });
    pending.count = 1;
    ASSERT_EQ(mService->scheduleJob(job.get()), kHXStatusOK);
    pending.waitForZero();

    EXPECT_EQ(status, kHXStatusOK);
    EXPECT_EQ(received, provider.get());
    EXPECT_EQ(output, 10);
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    // Evaluation and callback share one service thread, so the callback can read the provider's
    // outputs without locking.
    EXPECT_EQ(provider->mThread, callbackThread);
    // Joining the service threads settles anything still in flight: no second call.
    mService->shutdown();
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(HXCoreMLInferenceServiceTest, OneReusedJobSchedulesManyConcurrentInferences)
{
    // As the look jobs do: one job, refilled with a new provider and callback per photo, the
    // pending count raised under the mutex across scheduleJob.
    constexpr int kJobs = 200;
    // Refilling the job while earlier inferences are queued works only if scheduling takes over
    // its provider and callback; later setters must not reach them.
    auto job = HXRef<HXCoreMLInferenceJob>::make();
    job->setModelID(kTestModel);
    Pending pending;
    std::mutex resultsMutex;
    std::vector<int> calls(kJobs, 0);
    std::vector<int> outputs(kJobs, -1);
    std::set<std::thread::id> threads;
    Graveyard graveyard;
    for (int i = 0; i < kJobs; ++i) {
        // Every tenth provider fails (0, 10, 20 and so on, 20 of 200), which mixes both outcomes
        // in the queue.
        auto* provider = new ScriptedProvider(i % 10 == 0 ? kHXStatusBadInput : kHXStatusOK, nullptr, &graveyard);
        provider->mInput = i;
        job->setProvider(provider);
        job->setDoneCallback([&, i](int inStatus, IHXCoreMLFeatureProvider* inProvider) {
            {
                // Released before pending.done(), so the two mutexes are never held together in
                // the callback.
                std::lock_guard<std::mutex> lock(resultsMutex);
                ++calls[i];
                outputs[i] = inStatus == kHXStatusOK ? static_cast<ScriptedProvider*>(inProvider)->mOutput : inStatus;
                threads.insert(std::this_thread::get_id());
            }
            pending.done();
        });
        // Held until the count is raised: a quick callback blocks in done() meanwhile. Without it
        // the callback could lower 0 to -1, and the raise to 0 would then look like completion of
        // all jobs.
        std::unique_lock<std::mutex> lock(pending.mutex);
        ASSERT_EQ(mService->scheduleJob(job.get()), kHXStatusOK);
        ++pending.count;
        lock.unlock();
        provider->Release();   // the service keeps it until the callback has returned
    }
    pending.waitForZero();

    for (int i = 0; i < kJobs; ++i) {
        EXPECT_EQ(calls[i], 1) << i;
        EXPECT_EQ(outputs[i], i % 10 == 0 ? int(kHXStatusBadInput) : 2 * i) << i;
    }
    // None of the 200 callbacks ran on the scheduling thread.
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    mService->shutdown();
    // Only the job's hold on the last provider remains.
    EXPECT_EQ(graveyard.count(), kJobs - 1);
    job.reset();
    EXPECT_EQ(graveyard.count(), kJobs);
}

TEST_F(HXCoreMLInferenceServiceTest, JobsRunInParallelAndOneProviderIsNeverEvaluatedTwiceAtOnce)
{
    Gate gate;
    Pending pending;
    std::vector<HXRef<ScriptedProvider>> providers;
    for (int i = 0; i < 4; ++i) {
        // The providers share one gate, so each evaluation that has started stays inside evaluate
        // until it opens; run one after another they would never reach four.
        providers.push_back(HXRef<ScriptedProvider>::make(kHXStatusOK, &gate));
        auto job = makeJob(providers.back().get());
        job->setDoneCallback([&](int, IHXCoreMLFeatureProvider*) { pending.done(); });
        std::unique_lock<std::mutex> lock(pending.mutex);
        ASSERT_EQ(mService->scheduleJob(job.get()), kHXStatusOK);
        ++pending.count;
    }
    // Four service threads: all four evaluations are inside evaluate at the same time.
    gate.waitForWaiting(4);
    ASSERT_EQ(mService->threadCount(), 4);

    gate.open();
    pending.waitForZero();

    // A second job on a provider that is being evaluated must not run it concurrently: its
    // outputs would be overwritten under the first job.

    HXLogCapture capture;
    Gate second;
    auto busy = HXRef<ScriptedProvider>::make(kHXStatusOK, &second);
    Pending pendingBusy;
    std::vector<int> statuses;
    std::mutex statusesMutex;
    // The first job must be inside evaluate before the second is scheduled, hence the wait after
    // round 0; otherwise it would not be certain which of them is refused.
    for (int i = 0; i < 2; ++i) {
        auto job = makeJob(busy.get());
        job->setDoneCallback([&](int inStatus, IHXCoreMLFeatureProvider*) {
            {
                // The status is stored before the gate opens, which fixes the order: the refusal
                // is entry 0, and the running job can add its success only afterwards.
                std::lock_guard<std::mutex> lock(statusesMutex);
                statuses.push_back(inStatus);
            }
            if (inStatus != kHXStatusOK)
                second.open();   // the refused one lets the running one finish
            pendingBusy.done();
        });
        std::unique_lock<std::mutex> lock(pendingBusy.mutex);
        ASSERT_EQ(mService->scheduleJob(job.get()), kHXStatusOK);
        ++pendingBusy.count;
        lock.unlock();
        if (i == 0)
            second.waitForWaiting(1);
    }
    pendingBusy.waitForZero();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], kHXStatusBadInput);
    EXPECT_EQ(statuses[1], kHXStatusOK);
    // The refused job never entered evaluate.
    EXPECT_EQ(busy->mEvaluations.load(), 1);
    EXPECT_GE(capture.countStatus(kHXStatusBadInput), 1);
}

TEST_F(HXCoreMLInferenceServiceTest, ProviderAndJobLiveUntilTheCallbackHasReturned)
{
    Graveyard graveyard;
    Gate gate;
    // Plain new gives the test one reference to the provider, and one to the job below, so it can
    // drop both while the service is still working.
    auto* provider = new ScriptedProvider(kHXStatusOK, &gate, &graveyard);
    provider->mInput = 4;
    auto* job = new HXCoreMLInferenceJob;
    job->setModelID(kTestModel);
    job->setProvider(provider);
    std::atomic<bool> aliveInCallback{false};
    std::atomic<int> outputInCallback{-1};
    job->setDoneCallback([&](int, IHXCoreMLFeatureProvider* inProvider) {
        // Tested inside the callback, where the caller's references may already be gone and the
        // service's own must keep the provider alive.
        aliveInCallback = graveyard.count() == 0 && inProvider->refCount() >= 1;
        outputInCallback = static_cast<ScriptedProvider*>(inProvider)->mOutput;
    });
    ASSERT_EQ(mService->scheduleJob(job), kHXStatusOK);
    // Drop every reference of the caller's while the job is still running.
    job->Release();
    provider->Release();
    gate.waitForWaiting(1);
    // The evaluation is held at the gate and the caller has released everything, so whatever keeps
    // the provider alive now is the service's.
    EXPECT_EQ(graveyard.count(), 0);
    gate.open();

    // The last release comes after the callback has returned, so waiting for the callback alone
    // would be too early. Once the provider is destroyed, both values have been written.
    graveyard.waitFor(1);
    EXPECT_TRUE(aliveInCallback.load());
    // 4 doubled.
    EXPECT_EQ(outputInCallback.load(), 8);
}

TEST_F(HXCoreMLInferenceServiceTest, ShutdownCancelsQueuedJobsWithOneCallbackEach)
{
    start(1);
    Gate gate;
    Graveyard graveyard;
    constexpr int kQueued = 5;
    std::mutex mutex;
    // One slot for the running job and five for the queued ones.
    std::vector<int> statuses(kQueued + 1, -1);
    std::vector<int> calls(kQueued + 1, 0);
    std::set<std::thread::id> callbackThreads;
    for (int i = 0; i <= kQueued; ++i) {
        // The first job holds the only service thread, so the others stay queued.
        auto* provider = new ScriptedProvider(kHXStatusOK, i == 0 ? &gate : nullptr, &graveyard);
        auto job = makeJob(provider);
        provider->Release();
        job->setDoneCallback([&, i](int inStatus, IHXCoreMLFeatureProvider*) {
            std::lock_guard<std::mutex> lock(mutex);
            statuses[i] = inStatus;
            ++calls[i];
            callbackThreads.insert(std::this_thread::get_id());
        });
        ASSERT_EQ(mService->scheduleJob(job.get()), kHXStatusOK);
        // Scheduling the rest before the first job is running would leave open which of them the
        // thread picks up.
        if (i == 0)
            gate.waitForWaiting(1);
    }

    // shutdown waits for the running job, which waits for the gate, so it needs its own thread
    // while this one opens the gate.
    std::thread stopper([this] { mService->shutdown(); });
    // Saved now, because a joined thread no longer reports its id.
    const std::thread::id stopperThread = stopper.get_id();
    // shutdown marks the service stopped before it waits for the running job.
    while (mService->isRunning())
        std::this_thread::yield();
    // Opened only after the service is marked stopped; earlier, the free thread could take a
    // queued job and run it to success.
    gate.open();
    stopper.join();

    // The job already running is not cancelled by the shutdown and ends with its own status.
    EXPECT_EQ(statuses[0], kHXStatusOK);
    for (int i = 0; i <= kQueued; ++i) {
        EXPECT_EQ(calls[i], 1) << i;
        if (i > 0) {
            EXPECT_EQ(statuses[i], kHXStatusCancelled) << i;
        }
    }
    // The cancelled callbacks came from the service's thread, not from the scheduling thread
    // nor the one that called shutdown.
    ASSERT_EQ(callbackThreads.size(), 1u);
    EXPECT_NE(*callbackThreads.begin(), std::this_thread::get_id());
    EXPECT_NE(*callbackThreads.begin(), stopperThread);
    // When shutdown has returned, all six providers are destroyed, so neither the queue nor the
    // service holds on to one.
    EXPECT_EQ(graveyard.count(), kQueued + 1);

    auto late = HXRef<ScriptedProvider>::make();
    auto job = makeJob(late.get());
    bool called = false;
    job->setDoneCallback([&](int, IHXCoreMLFeatureProvider*) { called = true; });
    HXLogCapture capture;
    // After shutdown a job is refused by the return value, not accepted and then cancelled through
    // its callback.
    EXPECT_EQ(mService->scheduleJob(job.get()), kHXStatusServiceNotRunning);
    EXPECT_GE(capture.countStatus(kHXStatusServiceNotRunning), 1);
    EXPECT_FALSE(called);
}

TEST_F(HXCoreMLInferenceServiceTest, ShutdownFromADoneCallbackIsRefused)
{
    Pending pending;
    auto provider = HXRef<ScriptedProvider>::make();
    auto job = makeJob(provider.get());
    job->setDoneCallback([&](int, IHXCoreMLFeatureProvider*) {
        mService->shutdown();   // would join the thread it runs on
        pending.done();
    });
    HXLogCapture capture;
    pending.count = 1;
    ASSERT_EQ(mService->scheduleJob(job.get()), kHXStatusOK);
    pending.waitForZero();
    // The refused shutdown leaves the service running; the fixture stops it later from the test's
    // thread.
    EXPECT_TRUE(mService->isRunning());
    EXPECT_EQ(capture.countStatus(kHXStatusBadInput), 1);
}

TEST_F(HXCoreMLInferenceServiceTest, AcceleratorChoiceIsRecorded)
{
    const HXCoreGraphicsDeviceID gpu{0x10de, 0x2204, 1, 0};
    // The default is process-wide and is picked up when parameters are constructed, so it is set
    // before params below and put back at the end for later tests.
    HXCoreMLConfigureParams::setDefaultAccelerator(gpu);
    EXPECT_EQ(HXCoreMLConfigureParams().mAccelerator, gpu);

    mService->shutdown();
    HXCoreMLConfigureParams params;
    params.mThreadCount = 2;
    ASSERT_EQ(mService->configure(params), kHXStatusOK);
    // Starts before startup, because the message about running on the CPU is logged during it.
    HXLogCapture capture;
    ASSERT_EQ(mService->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
    // The chosen device is kept and reported although the models run on the CPU.
    EXPECT_EQ(mService->accelerator(), gpu);
    EXPECT_EQ(mService->threadCount(), 2);
    EXPECT_TRUE(capture.contains(QStringLiteral("models run on the CPU")));

    HXCoreMLConfigureParams::setDefaultAccelerator(HXCoreGraphicsDeviceID());
    // A negative thread count is refused by configure itself, without waiting for a startup.
    params.mThreadCount = -1;
    EXPECT_EQ(mService->configure(params), kHXStatusBadInput);
    // New parameters no longer carry the test's device, so the reset above has taken effect.
    EXPECT_EQ(HXCoreMLConfigureParams().mAccelerator, HXCoreGraphicsDeviceID());
}
