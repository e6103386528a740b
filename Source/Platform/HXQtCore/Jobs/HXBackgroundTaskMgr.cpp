#include "HXBackgroundTaskMgr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

const char* const HXBackgroundTaskMgr::kConfigThreads = "BackgroundTaskMgrThreads";

HXBackgroundTaskMgrJobParams::HXBackgroundTaskMgrJobParams() = default;
HXBackgroundTaskMgrJobParams::~HXBackgroundTaskMgrJobParams() = default;

namespace {

const QString kProgressItemPrefix = QStringLiteral("HXBackgroundTask-");

// The manager whose worker or notifier thread this is; shutdown refuses to join itself.
thread_local const void* tCurrentMgr = nullptr;

// Turns the reports of a job's stage handle into jobProgress signals. Reports come from
// whatever thread the job updates on; the mutex orders them against close(), after which the
// manager emits jobFinished and nothing more is emitted for the job.
class ProgressReporter {
public:
    ProgressReporter(HXBackgroundTaskMgr* inMgr, int inJobID, QString inItemID, QString inTitle, int inScale)
        : mMgr(inMgr), mJobID(inJobID), mItemID(std::move(inItemID)), mTitle(std::move(inTitle)),
          mScale(inScale > 0 ? inScale : 100)
    {
    }

    void report(const HXProgress::State& inState)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mLive)
            return;
        double fraction = inState.steps > 0 ? double(inState.step) / double(inState.steps) : 0.0;
        fraction = std::clamp(fraction, 0.0, 1.0);
        const int units = int(fraction * mScale);
        // Jobs may report every item; the display only needs a change it can show.
        if (units == mLastUnits && inState.stage == mLastStage && inState.stageName == mLastName)
            return;
        mLastUnits = units;
        mLastStage = inState.stage;
        mLastName = inState.stageName;
        mLastFraction = fraction;
        emit mMgr->jobProgress(mJobID, mItemID, mTitle, fraction, inState.stageName);
    }

    // Stops the reports; returns the last fraction reported.
    double close()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLive = false;
        return mLastFraction;
    }

private:
    HXBackgroundTaskMgr* const mMgr;
    const int mJobID;
    const QString mItemID;
    const QString mTitle;
    const int mScale;
    std::mutex mMutex;
    bool mLive = true;
    int mLastUnits = -1;
    int mLastStage = -1;
    QString mLastName;
    double mLastFraction = 0.0;
};

// Where an accepted job is. Every change happens under the manager's mutex.
//   Adding -> Queued -> Running -> Finishing              (it ran)
//   Adding | Queued -> Cancelling -> Cancelled -> Finishing (cancelled before it ran)
// Adding and Cancelling are the short spans in which addJob / cancelJob work outside the lock
// (announcing the job, calling its cancel()); the record sits in neither queue then and counts
// as in transit, so shutdown waits for it.
enum class JobState { Adding, Queued, Running, Cancelling, Cancelled, Finishing };

struct JobRecord {
    int id = 0;
    QString itemID;
    HXRef<IHXBackgroundTaskMgrImplementation> job;
    HXRef<HXBackgroundTaskContext> context;
    std::shared_ptr<ProgressReporter> reporter;   // null when the job is not shown
    // The params as they were at addJob.
    QString title;
    int clientID = 0;
    bool lowPriority = false;
    bool userCancelable = true;
    HXBackgroundTaskMgrCallback callback;

    JobState state = JobState::Adding;
    bool cancelRequested = false;
};

using JobPtr = std::shared_ptr<JobRecord>;

struct ClientState {
    _HXBackgroundTaskMgrClientConfig config;
    int running = 0;
};

} // namespace

struct HXBackgroundTaskMgr::Impl {
    explicit Impl(HXBackgroundTaskMgr* inOwner) : owner(inOwner) {}

    HXBackgroundTaskMgr* const owner;

    std::mutex mutex;
    std::condition_variable workCond;     // workers: a job may have become startable, or stop
    std::condition_variable notifyCond;   // notifier: a cancelled job to deliver, or stop
    int threadCount = HXProcessGetNumProcessors();
    bool initialized = false;
    bool stopping = false;
    int nextJobID = 1;
    int nextClientID = 1;
    std::unordered_map<int, ClientState> clients;
    std::map<int, JobPtr> jobs;           // every accepted job until its callback returned
    std::deque<JobPtr> runQueue;          // Queued, in submission order
    std::deque<JobPtr> cancelledQueue;    // Cancelled, waiting for the notifier
    int inTransit = 0;                    // records in Adding or Cancelling
    std::vector<std::thread> workers;
    // Delivers the callbacks of jobs cancelled before they ran, so they neither wait for a free
    // worker nor run on the cancelling (often the GUI) thread.
    std::thread notifier;
    std::mutex shutdownMutex;             // one shutdown joins the threads

