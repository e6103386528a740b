// The cull controller's jobs and its analysis: submission and completion of the three cull
// jobs, the active folder and its stored analysis, and shut-down.

#include "KVCullCtrlr.h"

#include "KVCullJobAnalyze.h"
#include "KVCullJobAnalyze2.h"
#include "KVCullJobFaces.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVSettings.h"
#include "Common/App/Support/KVUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"

#include <QCoreApplication>

namespace {

// How long shutdown lets the event loop run between checks of the job map.
const int kShutdownEventSliceMs = 200;
// The shortest time between two stores of the analysis for the second stage's batch reports.
// Each store writes the whole folder's analysis, so storing after every batch would make each
// batch cost more the larger the folder; what a kill in between loses is at most this much of
// the sets, which the next second stage takes back from the photo features stored per batch.
const qint64 kUpdateStoreIntervalMs = 1500;

// "1 photo", "%1 photos".
QString photoCount(int inCount)
{
    return inCount == 1 ? KVCullCtrlr::tr("1 photo") : KVCullCtrlr::tr("%1 photos").arg(inCount);
}

} // namespace

KVCullCtrlr::KVCullCtrlr() : QObject(nullptr) {}

KVCullCtrlr::~KVCullCtrlr() = default;

KVDatabase* KVCullCtrlr::database() const
{
    return gKVCtrlr.mDatabase;
}

int KVCullCtrlr::storeAnalysis(const KVCullAnalysis* inAnalysis)
{
    KVDatabase* store = database();
    if (!store) {
        HX_LOG_STATUS(kHXStatusNoDatabase);
        return kHXStatusNoDatabase;
    }
    HX_CHECK(store->writeCullAnalysis(inAnalysis));
    // The record that could not be read is replaced.
    mDamagedAnalyses.remove(inAnalysis->mAnalyzePath.path());
    return kHXStatusOK;
}

int KVCullCtrlr::initialize(HXBackgroundTaskMgr* inTaskMgr)
{
    mTaskMgr = inTaskMgr;
    if (mTaskMgr) {
        _HXBackgroundTaskMgrClientConfig config;
        config.maxRunningJobs = 1;
        for (int* clientID : {&mClientID, &mFacesClientID}) {
            int status = mTaskMgr->makeClientID(*clientID);
            if (status == kHXStatusOK)
                status = mTaskMgr->setClientConfig(*clientID, config);
            // Start-up goes on without: submissions on a missing client then fail visibly.
            if (status != kHXStatusOK)
                HX_LOG_STATUS(status);
        }
    }
    qRegisterMetaType<KVCullAnalysis>("KVCullAnalysis");
    // The header only declares the job classes: the completions queue their pointers by these.
    qRegisterMetaType<KVCullJobAnalyze*>("KVCullJobAnalyze*");
    qRegisterMetaType<KVCullJobAnalyze2*>("KVCullJobAnalyze2*");
    qRegisterMetaType<KVCullJobFaces*>("KVCullJobFaces*");
    mConnections.append(connect(this, &KVCullCtrlr::cullJobAnalyzeDone, this, &KVCullCtrlr::onCullJobAnalyzeDone,
                                Qt::QueuedConnection));
    mConnections.append(connect(this, &KVCullCtrlr::cullJobFacesDone, this, &KVCullCtrlr::onCullJobFacesDone,
                                Qt::QueuedConnection));
    mConnections.append(connect(this, &KVCullCtrlr::cullJobAnalyze2Done, this, &KVCullCtrlr::onCullJobAnalyze2Done,
                                Qt::QueuedConnection));
    mConnections.append(connect(this, &KVCullCtrlr::cullAnalyzeUpdate, this, &KVCullCtrlr::onCullAnalyzeUpdate,
                                Qt::QueuedConnection));
    return kHXStatusOK;
}

