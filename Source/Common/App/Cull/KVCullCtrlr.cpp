#include "KVCullCtrlr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

// How long shutdown lets the event loop run between checks of the job map, and in all.
const int kShutdownEventSliceMs = 200;
const int kShutdownJobWaitMs = 10000;

} // namespace

KVCullCtrlr::KVCullCtrlr() : QObject(nullptr) {}

KVCullCtrlr::~KVCullCtrlr() = default;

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
    mConnections.append(connect(this, &KVCullCtrlr::cullJobDone, this, &KVCullCtrlr::onCullJobDone,
                                Qt::QueuedConnection));
    return kHXStatusOK;
}

int KVCullCtrlr::setPluginAPI(KVPluginAPI* inPluginAPI)
{
    // The faces cache and the first active-source query come with the Cull panes; until then
    // the controller only remembers the link.
    mPluginAPI = inPluginAPI;
    return kHXStatusOK;
}

void KVCullCtrlr::setActiveSource(const KVActiveSource& inSource)
{
    if (!inSource.isFolder()) {
        mAnalysis.reset();
        mActivePath = inSource.source_path;
        mCategory = kKVCullCategoryNone;
        emit cullAnalyzeComplete(false);
        return;
    }
    if (inSource.source_path == mActivePath)
        return;
    // A stored analysis of the new folder is adopted once analyses can be read back from the
    // database; until then a new folder starts without one.
    mActivePath = inSource.source_path;
    mAnalysis.reset();
    mCategory = kKVCullCategoryNone;
    emit cullAnalyzeComplete(false);
}

int KVCullCtrlr::submitCullJobFaces(const QString& inPhotoID)
{
    Q_UNUSED(inPhotoID);
    if (!mFacesPaneActive)
        return kHXStatusOK;
    // There is no face job yet: report the failed submission the way a refused one is, so the
    // Faces pane shows no faces instead of stale ones.
    HX_LOG_STATUS(kHXStatusNotSupported);
    emit newFaces({});
    return kHXStatusNotSupported;
}

int KVCullCtrlr::submitJob(KVCullJob* inJob, const QString& inTitle, int inClientID)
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
    params->setLowPriority(false);
    params->setUserCancelable(true);
    // Runs on a manager thread; shutdown keeps this controller alive until every job's
    // completion has come through.
    params->setCallback([this](IHXBackgroundTaskMgrImplementation* inDone, int, const QVector<HXBackgroundTaskProgressError>&) {
        emit cullJobDone(static_cast<KVCullJob*>(inDone));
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
    return kHXStatusOK;
}

void KVCullCtrlr::onCullJobDone(KVCullJob* inJob)
{
    if (inJob)
        mJobs.remove(inJob->mJobID);
}

int KVCullCtrlr::shutdown()
{
    if (mTaskMgr) {
        for (auto it = mJobs.cbegin(); it != mJobs.cend(); ++it) {
            const int status = mTaskMgr->cancelJob(it.key());
            if (HXStatusIsFailure(status))
                HX_LOG_STATUS(status);
        }
    }
    // Every job gets exactly one completion, queued to this thread, which empties the map. A
    // job stuck in a call that never returns must not keep the program from ending.
    QDeadlineTimer deadline(kShutdownJobWaitMs);
    while (!mJobs.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, kShutdownEventSliceMs);
    int status = kHXStatusOK;
    if (!mJobs.isEmpty()) {
        HXLog(HXLogLevel::Error, QStringLiteral("%1 cull job(s) did not end at shut-down").arg(mJobs.size()));
        status = kHXStatusTimeout;
        HX_LOG_STATUS(status);
    }
    for (const QMetaObject::Connection& connection : mConnections)
        disconnect(connection);
    mConnections.clear();
    // Storing the current analysis belongs here once analyses can be written to the database.
    return status;
}

int KVCullCtrlr::nextGroup()
{
    return stepGroup(1);
}

int KVCullCtrlr::previousGroup()
{
    return stepGroup(-1);
}

int KVCullCtrlr::stepGroup(int inDelta)
{
    // The Cull menu enables its group entries only with groups; anything else reaching here
    // is a caller's mistake, not a reason to touch the selection.
    if (!mAnalysis || mAnalysis->mGroups.isEmpty()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const int last = int(mAnalysis->mGroups.size()) - 1;
    int index = mAnalysis->mGroupIndex;
    if (inDelta > 0)
        index = index >= last ? 0 : index + 1;
    else
        index = index <= 0 ? last : index - 1;
    mAnalysis->mGroupIndex = index;
    const int status = loadGroup();
    emit didLoadDuplicateGroup();
    return status;
}

int KVCullCtrlr::loadGroup()
{
    // Selecting the group's photos needs the link's photo-selection command, which the link
    // does not offer yet: the group position moves, Lightroom's selection does not.
    HX_LOG_STATUS(kHXStatusNotSupported);
    return kHXStatusNotSupported;
}