    JobPtr takeStartableLocked();
    void workerLoop();
    void notifierLoop();
    void runJob(const JobPtr& inRec);
    void deliver(const JobPtr& inRec, int inStatus, const QVector<HXBackgroundTaskProgressError>& inErrors);
    void cancelBeforeRun(const JobPtr& inRec);
    int cancel(int inJobID, bool inByUser);
};

JobPtr HXBackgroundTaskMgr::Impl::takeStartableLocked()
{
    auto startable = [this](const JobPtr& inRec) {
        if (inRec->clientID == 0)
            return true;
        const ClientState& client = clients.at(inRec->clientID);
        return client.running < client.config.maxRunningJobs;
    };
    auto it = std::find_if(runQueue.begin(), runQueue.end(),
                           [&](const JobPtr& inRec) { return !inRec->lowPriority && startable(inRec); });
    if (it == runQueue.end())
        it = std::find_if(runQueue.begin(), runQueue.end(), startable);
    if (it == runQueue.end())
        return nullptr;
    JobPtr rec = *it;
    runQueue.erase(it);
    rec->state = JobState::Running;
    if (rec->clientID != 0)
        ++clients.at(rec->clientID).running;
    return rec;
}

void HXBackgroundTaskMgr::Impl::workerLoop()
{
    tCurrentMgr = owner;
    for (;;) {
        JobPtr rec;
        {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                rec = takeStartableLocked();
                // Shutdown empties the run queue, so a stopping worker leaves once it is idle.
                if (rec || (stopping && runQueue.empty()))
                    break;
                workCond.wait(lock);
            }
        }
        if (!rec)
            break;
        runJob(rec);
    }
}

void HXBackgroundTaskMgr::Impl::notifierLoop()
{
    tCurrentMgr = owner;
    for (;;) {
        JobPtr rec;
        {
            std::unique_lock<std::mutex> lock(mutex);
            notifyCond.wait(lock, [this] { return !cancelledQueue.empty() || (stopping && inTransit == 0); });
            if (cancelledQueue.empty())
                break;
            rec = cancelledQueue.front();
            cancelledQueue.pop_front();
        }
        deliver(rec, kHXStatusCancelled, {});
    }
}

void HXBackgroundTaskMgr::Impl::runJob(const JobPtr& inRec)
{
    IHXBackgroundTaskMgrImplementation* job = inRec->job.get();
    const int status = job->run();
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);

    QVector<HXBackgroundTaskProgressError> errors;
    for (const QString& message : job->errorListCopy())
        errors.append({HXStatusIsFailure(status) ? status : kHXStatusOK, message});
    if (HXStatusIsFailure(status) && errors.isEmpty())
        errors.append({status, QStringLiteral("Background job \"%1\" failed").arg(inRec->title)});
    deliver(inRec, status, errors);
}

void HXBackgroundTaskMgr::Impl::deliver(const JobPtr& inRec, int inStatus,
                                        const QVector<HXBackgroundTaskProgressError>& inErrors)
{
    bool ran = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ran = inRec->state == JobState::Running;
        inRec->state = JobState::Finishing;
    }
    if (inRec->callback)
        inRec->callback(inRec->job.get(), inStatus, inErrors);
    if (inRec->reporter) {
        const double fraction = inRec->reporter->close();
        inRec->context->stageProgress()->setObserver(nullptr);
        emit owner->jobFinished(inRec->id, inRec->itemID, inRec->title,
                                inStatus == kHXStatusOK ? 1.0 : fraction, inStatus);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.erase(inRec->id);
        if (ran && inRec->clientID != 0)
            --clients.at(inRec->clientID).running;
    }
    // A freed client slot may let a waiting job of that client start.
    workCond.notify_all();
    // The manager's references go only now, after the callback. No other thread reaches the
    // record once it has left the job map.
    inRec->job.reset();
    inRec->context.reset();
}

