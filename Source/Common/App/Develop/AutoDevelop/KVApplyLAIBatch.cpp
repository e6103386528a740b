#include "KVApplyLAIBatch.h"

#include "KVApplyLAIBatchGroup.h"

#include "Common/App/Cull/KVBatchCursor.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"
#include "Common/App/Support/KVUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexProgressMgr.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

namespace {

KVWhichPhotosDesc selectedPhotos()
{
    KVWhichPhotosDesc desc;
    desc.which_photos = KVWhichPhotosDesc::kSelectedPhotos;
    return desc;
}

// The first failure wins; a cancel counts only when nothing failed.
void keepFirst(int& ioStatus, int inStatus)
{
    if (inStatus == kHXStatusOK)
        return;
    if (ioStatus == kHXStatusOK || (ioStatus == kHXStatusCancelled && inStatus != kHXStatusCancelled))
        ioStatus = inStatus;
}

} // namespace

KVApplyLAIBatch::KVApplyLAIBatch(KVPluginAPI* inPluginAPI, KVDatabase* inDatabase, QWidget* inParent)
    : QObject(nullptr), mPluginAPI(inPluginAPI), mParent(inParent), mDatabase(inDatabase)
{
    mThreadPool.setMaxThreadCount(kMaxGroups);
}

KVApplyLAIBatch::~KVApplyLAIBatch()
{
    // runBatch has waited for every group; this covers a batch whose run was never entered.
    mThreadPool.waitForDone();
}

bool KVApplyLAIBatch::confirmSyncSelected()
{
    if (!mPluginAPI) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return false;
    }
    int count = 0;
    const int status = mPluginAPI->getPhotoCount(selectedPhotos(), count);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return false;
    }
    if (count >= 2) {
        // The source is one of the selected photos.
        const QMessageBox::StandardButton answer = HalvexMessageBox::question(
            mParent, tr("Sync Selected"), tr("Are you sure you want to sync these settings to %1 photos").arg(count - 1),
            QMessageBox::Ok | QMessageBox::Cancel);
        return answer == QMessageBox::Ok;
    }
    HalvexMessageBox::warning(mParent, tr("Not Enough Photos"), tr("Need more than 1 photo selected"), QMessageBox::Ok);
    return false;
}

void KVApplyLAIBatch::setMainWindowActivationFlag(bool inSet)
{
    if (auto* window = qobject_cast<KVMainWindow*>(mParent))
        window->mActivationFlag = inSet;
}

int KVApplyLAIBatch::runBatchLAISelectedPhotosWithProgress(const KVApplyLAIParams& inParams)
{
    mParams = inParams;
    if (!mParams.source || !mPluginAPI || !mDatabase) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    if (!confirmSyncSelected())
        return kHXStatusOK;
    // The progress dialog takes the activation from the main window and gives it back: neither
    // may switch the host out of the module the sync works in. Cleared again however the sync
    // ends, so that later activations switch the module as before.
    setMainWindowActivationFlag(true);
    const int status = KVUtils::runFunctionWithProgress(tr("Sync Selected"), mParent,
                                                        [this](HalvexProgressMgr* inProgress) { return syncSelected(inProgress); });
    setMainWindowActivationFlag(false);
    HX_LOG_STATUS(status);
    return status;
}

int KVApplyLAIBatch::syncSelected(HalvexProgressMgr* inProgress)
{
    QStringList ids;
    HX_CHECK(mPluginAPI->getPhotoIds(selectedPhotos(), ids));
    ids.removeOne(mParams.source->photo_id);
    mPhotoIds.assign(ids.begin(), ids.end());
    HX_CHECK(runBatch(inProgress));
    return kHXStatusOK;
}

int KVApplyLAIBatch::updateProgress(HalvexProgressMgr* inProgress, qint64 inTotal)
{
    qint64 processed = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        processed = mProcessedCount;
    }
    return inProgress->updateStageAndName(processed, tr("Sync Selected %1-%2").arg(processed).arg(inTotal));
}