int KVCullCtrlr::setPluginAPI(KVPluginAPI* inPluginAPI)
{
    mPluginAPI = inPluginAPI;
    int failure = kHXStatusOK;
    // Faces are an extra: without their cache the face jobs work uncached, and the folder's
    // analysis is followed all the same. After a reconnection to the same catalog the open
    // cache stays.
    const HXQtPath dataFolder = gKVCtrlr.mDataFolder;
    if (!mFacesCache || mFacesCacheFolder != dataFolder) {
        auto cache = HXRef<KVFacesCache>::make();
        failure = cache->open(dataFolder, database());
        if (failure == kHXStatusOK) {
            mFacesCache = cache;
            mFacesCacheFolder = dataFolder;
        } else {
            HX_LOG_STATUS(failure);
        }
    }

    if (!mPluginAPI) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    // The link may now lead to another catalog, whose store is read afresh.
    mDamagedAnalyses.clear();
    KVActiveSource source;
    HX_CHECK(mPluginAPI->getActiveSources(source));
    setActiveSource(source);
    HX_CHECK(refreshFaces());
    return failure;
}

void KVCullCtrlr::clearAnalysis(const HXQtPath& inPath)
{
    mPhotos.reset();
    mAnalysis.reset();
    mCache.reset();
    mActivePath = inPath;
    mCategory = kKVCullCategoryNone;
}

HXRef<KVCullAnalysis> KVCullCtrlr::readAnalysis(const HXQtPath& inPath, bool* outDamaged)
{
    *outDamaged = false;
    KVDatabase* store = database();
    if (!store) {
        HX_LOG_STATUS(kHXStatusNoDatabase);
        return {};
    }
    // Told once: the record is not read again until a new analysis replaces it.
    if (mDamagedAnalyses.contains(inPath.path())) {
        *outDamaged = true;
        return {};
    }
    QJsonDocument document;
    const KVDatabase::LookupResult found = store->readJson(KVDatabase::cullAnalysisKey(inPath.path()), document);
    HXRef<KVCullAnalysis> analysis;
    int status = found.first;
    if (status == kHXStatusOK && found.second) {
        analysis = HXRef<KVCullAnalysis>::make();
        analysis->fromJson(document);
        // A record under this folder's key that is no object naming this folder is damaged.
        if (!document.isObject() || analysis->mAnalyzePath != inPath) {
            HXLog(HXLogLevel::Error, QStringLiteral("The stored analysis of \"%1\" names the folder \"%2\"")
                                         .arg(inPath.path(), analysis->mAnalyzePath.path()));
            status = kHXStatusBadInput;
        }
    }
    if (status == kHXStatusOK)
        return found.second ? analysis : HXRef<KVCullAnalysis>();
    HX_LOG_STATUS(status);
    // A store that is not open holds no record to judge.
    if (status == kHXStatusNoDatabase)
        return {};
    HXLog(HXLogLevel::Warning, QStringLiteral("The stored analysis of \"%1\" could not be read; the next analysis "
                                              "of the folder replaces it")
                                   .arg(inPath.path()));
    mDamagedAnalyses.insert(inPath.path());
    *outDamaged = true;
    return {};
}

void KVCullCtrlr::setActiveSource(const KVActiveSource& inSource)
{
    if (!inSource.isFolder()) {
        clearAnalysis(inSource.source_path);
        mProblemText.clear();
        emit cullAnalyzeComplete(false);
        return;
    }
    if (inSource.source_path == mActivePath)
        return;
    cancelCullJobAnalyze2();
    mProblemText.clear();
    bool damaged = false;
    HXRef<KVCullAnalysis> stored = readAnalysis(inSource.source_path, &damaged);
    if (!stored) {
        clearAnalysis(inSource.source_path);
        // Not as if the folder had never been analysed.
        if (damaged)
            mProblemText = tr("The stored analysis of this folder could not be read: press Analyze to make a new one.");
        emit cullAnalyzeComplete(false);
        return;
    }
    mPhotos = stored->mPhotos;
    mAnalysis = stored;
    mCache.reset();
    mActivePath = stored->mAnalyzePath;
    mCategory = kKVCullCategoryNone;
    emit cullAnalyzeComplete(false);
    analyzeBlurryAndEyesClosed();
}

template <class Job>
bool KVCullCtrlr::hasLiveJob() const
{
    // A cancelled job stays in the map until its completion has come back; it no longer counts
    // as the one job of its kind, so a new one may wait behind it.
    for (const HXRef<KVCullJob>& job : mJobs) {
        if (dynamic_cast<const Job*>(job.get()) && !job->isCanceled())
            return true;
    }
    return false;
}

