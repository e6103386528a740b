/*
 * Runs feature providers on the CPU, either on the caller's thread or on a pool of threads fed by
 * one queue. Startup loads the built-in manifests and starts the pool; without it, scheduling,
 * registration and lookups are refused. Scheduling resolves the job's model id to a manifest and
 * copies what the run needs into a Request under the mutex; the provider then runs with the mutex
 * released. Shutdown refuses new jobs, cancels the queued ones through their callbacks and joins
 * the pool, after which startup may be called again.
 */
#include "HXCoreMLInferenceService.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"

#include <QPair>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Taken by startup and accelerator while they hold the service's mutex, so code holding this one
// must not reach for the service's.
std::mutex sDefaultAcceleratorMutex;
// A default-constructed id stands for no accelerator: startup compares with it to decide whether
// to warn.
HXCoreGraphicsDeviceID sDefaultAccelerator;

// Set on the service's own threads, so that shutdown from a done callback (which would join
// the thread it runs on) is refused instead of hanging.
thread_local bool tOnServiceThread = false;

// More threads than this only add contention: every evaluation is CPU-bound.
constexpr int kMaxServiceThreads = 64;

// A scheduled job as it was when scheduled: the job may be refilled and scheduled again while
// this copy waits. Holding the references here keeps job, provider and progress alive until the
// done callback has returned and the request is destroyed.
struct Request {
    HXRef<HXCoreMLInferenceJob> job;
    HXRef<IHXCoreMLFeatureProvider> provider;
    HXRef<HXProgress> progress;
    HXCoreMLInferenceJob::DoneCallback callback;
    HXCoreMLModelInfo model;
};

QString textOf(CFStringRef inString)
{
    return HXCFStringGetQString(inString);
}

} // namespace

// The default is read once, here: a later setDefaultAccelerator does not change params that
// already exist.
HXCoreMLConfigureParams::HXCoreMLConfigureParams() : mAccelerator(defaultAccelerator()) {}

void HXCoreMLConfigureParams::setDefaultAccelerator(const HXCoreGraphicsDeviceID& inAccelerator)
{
    std::lock_guard<std::mutex> lock(sDefaultAcceleratorMutex);
    sDefaultAccelerator = inAccelerator;
}

HXCoreGraphicsDeviceID HXCoreMLConfigureParams::defaultAccelerator()
{
    std::lock_guard<std::mutex> lock(sDefaultAcceleratorMutex);
    return sDefaultAccelerator;
}

// The service's state behind its two mutexes. Where both are needed, lifecycleMutex is taken
// first. Provider runs, callbacks and joins happen with mutex released.
struct HXCoreMLInferenceService::Impl {
    // Serialises startup and shutdown; never taken by the service threads.
    std::mutex lifecycleMutex;

    // Guards everything below.
    mutable std::mutex mutex;
    // Signalled once for each queued job, and to all threads at shutdown.
    std::condition_variable wake;
    bool running = false;
    bool stopping = false;   // shutdown under way: the threads cancel what is still queued
    // Stays set through a shutdown, so the next startup uses the same params again.
    bool configured = false;
    HXCoreMLConfigureParams params;
    HXProductRef product = nullptr;
    QVector<HXCoreMLManifest> manifests;
    // First in, first out; filled by scheduleJob and emptied by the service threads.
    std::deque<Request> queue;
    std::vector<std::thread> threads;

    int checkRunning() const;   // with mutex held
    const HXCoreMLManifest* manifestForModel(CFStringRef inModelID) const;   // with mutex held
    int prepare(HXCoreMLInferenceJob* inJob, Request* outRequest) const;     // with mutex held
    int findProblem(CFStringRef inProblem, QVector<HXCoreMLManifest>* outManifests) const;
    void serve();
};

int HXCoreMLInferenceService::Impl::checkRunning() const
{
    return running ? kHXStatusOK : kHXStatusServiceNotRunning;
}

// Compares the ids' text, so equal ids held in different strings match. The pointer is good only
// while the mutex is held, since registering or removing a manifest can move the others; null when
// there is no match.
const HXCoreMLManifest* HXCoreMLInferenceService::Impl::manifestForModel(CFStringRef inModelID) const
{
    const QString id = textOf(inModelID);
    for (const HXCoreMLManifest& m : manifests) {
        if (textOf(m.modelID()) == id)
            return &m;
    }
    return nullptr;
}

