#include "KVLookCtrlr.h"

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

KVLookCtrlr::KVLookCtrlr() : QObject(nullptr) {}

KVLookCtrlr::~KVLookCtrlr() = default;

int KVLookCtrlr::initialize(CFStringRef inProductKey, HXBackgroundTaskMgr* inTaskMgr)
{
    mTaskMgr = inTaskMgr;
    if (!mTaskMgr) {
        HX_LOG_STATUS(kHXStatusServiceOrder);
        return kHXStatusServiceOrder;
    }
    HX_CHECK(mTaskMgr->makeClientID(mClientID));
    _HXBackgroundTaskMgrClientConfig config;
    config.maxRunningJobs = 1;
    HX_CHECK(mTaskMgr->setClientConfig(mClientID, config));

    mLooksFolder = HXQtPathUtils::getUserAppDataPathForProductPath(inProductKey).child(QStringLiteral("Looks"));
    if (!mLooksFolder.isDirectory())
        HX_CHECK(mLooksFolder.createDirectory());
    // The look files in the folder are loaded here once look files can be read.
    return kHXStatusOK;
}

void KVLookCtrlr::shutdown()
{
    // A look job still running would go on using the link that shut-down deletes next: cancel
    // every job and give their completions (which empty the job map) a bounded time.
    if (mTaskMgr) {
        for (auto it = mJobMap.cbegin(); it != mJobMap.cend(); ++it) {
            const int status = mTaskMgr->cancelJob(it.key());
            if (HXStatusIsFailure(status))
                HX_LOG_STATUS(status);
        }
    }
    QDeadlineTimer deadline(kShutdownJobWaitMs);
    while (!mJobMap.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, kShutdownEventSliceMs);
    if (!mJobMap.isEmpty()) {
        HXLog(HXLogLevel::Error, QStringLiteral("%1 look job(s) did not end at shut-down").arg(mJobMap.size()));
        HX_LOG_STATUS(kHXStatusTimeout);
    }
    mJobs.clear();
    mJobMap.clear();
}

int KVLookCtrlr::importLooks()
{
    // A user's Import Look would otherwise do nothing without a word: say so in the log.
    HXLog(HXLogLevel::Warning, QStringLiteral("Importing looks is not available in this build"));
    HX_LOG_STATUS(kHXStatusNotSupported);
    return kHXStatusNotSupported;
}