int KVCullCtrlr::analyze(int inVisualSimilarity, int inTimeBetweenPhotos, bool inRecurse)
{
    if (mShuttingDown)
        return kHXStatusOK;
    auto job = HXRef<KVCullJobAnalyze>::make();
    job->mParams = KVCullJobAnalyze::analyzeParams(inVisualSimilarity, inTimeBetweenPhotos);
    cancelCullJobAnalyze2();
    // The folder's photos (and their keypoints) are reused unless the subfolders setting
    // changed, which makes Lightroom list the folder again.
    if (!mAnalysis || mAnalysis->mRecurse == inRecurse) {
        job->mCache = mCache;
        job->mPhotos = mPhotos;
    }
    job->mAnalyzePath = mActivePath;
    job->mRecurse = inRecurse;
    job->mPluginAPI = mPluginAPI;
    job->mGradeSettings = KVSettings::sharedInstance()->cullGradeSettings();
    job->mUserInitiated = true;
    if (hasLiveJob<KVCullJobAnalyze>())
        return kHXStatusOK;
    mProblemText.clear();
    const int status = submitJob(job.get(), tr("Analyze"), mClientID);
    if (status != kHXStatusOK)
        return status;
    emit cullAnalyzeStart();
    return kHXStatusOK;
}

int KVCullCtrlr::analyzeBlurryAndEyesClosed()
{
    if (mShuttingDown || !mAnalysis)
        return kHXStatusOK;
    KVSettings* settings = KVSettings::sharedInstance();
    if (!settings->cullDetectEyesClosedAndBlurryPhoto())
        return kHXStatusOK;
    auto job = HXRef<KVCullJobAnalyze2>::make();
    job->mController = this;
    job->mDatabase = database();
    job->mPluginAPI = mPluginAPI;
    job->mAnalysis = *mAnalysis;
    job->mDetectEyesClosed = true;
    job->mDetectBlurry = true;
    job->mGradeSettings = settings->cullGradeSettings();
    if (hasLiveJob<KVCullJobAnalyze2>())
        return kHXStatusOK;
    return submitJob(job.get(), tr("Finding Blurry & Closed Eyes"), mClientID, true);
}

void KVCullCtrlr::cancelCullJobAnalyze2()
{
    if (!mTaskMgr)
        return;
    for (auto it = mJobs.cbegin(); it != mJobs.cend(); ++it) {
        if (!dynamic_cast<KVCullJobAnalyze2*>(it.value().get()))
            continue;
        const int status = mTaskMgr->cancelJob(it.key());
        if (status != kHXStatusOK)
            HX_LOG_STATUS(status);
    }
}

int KVCullCtrlr::submitJob(KVCullJob* inJob, const QString& inTitle, int inClientID, bool inLowPriority)
{
    if (!mTaskMgr || !inJob) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    auto params = HXRef<HXBackgroundTaskMgrJobParams>::make();
    params->setShowProgress(true);
    params->setThreadCount(1);
    params->setProgressScale(100);
    params->setTitle(inTitle);
    params->setClientID(inClientID);
    params->setLowPriority(inLowPriority);
    params->setUserCancelable(true);
    // Runs on a manager thread; shut-down keeps this controller alive until every job's
    // completion has come through.
    params->setCallback([this](IHXBackgroundTaskMgrImplementation* inDone, int, const QVector<HXBackgroundTaskProgressError>&) {
        jobFinished(static_cast<KVCullJob*>(inDone));
    });
    int jobID = 0;
    const int status = mTaskMgr->addJob(inJob, params.get(), jobID);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    // The completion is queued to this thread, so it cannot be handled before this runs.
    inJob->mJobID = jobID;
    mJobs.insert(jobID, HXRef<KVCullJob>::retain(inJob));
    mJobCatalog.insert(jobID, mCatalog);
    return kHXStatusOK;
}