int KVApplyLAIBatch::runBatch(HalvexProgressMgr* inProgress)
{
    if (!inProgress || !mParams.source) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mUpdateList.clear();
        mProcessedCount = 0;
        mFirstGroupFailure = kHXStatusOK;
        mStartedGroupCount = 0;
        mPeakGroupCount = 0;
    }
    KVBatchCursor cursor(mPhotoIds);
    const qint64 total = cursor.mCount;
    QElapsedTimer timer;
    if (mLogTiming)
        timer.start();

    int result = inProgress->beginStage(0, tr("Sync Selected"), total);
    HX_LOG_STATUS(result);
    if (result == kHXStatusOK) {
        std::vector<QString> ids;
        for (cursor.nextBatch(ids); !ids.empty(); cursor.nextBatch(ids)) {
            int status = runGroup(ids, inProgress);
            if (status == kHXStatusOK)
                status = updateProgress(inProgress, total);
            if (status != kHXStatusOK) {
                // Groups already started run on; no other starts.
                HX_LOG_STATUS(status);
                keepFirst(result, status);
                break;
            }
        }
    }
    waitForGroups(inProgress, total);
    mThreadPool.waitForDone();

    QStringList updates;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        keepFirst(result, mFirstGroupFailure);
        updates = mUpdateList;
    }
    if (!updates.isEmpty()) {
        const int status = mPluginAPI->updateAISettings(updates);
        HX_LOG_STATUS(status);
        keepFirst(result, status);
    }
    inProgress->endStage();

    if (mLogTiming) {
        const double seconds = double(timer.elapsed()) / 1000.0;
        const double shown = seconds >= 60.0 ? seconds / 60.0 : seconds;
        HXLog(QStringLiteral("KVApplyLAIBatch::runBatch %1 %2").arg(total).arg(shown, 0, 'g'));
    }
    HX_LOG_STATUS(result);
    return result;
}

int KVApplyLAIBatch::runGroup(const std::vector<QString>& inIds, HalvexProgressMgr* inProgress)
{
    auto* group = new KVApplyLAIBatchGroup(mPluginAPI, mDatabase, mParams);
    group->setPhotoIds(inIds);
    group->setLogTiming(mLogTiming);
    group->setSemaphores(&mPixelSemaphore, &mWorkSemaphore);
    group->setDoneCallback([this](KVApplyLAIBatchGroup* inGroup, int inStatus) { onGroupDone(inGroup, inStatus); });
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRunningGroups.push_back(group);
    }
    // At most three groups exist: wait for one to end, but not past a Cancel or a lost link,
    // which may also have come while the permit was on its way.
    auto stopped = [this, inProgress] {
        if (inProgress->isCancelled(inProgress->currentProgressID()))
            return int(kHXStatusCancelled);
        return mPluginAPI->isConnected() ? int(kHXStatusOK) : int(kHXStatusServiceNotRunning);
    };
    int status = kHXStatusOK;
    bool acquired = false;
    while (status == kHXStatusOK && !acquired) {
        acquired = mGroupSemaphore.tryAcquire(1, kWaitSliceMs);
        status = stopped();
    }
    if (status != kHXStatusOK) {
        if (acquired)
            mGroupSemaphore.release();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mRunningGroups.erase(std::find(mRunningGroups.begin(), mRunningGroups.end(), group));
        }
        delete group;
        HX_LOG_STATUS(status);
        return status;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mStartedGroupCount;
        mPeakGroupCount = std::max(mPeakGroupCount, mStartedGroupCount);
    }
    mThreadPool.start(group);
    return kHXStatusOK;
}

void KVApplyLAIBatch::onGroupDone(KVApplyLAIBatchGroup* inGroup, int inStatus)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mProcessedCount += qint64(inGroup->photoIds().size());
    mUpdateList.append(inGroup->updateList());
    keepFirst(mFirstGroupFailure, inStatus == kHXStatusCancelled ? kHXStatusOK : inStatus);
    mRunningGroups.erase(std::find(mRunningGroups.begin(), mRunningGroups.end(), inGroup));
    --mStartedGroupCount;
    delete inGroup;
    // The permit goes back before anyone is woken: a woken dispatcher may end the batch.
    mGroupSemaphore.release();
    mGroupDone.notify_all();
}

void KVApplyLAIBatch::waitForGroups(HalvexProgressMgr* inProgress, qint64 inTotal)
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mRunningGroups.empty()) {
        // Each group's host commands end within the link's time-outs, and fail at once once
        // the link is lost, so the groups end and so does this wait.
        mGroupDone.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs));
        lock.unlock();
        // Cancel stops only the start of groups: the wait goes on.
        const int status = updateProgress(inProgress, inTotal);
        HX_LOG_STATUS(status);
        lock.lock();
    }
}

int KVApplyLAIBatch::peakGroupCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPeakGroupCount;
}

QStringList KVApplyLAIBatch::updateList() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUpdateList;
}
