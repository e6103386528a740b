#pragma once

#include "KVApplyLAIParams.h"

#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

class HalvexProgressMgr;
class KVApplyLAIBatchGroup;
class KVDatabase;
class KVPluginAPI;
class QWidget;

// Sync Selected: copies the target photo's auto-develop choices and masks to every other photo
// selected in the host, in groups of ten on a private pool (at most three groups at a time, two
// of them loading pixels, one priming, computing or sending), then has the host update the AI
// masks of the photos that received masks. Made by the auto-develop controller for one sync on
// the GUI thread; runBatchLAISelectedPhotosWithProgress returns only once every group has
// finished and the pool is idle, so the batch may be destroyed right after.
class KVApplyLAIBatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxGroups = 3;
    static constexpr int kPixelLoaders = 2;
    static constexpr int kWorkers = 1;
    // How long the dispatcher waits for a group to finish before it looks at the progress again.
    static constexpr int kWaitSliceMs = 200;

    KVApplyLAIBatch(KVPluginAPI* inPluginAPI, KVDatabase* inDatabase, QWidget* inParent);
    ~KVApplyLAIBatch() override;

    // GUI thread. Asks the host how many photos are selected and the user whether to sync them.
    bool confirmSyncSelected();
    // GUI thread: the whole Sync Selected, behind the "Sync Selected" progress dialog. 0 when
    // the user declines. While it runs, activating the main window leaves the host's module
    // alone. A group's failure does not stop the others; the first one (or that of the final
    // mask update) is returned once all have ended. A lost link ends the dispatch.
    int runBatchLAISelectedPhotosWithProgress(const KVApplyLAIParams& inParams);

    // Pool threads: the dispatch over the destination ids and the wait for every group.
    int runBatch(HalvexProgressMgr* inProgress);
    int runGroup(const std::vector<QString>& inIds, HalvexProgressMgr* inProgress);

    void setPhotoIds(const std::vector<QString>& inIds) { mPhotoIds = inIds; }
    const std::vector<QString>& photoIds() const { return mPhotoIds; }
    void setParams(const KVApplyLAIParams& inParams) { mParams = inParams; }
    // What the last run did: the most groups that ran at once, and the photos whose AI masks
    // were updated.
    int peakGroupCount() const;
    QStringList updateList() const;

private:
    int syncSelected(HalvexProgressMgr* inProgress);
    // On the finishing group's thread.
    void onGroupDone(KVApplyLAIBatchGroup* inGroup, int inStatus);
    // Waits, in slices, until every started group has finished, showing the progress.
    void waitForGroups(HalvexProgressMgr* inProgress, qint64 inTotal);
    int updateProgress(HalvexProgressMgr* inProgress, qint64 inTotal);
    void setMainWindowActivationFlag(bool inSet);

    KVPluginAPI* mPluginAPI;   // not owned
    QWidget* mParent;
    KVApplyLAIParams mParams;
    KVDatabase* mDatabase;     // not owned
    std::vector<QString> mPhotoIds;
    std::deque<KVApplyLAIBatchGroup*> mRunningGroups;   // guarded by mMutex; owned
    QThreadPool mThreadPool;
    QSemaphore mPixelSemaphore{kPixelLoaders};
    QSemaphore mWorkSemaphore{kWorkers};
    QSemaphore mGroupSemaphore{kMaxGroups};
    // Standard primitives, so that thread checkers can follow the waits on them.
    mutable std::mutex mMutex;
    std::condition_variable mGroupDone;
    QStringList mUpdateList;         // guarded by mMutex
    qint64 mProcessedCount = 0;      // guarded by mMutex
    int mFirstGroupFailure = 0;      // guarded by mMutex
    int mStartedGroupCount = 0;      // started and not finished; guarded by mMutex
    int mPeakGroupCount = 0;         // guarded by mMutex
    bool mLogTiming = true;
};