void HXBackgroundTaskMgr::Impl::cancelBeforeRun(const JobPtr& inRec)
{
    // The record is in Cancelling and counted in transit; no other thread touches the job's
    // state until it is handed to the notifier below.
    inRec->context->cancel();
    inRec->job->cancel();
    {
        std::lock_guard<std::mutex> lock(mutex);
        inRec->state = JobState::Cancelled;
        cancelledQueue.push_back(inRec);
        --inTransit;
    }
    notifyCond.notify_all();
}

int HXBackgroundTaskMgr::Impl::cancel(int inJobID, bool inByUser)
{
    if (inJobID <= 0) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    JobPtr rec;
    HXRef<IHXBackgroundTaskMgrImplementation> job;
    HXRef<HXBackgroundTaskContext> context;
    bool wasQueued = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = jobs.find(inJobID);
        if (it == jobs.end()) {
            if (inJobID < nextJobID)
                return kHXStatusOK;   // already finished
            HX_LOG_STATUS(kHXStatusNotFound);
            return kHXStatusNotFound;
        }
        rec = it->second;
        if (inByUser && !rec->userCancelable) {
            HX_LOG_STATUS(kHXStatusNotSupported);
            return kHXStatusNotSupported;
        }
        if (rec->cancelRequested || rec->state == JobState::Finishing)
            return kHXStatusOK;
        rec->cancelRequested = true;
        switch (rec->state) {
        case JobState::Adding:
            return kHXStatusOK;       // addJob sees the request when it queues the job
        case JobState::Queued:
            runQueue.erase(std::find(runQueue.begin(), runQueue.end(), rec));
            rec->state = JobState::Cancelling;
            ++inTransit;
            wasQueued = true;
            break;
        case JobState::Running:
            job = rec->job;
            context = rec->context;
            break;
        case JobState::Cancelling:
        case JobState::Cancelled:
        case JobState::Finishing:
            return kHXStatusOK;
        }
    }
    if (wasQueued) {
        cancelBeforeRun(rec);
    } else {
        // These references keep the job alive even if it finishes meanwhile. The handles are
        // marked first, so a job woken by its own cancel() already sees them cancelled.
        context->cancel();
        job->cancel();
    }
    return kHXStatusOK;
}

HXBackgroundTaskMgr::HXBackgroundTaskMgr(QObject* inParent) : QObject(inParent), mImpl(std::make_unique<Impl>(this))
{
}

HXBackgroundTaskMgr::~HXBackgroundTaskMgr()
{
    shutdown();
}

int HXBackgroundTaskMgr::makeClientID(int& outClientID)
{
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    outClientID = mImpl->nextClientID++;
    mImpl->clients.emplace(outClientID, ClientState{});
    return kHXStatusOK;
}

int HXBackgroundTaskMgr::setClientConfig(int inClientID, const _HXBackgroundTaskMgrClientConfig& inConfig)
{
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        const auto it = mImpl->clients.find(inClientID);
        if (it == mImpl->clients.end() || inConfig.maxRunningJobs < 1) {
            HX_LOG_STATUS(kHXStatusBadInput);
            return kHXStatusBadInput;
        }
        it->second.config = inConfig;
    }
    mImpl->workCond.notify_all();
    return kHXStatusOK;
}

int HXBackgroundTaskMgr::setThreads(int inThreads)
{
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    if (inThreads < 1 || mImpl->initialized || mImpl->stopping) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    mImpl->threadCount = inThreads;
    return kHXStatusOK;
}

int HXBackgroundTaskMgr::threads() const
{
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    return mImpl->threadCount;
}

int HXBackgroundTaskMgr::loadConfig(const QVariantMap& inConfig)
{
    const auto it = inConfig.constFind(QString::fromLatin1(kConfigThreads));
    if (it == inConfig.constEnd())
        return kHXStatusOK;
    bool ok = false;
    const int threadCount = it.value().toInt(&ok);
    if (!ok) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(setThreads(threadCount));
    return kHXStatusOK;
}

int HXBackgroundTaskMgr::initialize()
{
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    if (mImpl->initialized || mImpl->stopping) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    mImpl->initialized = true;
    for (int i = 0; i < mImpl->threadCount; ++i)
        mImpl->workers.emplace_back([this] { mImpl->workerLoop(); });
    mImpl->notifier = std::thread([this] { mImpl->notifierLoop(); });
    return kHXStatusOK;
}