void KVCullCtrlr::jobFinished(KVCullJob* inJob)
{
    if (auto* analyze = dynamic_cast<KVCullJobAnalyze*>(inJob))
        emit cullJobAnalyzeDone(analyze);
    else if (auto* analyze2 = dynamic_cast<KVCullJobAnalyze2*>(inJob))
        emit cullJobAnalyze2Done(analyze2);
    else if (auto* faces = dynamic_cast<KVCullJobFaces*>(inJob))
        emit cullJobFacesDone(faces);
    else
        // A job of no culling stage (the tests' own) only leaves the map.
        QMetaObject::invokeMethod(this, [this, inJob] { if (!dropIfStale(inJob)) removeJob(inJob); }, Qt::QueuedConnection);
}

void KVCullCtrlr::removeJob(KVCullJob* inJob)
{
    // The map's reference may be the job's last: nothing of the job is used after this.
    if (inJob) {
        mJobCatalog.remove(inJob->mJobID);
        mJobs.remove(inJob->mJobID);
    }
}

bool KVCullCtrlr::dropIfStale(KVCullJob* inJob)
{
    if (!inJob || mJobCatalog.value(inJob->mJobID, mCatalog) == mCatalog)
        return false;
    HXLog(HXLogLevel::Warning, QStringLiteral("Dropped the late result of cull job %1, of the catalog connected before")
                                   .arg(inJob->mJobID));
    removeJob(inJob);
    return true;
}

void KVCullCtrlr::onCullJobAnalyzeDone(KVCullJobAnalyze* inJob)
{
    if (dropIfStale(inJob))
        return;
    int status = inJob->mStatus;
    // Cancelled while it waited in the queue: it never ran.
    if (status == kHXStatusOK && !inJob->mResults && inJob->isCanceled())
        status = kHXStatusCancelled;
    HXRef<KVCullAnalysis> made;
    // With results, only the grades' send can have failed: the analysis is made, stored and
    // shown all the same, marked as not written, and the next Analyze sends the grades again.
    if (inJob->mResults) {
        if (status != kHXStatusOK)
            HX_LOG_STATUS(status);
        KVCullAnalysis* analysis = nullptr;
        status = inJob->createAnalysis(&analysis);
        made = HXRef<KVCullAnalysis>::adopt(analysis);
    }

    // The user moved to another folder meanwhile: the analysis is kept for its own folder, and
    // the active folder keeps what it shows.
    if (inJob->mAnalyzePath != mActivePath) {
        if (status == kHXStatusOK)
            status = storeAnalysis(made.get());
        if (status != kHXStatusOK)
            HX_LOG_STATUS(status);
        emit cullAnalyzeComplete(false);
        removeJob(inJob);
        return;
    }

    // A cancelled run changed nothing (its grades are sent only at its end): the analysis it
    // was to replace stays, with the group the user stepped to.
    if (status == kHXStatusCancelled) {
        emit cullAnalyzeComplete(false);
        removeJob(inJob);
        return;
    }
    mAnalysis.reset();
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        mProblemText = tr("The analysis did not finish (error %1); the log says why.").arg(status);
        emit cullAnalyzeComplete(false);
        removeJob(inJob);
        return;
    }

    mAnalysis = made;
    status = storeAnalysis(mAnalysis.get());
    if (status != kHXStatusOK) {
        // Shown, but neither the photos nor the cache are kept and no second stage runs: what
        // it found could not be stored either.
        HX_LOG_STATUS(status);
        mProblemText = tr("The analysis could not be stored (error %1): it is lost when the folder changes or "
                          "Kavora quits.")
                           .arg(status);
        emit cullAnalyzeComplete(inJob->mUserInitiated);
        removeJob(inJob);
        return;
    }
    mCache = inJob->mCache;
    mPhotos = inJob->mPhotos;
    emit cullAnalyzeComplete(inJob->mUserInitiated);
    analyzeBlurryAndEyesClosed();
    removeJob(inJob);
}

void KVCullCtrlr::onCullJobAnalyze2Done(KVCullJobAnalyze2* inJob)
{
    if (dropIfStale(inJob))
        return;
    // A run that stopped early leaves counts that are not the folder's: the pane says so.
    if (HXStatusIsFailure(inJob->mStopStatus) && isCurrentAnalysis(inJob->mAnalysis)) {
        const QString left = photoCount(inJob->mNotAnalysed);
        if (inJob->mStopStatus == kHXStatusTimeout)
            mProblemText = tr("Finding blurry photos and closed eyes stopped: Lightroom Classic did not send the photos "
                              "in time. %1 not analysed, so the Eyes Closed and Blurry counts are incomplete.")
                               .arg(left);
        else
            mProblemText = tr("Finding blurry photos and closed eyes stopped (error %1; the log says why). %2 not "
                              "analysed, so the Eyes Closed and Blurry counts are incomplete.")
                               .arg(inJob->mStopStatus)
                               .arg(left);
    }
    onCullAnalyzeUpdate(inJob->mAnalysis, true);
    removeJob(inJob);
}