// Snapshots a job for both scheduling calls. All checks come before the first write, so a refused
// job leaves outRequest empty.
int HXCoreMLInferenceService::Impl::prepare(HXCoreMLInferenceJob* inJob, Request* outRequest) const
{
    HX_CHECK(checkRunning());
    if (!inJob || !inJob->provider()) {
        HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLInferenceService: job without a provider"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const HXCoreMLManifest* manifest = manifestForModel(inJob->modelID());
    if (!manifest) {
        HXLog(HXLogLevel::Warning,
              QStringLiteral("HXCoreMLInferenceService: no model \"%1\"").arg(textOf(inJob->modelID())));
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }
    outRequest->job = HXRef<HXCoreMLInferenceJob>::retain(inJob);
    outRequest->provider = HXRef<IHXCoreMLFeatureProvider>::retain(inJob->provider());
    outRequest->progress = HXRef<HXProgress>::retain(inJob->progress());
    outRequest->callback = inJob->doneCallback();
    outRequest->model.modelID = manifest->modelID();
    // A copy, so a queued job still runs with its manifest after the model is unregistered.
    outRequest->model.manifest = *manifest;
    outRequest->model.threadCount = inJob->mThreadCount;
    outRequest->model.batchSize = inJob->mBatchSize;
    outRequest->model.pixelBudget = inJob->mPixelBudget;
    outRequest->model.dumpIntermediates = inJob->mDumpIntermediates;
    return kHXStatusOK;
}

// Takes the mutex itself, so callers must not hold it. Appends copies in ascending version order,
// which stay usable once the lock is gone; on failure outManifests is left alone.
int HXCoreMLInferenceService::Impl::findProblem(CFStringRef inProblem, QVector<HXCoreMLManifest>* outManifests) const
{
    std::lock_guard<std::mutex> lock(mutex);
    HX_CHECK(checkRunning());
    // Pointers into the manifest list spare copies during the sort; the lock held here keeps them
    // valid.
    QVector<QPair<int, const HXCoreMLManifest*>> found;
    for (const HXCoreMLManifest& m : manifests) {
        int version = 0;
        if (m.problemInfo(inProblem, &version, nullptr))
            found.append({version, &m});
    }
    if (found.isEmpty()) {
        HXLog(HXLogLevel::Warning,
              QStringLiteral("HXCoreMLInferenceService: no model for problem \"%1\"").arg(textOf(inProblem)));
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }
    // Registration refuses a second model for the same (problem, version), so the order is total.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& f : found)
        outManifests->append(*f.second);
    return kHXStatusOK;
}

// The life of one service thread: take the oldest request, run or cancel it, report, repeat. It
// ends only when shutdown has begun and the queue is empty.
void HXCoreMLInferenceService::Impl::serve()
{
    tOnServiceThread = true;
    for (;;) {
        Request request;
        bool cancel = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Testing the queue as well as the flag lets a thread that was busy when a job was
            // added find it without a further signal.
            wake.wait(lock, [this] { return !queue.empty() || stopping; });
            // The wait ended with nothing queued, so stopping must be set; with requests still
            // queued the thread goes on to cancel them.
            if (queue.empty())
                return;
            request = std::move(queue.front());
            queue.pop_front();
            // Read under the same lock as the removal: a job taken before shutdown began runs to
            // its end, one taken after is cancelled.
            cancel = stopping;
        }
        int status = kHXStatusCancelled;
        if (!cancel) {
            status = request.provider->run(request.model, request.progress.get());
            HX_LOG_STATUS(status);
        }
        // The mutex is free here, so a callback may schedule further jobs; during shutdown those
        // get kHXStatusServiceNotRunning.
        if (request.callback)
            request.callback(status, request.provider.get());
        // The request dies here, after the callback has returned: the callback's captures first,
        // then the provider, the progress and the job (reverse order of the members).
    }
}

// Made on first use and destroyed at process exit, where the destructor stops a pool still
// running.
HXCoreMLInferenceService* HXCoreMLInferenceService::sharedInstance()
{
    static HXCoreMLInferenceService sInstance;
    return &sInstance;
}

HXCoreMLInferenceService::HXCoreMLInferenceService() : mImpl(new Impl) {}

HXCoreMLInferenceService::~HXCoreMLInferenceService()
{
    shutdown();
}

// Stores the params for the next startup. A running pool keeps its size, though accelerator
// reports the new value at once. A thread count of 0 leaves the choice to startup.
int HXCoreMLInferenceService::configure(const HXCoreMLConfigureParams& inParams)
{
    if (inParams.mThreadCount < 0) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    mImpl->params = inParams;
    mImpl->configured = true;
    return kHXStatusOK;
}