int HXBackgroundTaskMgr::addJob(IHXBackgroundTaskMgrImplementation* inJob, HXBackgroundTaskMgrJobParams* inParams,
                                int& outJobID)
{
    outJobID = 0;
    if (!inJob || !inParams) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    auto rec = std::make_shared<JobRecord>();
    rec->title = inParams->title();
    rec->clientID = inParams->clientID();
    rec->lowPriority = inParams->lowPriority();
    rec->userCancelable = inParams->userCancelable();
    rec->callback = inParams->callback();
    rec->context = HXRef<HXBackgroundTaskContext>::make();
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        if (!mImpl->initialized || mImpl->stopping) {
            HX_LOG_STATUS(kHXStatusServiceNotRunning);
            return kHXStatusServiceNotRunning;
        }
        // taskContext is written only here, under the lock, so a job submitted twice (even from
        // two threads at once) is caught.
        if (inJob->taskContext || (rec->clientID != 0 && !mImpl->clients.count(rec->clientID))) {
            HX_LOG_STATUS(kHXStatusBadInput);
            return kHXStatusBadInput;
        }
        rec->id = mImpl->nextJobID++;
        rec->itemID = progressItemID(rec->id);
        rec->job = HXRef<IHXBackgroundTaskMgrImplementation>::retain(inJob);
        inJob->taskContext = rec->context;
        mImpl->jobs.emplace(rec->id, rec);
        ++mImpl->inTransit;
    }
    outJobID = rec->id;

    // Announced before any worker can see the job, so jobAdded precedes its progress reports.
    if (inParams->showProgress()) {
        rec->reporter = std::make_shared<ProgressReporter>(this, rec->id, rec->itemID, rec->title,
                                                           inParams->progressScale());
        std::weak_ptr<ProgressReporter> reporter = rec->reporter;
        rec->context->stageProgress()->setObserver([reporter](const HXProgress::State& inState) {
            if (const auto r = reporter.lock())
                r->report(inState);
        });
        emit jobAdded(rec->id, rec->itemID, rec->title, 0.0);
    }

    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        if (rec->cancelRequested) {
            // Cancelled or shut down while being announced: stays in transit until delivered.
            rec->state = JobState::Cancelling;
            cancelled = true;
        } else {
            rec->state = JobState::Queued;
            mImpl->runQueue.push_back(rec);
            --mImpl->inTransit;
        }
    }
    if (cancelled) {
        mImpl->cancelBeforeRun(rec);
    } else {
        mImpl->workCond.notify_one();
        mImpl->notifyCond.notify_all();
    }
    return kHXStatusOK;
}

int HXBackgroundTaskMgr::cancelJob(int inJobID)
{
    HX_CHECK(mImpl->cancel(inJobID, false));
    return kHXStatusOK;
}

int HXBackgroundTaskMgr::cancelJob(const QString& inProgressItemID)
{
    bool ok = false;
    const int jobID = inProgressItemID.startsWith(kProgressItemPrefix)
                          ? inProgressItemID.mid(kProgressItemPrefix.size()).toInt(&ok)
                          : 0;
    if (!ok) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(mImpl->cancel(jobID, true));
    return kHXStatusOK;
}

int HXBackgroundTaskMgr::shutdown()
{
    if (tCurrentMgr == this) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    std::lock_guard<std::mutex> shutdownLock(mImpl->shutdownMutex);
    std::vector<JobPtr> queued;
    std::vector<std::pair<HXRef<IHXBackgroundTaskMgrImplementation>, HXRef<HXBackgroundTaskContext>>> running;
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        mImpl->stopping = true;
        for (const JobPtr& rec : mImpl->runQueue) {
            rec->cancelRequested = true;
            rec->state = JobState::Cancelling;
            ++mImpl->inTransit;
            queued.push_back(rec);
        }
        mImpl->runQueue.clear();
        for (const auto& [id, rec] : mImpl->jobs) {
            if (rec->cancelRequested)
                continue;
            rec->cancelRequested = true;
            if (rec->state == JobState::Running)
                running.emplace_back(rec->job, rec->context);
        }
    }
    for (const JobPtr& rec : queued)
        mImpl->cancelBeforeRun(rec);
    for (auto& [job, context] : running) {
        context->cancel();
        job->cancel();
    }
    running.clear();
    mImpl->workCond.notify_all();
    mImpl->notifyCond.notify_all();

    for (std::thread& worker : mImpl->workers)
        worker.join();
    mImpl->workers.clear();
    if (mImpl->notifier.joinable())
        mImpl->notifier.join();
    return kHXStatusOK;
}

QString HXBackgroundTaskMgr::progressItemID(int inJobID)
{
    return kProgressItemPrefix + QString::number(inJobID);
}