bool KVCullCtrlr::isCurrentAnalysis(const KVCullAnalysis& inAnalysis) const
{
    return mAnalysis && inAnalysis.mAnalyzePath == mAnalysis->mAnalyzePath && inAnalysis.mResults == mAnalysis->mResults;
}

void KVCullCtrlr::onCullAnalyzeUpdate(KVCullAnalysis inAnalysis, bool inFinal)
{
    if (!isCurrentAnalysis(inAnalysis))
        return;
    mAnalysis->mEyesClosed = inAnalysis.mEyesClosed;
    mAnalysis->mBlurryPhotos = inAnalysis.mBlurryPhotos;
    mAnalysis->mGradesWritten = inAnalysis.mGradesWritten;
    // The final report is always stored; batch reports at most every kUpdateStoreIntervalMs.
    if (inFinal || !mUpdateStoreClock.isValid() || mUpdateStoreClock.hasExpired(kUpdateStoreIntervalMs)) {
        const int status = storeAnalysis(mAnalysis.get());
        mUpdateStoreClock.start();
        if (status != kHXStatusOK) {
            HX_LOG_STATUS(status);
            mProblemText = tr("The blurry and closed-eyes findings could not be stored (error %1).").arg(status);
        }
    }
    // The counts in memory changed either way; the pane shows them with the problem, if any.
    emit cullAnalysisDidChange(inFinal);
}

int KVCullCtrlr::cancelAndDrainJobs(int inWaitMs)
{
    if (!mTaskMgr)
        return kHXStatusOK;
    for (auto it = mJobs.cbegin(); it != mJobs.cend(); ++it) {
        const int cancelled = mTaskMgr->cancelJob(it.key());
        if (cancelled != kHXStatusOK)
            HX_LOG_STATUS(cancelled);
    }
    // Every job gets exactly one completion, queued to this thread, which empties the map. A
    // job stuck in a call that never returns must not keep the program waiting for ever.
    if (!KVUtils::processEventsUntil([this] { return mJobs.isEmpty(); }, inWaitMs, kShutdownEventSliceMs)) {
        HXLog(HXLogLevel::Error, QStringLiteral("%1 cull job(s) did not end within %2 ms of their cancel")
                                     .arg(mJobs.size())
                                     .arg(inWaitMs));
        HX_LOG_STATUS(kHXStatusTimeout);
        return kHXStatusTimeout;
    }
    return kHXStatusOK;
}

int KVCullCtrlr::releaseCatalog(int inWaitMs)
{
    const int status = cancelAndDrainJobs(inWaitMs);
    // What is left in the map belongs to the catalog released here.
    ++mCatalog;
    if (mAnalysis && database()) {
        const int stored = storeAnalysis(mAnalysis.get());
        if (stored != kHXStatusOK)
            HX_LOG_STATUS(stored);
    }
    clearAnalysis(HXQtPath());
    mProblemText.clear();
    // The damaged records were the old store's.
    mDamagedAnalyses.clear();
    mFacesCache.reset();
    mFacesCacheFolder = HXQtPath();
    mFacesJobID = 0;
    emit cullAnalyzeComplete(false);
    return status;
}

int KVCullCtrlr::shutdown()
{
    // From here on no completion starts another job, so the wait below ends.
    mShuttingDown = true;
    const int status = cancelAndDrainJobs(gKVCtrlr.mJobWaitMs);
    for (const QMetaObject::Connection& connection : mConnections)
        disconnect(connection);
    mConnections.clear();
    if (mAnalysis) {
        const int stored = storeAnalysis(mAnalysis.get());
        if (stored != kHXStatusOK) {
            HX_LOG_STATUS(stored);
            return stored;
        }
    }
    mFacesCache.reset();
    return status;
}