HXCoreGraphicsDeviceID HXCoreMLInferenceService::accelerator() const
{
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    // Before any configure or startup the stored params may predate a setDefaultAccelerator, so
    // the current default is asked for instead.
    return mImpl->configured || mImpl->running ? mImpl->params.mAccelerator
                                                : HXCoreMLConfigureParams::defaultAccelerator();
}

// Brings up the service while holding both mutexes, so no other caller sees it half started.
int HXCoreMLInferenceService::startup(HXProductRef inProduct)
{
    if (!inProduct) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    std::lock_guard<std::mutex> lifecycle(mImpl->lifecycleMutex);
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    // Starting a running service succeeds and changes nothing; inProduct is then ignored.
    if (mImpl->running)
        return kHXStatusOK;

    // Built afresh to pick up the default accelerator as it is now, not as it was when Impl was
    // made.
    if (!mImpl->configured)
        mImpl->params = HXCoreMLConfigureParams();
    const HXCoreGraphicsDeviceID accelerator = mImpl->params.mAccelerator;
    if (accelerator != HXCoreGraphicsDeviceID()) {
        HXLog(HXLogLevel::Warning,
              QStringLiteral("HXCoreMLInferenceService: accelerator vendor %1 device %2 number %3 is not supported; "
                             "models run on the CPU")
                  .arg(accelerator.vendorID)
                  .arg(accelerator.deviceID)
                  .arg(accelerator.number));
    }

    mImpl->manifests = HXCoreMLManifest::builtInManifests();
    mImpl->product = inProduct;
    // Without a configured count there is one thread per processor: 8 processors give 8 threads,
    // 128 are held to 64.
    const int threads = std::clamp(mImpl->params.mThreadCount > 0 ? mImpl->params.mThreadCount
                                                                  : HXProcessGetNumProcessors(),
                                   1, kMaxServiceThreads);
    // The new threads wait for the mutex held here, so they first look at the queue once startup
    // is done. The bare Impl pointer stays good because the destructor joins them before Impl
    // goes.
    for (int i = 0; i < threads; ++i)
        mImpl->threads.emplace_back([impl = mImpl.get()] { impl->serve(); });
    mImpl->running = true;
    HXLog(QStringLiteral("** ML inference: CPU, %1 threads, %2 models")
              .arg(threads)
              .arg(mImpl->manifests.size()));
    return kHXStatusOK;
}

// Blocks until the running jobs have finished and the queued ones have had their callbacks with
// kHXStatusCancelled. Does nothing when the service is not running.
void HXCoreMLInferenceService::shutdown()
{
    if (tOnServiceThread) {
        HXLog(HXLogLevel::Error, QStringLiteral("HXCoreMLInferenceService: shutdown from a service thread refused"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return;
    }
    // Held through the joins, so a startup on another thread waits until the old pool is gone.
    std::lock_guard<std::mutex> lifecycle(mImpl->lifecycleMutex);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        if (!mImpl->running)
            return;
        // Both flags change under one lock: no job can enter the queue once the threads have begun
        // to cancel.
        mImpl->running = false;
        mImpl->stopping = true;
        // Moved out so that the joins happen without the mutex, which the threads need to empty
        // the queue.
        threads.swap(mImpl->threads);
    }
    mImpl->wake.notify_all();
    // The threads empty the queue before they end, so every queued job gets its callback.
    for (std::thread& t : threads)
        t.join();

    std::lock_guard<std::mutex> lock(mImpl->mutex);
    // Reset only after the joins: a thread that found it false with an empty queue would go back
    // to waiting and never end.
    mImpl->stopping = false;
    // Manifests added by registerManifest go too; the next startup begins with the built-in ones.
    mImpl->manifests.clear();
    mImpl->product = nullptr;
}

bool HXCoreMLInferenceService::isRunning() const
{
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    return mImpl->running;
}

int HXCoreMLInferenceService::threadCount() const
{
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    return mImpl->running ? int(mImpl->threads.size()) : 0;
}

// Adds a model until it is unregistered or the service shuts down. All checks come before the
// append, so a refused manifest changes nothing.
int HXCoreMLInferenceService::registerManifest(const HXCoreMLManifest& inManifest)
{
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    HX_CHECK(mImpl->checkRunning());
    if (!inManifest.isValid()) {
        HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLInferenceService: manifest without model id or problem"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    if (mImpl->manifestForModel(inManifest.modelID())) {
        HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLInferenceService: model \"%1\" is already registered")
                                       .arg(textOf(inManifest.modelID())));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // A (problem, version) pair must name one model, or modelIDForProblem would be ambiguous.
    for (const HXCoreMLManifest::Problem& p : inManifest.problems()) {
        // With version 2 of a problem registered, another model may serve version 3 of it but not
        // version 2.
        for (const HXCoreMLManifest& m : mImpl->manifests) {
            int version = 0;
            if (m.problemInfo(p.problem, &version, nullptr) && version == p.version) {
                HXLog(HXLogLevel::Warning,
                      QStringLiteral("HXCoreMLInferenceService: problem \"%1\" version %2 already served by \"%3\"")
                          .arg(textOf(p.problem))
                          .arg(p.version)
                          .arg(textOf(m.modelID())));
                HX_LOG_STATUS(kHXStatusBadInput);
                return kHXStatusBadInput;
            }
        }
    }
    mImpl->manifests.append(inManifest);
    return kHXStatusOK;
}

// Matches by the id's text. Jobs already scheduled keep their own copy of the manifest and are not
// affected.
int HXCoreMLInferenceService::unregisterManifest(CFStringRef inModelID)
{
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    HX_CHECK(mImpl->checkRunning());
    const QString id = textOf(inModelID);
    for (int i = 0; i < mImpl->manifests.size(); ++i) {
        if (textOf(mImpl->manifests[i].modelID()) == id) {
            mImpl->manifests.remove(i);
            return kHXStatusOK;
        }
    }
    HX_LOG_STATUS(kHXStatusNotFound);
    return kHXStatusNotFound;
}

// Wants exactly inVersion: with versions 1 and 3 registered, asking for 2 gives kHXStatusNotFound.
// outModelID may be null, which makes this a plain test, and is written only on success.
int HXCoreMLInferenceService::modelIDForProblem(CFStringRef inProblem, int inVersion, CFStringRef* outModelID) const
{
    QVector<HXCoreMLManifest> manifests;
    HX_CHECK(mImpl->findProblem(inProblem, &manifests));
    for (const HXCoreMLManifest& m : manifests) {
        int version = 0;
        m.problemInfo(inProblem, &version, nullptr);
        if (version == inVersion) {
            if (outModelID)
                *outModelID = m.modelID();
            return kHXStatusOK;
        }
    }
    HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLInferenceService: no model for problem \"%1\" version %2")
                                   .arg(textOf(inProblem))
                                   .arg(inVersion));
    HX_LOG_STATUS(kHXStatusNotFound);
    return kHXStatusNotFound;
}

int HXCoreMLInferenceService::latestModelInfoForProblem(CFStringRef inProblem, int* outVersion,
                                                        CFStringRef* outModelID) const
{
    QVector<HXCoreMLManifest> manifests;
    HX_CHECK(mImpl->findProblem(inProblem, &manifests));
    // findProblem sorts by version and fails when nothing matches, so the list has a last entry
    // and it is the newest: versions 3, 1, 2 give 3.
    const HXCoreMLManifest& latest = manifests.last();
    if (outVersion)
        latest.problemInfo(inProblem, outVersion, nullptr);
    if (outModelID)
        *outModelID = latest.modelID();
    return kHXStatusOK;
}

int HXCoreMLInferenceService::latestVersionForProblem(CFStringRef inProblem, int* outVersion) const
{
    HX_CHECK(latestModelInfoForProblem(inProblem, outVersion, nullptr));
    return kHXStatusOK;
}

int HXCoreMLInferenceService::manifestsForProblem(CFStringRef inProblem, QVector<HXCoreMLManifest>* outManifests) const
{
    QVector<HXCoreMLManifest> manifests;
    const int status = mImpl->findProblem(inProblem, &manifests);
    // Assigned before the status is checked, so after a failure the caller holds an empty list,
    // not an old one.
    if (outManifests)
        *outManifests = manifests;
    HX_CHECK(status);
    return kHXStatusOK;
}

// Runs the job on the calling thread and returns its status. It does not wait behind the queue,
// and the done callback is not called.
int HXCoreMLInferenceService::scheduleJobSync(HXCoreMLInferenceJob* inJob)
{
    Request request;
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        HX_CHECK(mImpl->prepare(inJob, &request));
    }
    // Outside the lock, so a long evaluation does not hold up other callers or the pool.
    HX_CHECK(request.provider->run(request.model, request.progress.get()));
    return kHXStatusOK;
}

// Queues the job and returns at once: the status says only whether it was accepted, the result
// goes to the callback. A refused job gets no callback.
int HXCoreMLInferenceService::scheduleJob(HXCoreMLInferenceJob* inJob)
{
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        Request request;
        HX_CHECK(mImpl->prepare(inJob, &request));
        mImpl->queue.push_back(std::move(request));
    }
    // Signalled after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    mImpl->wake.notify_one();
    return kHXStatusOK;
}
