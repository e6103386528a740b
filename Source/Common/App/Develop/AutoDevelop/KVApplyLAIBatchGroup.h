#pragma once

#include "KVApplyLAIParams.h"

#include "Common/App/PluginAPI/KVBatchPhotoSettings.h"

#include <QHash>
#include <QRunnable>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class KVDatabase;
class KVPluginAPI;
class QSemaphore;

// One group of a Sync Selected: up to ten destination photos that get a develop record, the
// ML results the source's choices need, and the source's auto-develop choices and masks, one
// "batch_photo_settings_database" per photo. Runs once on a thread of the batch's pool, under
// the batch's semaphores; its done callback is the last thing it does (the batch deletes it
// there). Its records are touched by its own thread only.
class KVApplyLAIBatchGroup : public QRunnable {
public:
    // Called on the group's thread with the group and its status; it may delete the group.
    using DoneCallback = std::function<void(KVApplyLAIBatchGroup* inGroup, int inStatus)>;
    // How long one wait for a permit lasts before the link is looked at again.
    static constexpr int kPermitWaitSliceMs = 200;

    KVApplyLAIBatchGroup(KVPluginAPI* inPluginAPI, KVDatabase* inDatabase, const KVApplyLAIParams& inParams);
    ~KVApplyLAIBatchGroup() override;

    void setPhotoIds(const std::vector<QString>& inIds) { mPhotoIds = inIds; }
    void setSemaphores(QSemaphore* inPixelSemaphore, QSemaphore* inWorkSemaphore);
    void setDoneCallback(DoneCallback inDone) { mDone = std::move(inDone); }
    void setLogTiming(bool inLogTiming) { mLogTiming = inLogTiming; }

    void run() override;
    // The destinations' records, read or made; the ids become those that got a record (photos
    // the host does not report, or whose file is missing, are dropped).
    int primeBatch(const std::vector<QString>& inIds);
    // One request per photo, sent and stored in id order; the first failure ends the loop.
    int applySettings();

    // The masks of one request: for each row of the mask table, the source's mask (with the
    // destination's own mask of that slot, when it has one) or the removal of the
    // destination's mask where the source has none. True when a source mask went in: the
    // destination's AI masks then need updating.
    static bool addMasks(const KVDevelopPhoto& inSource, const KVDevelopPhoto& inDestination,
                         KVBatchPhotoSettings& ioRequest);
    // Takes one permit, in slices; gives up with kHXStatusServiceNotRunning once the link is
    // lost, so a dead host ends every wait.
    static int acquirePermit(QSemaphore& ioSemaphore, const KVPluginAPI* inLink);

    const std::vector<QString>& photoIds() const { return mPhotoIds; }
    const QStringList& updateList() const { return mUpdateList; }

private:
    int primeRecords(const std::vector<QString>& inIds);
    // The tone and colour results and the crop of the photos that lack what the source uses.
    int computeResults();
    // Fills the request of one destination from the source's choices; changes the record to
    // match what is sent.
    void fillRequest(KVDevelopPhoto& ioDestination, KVBatchPhotoSettings& ioRequest) const;
    void logTiming(const char* inStage, qint64 inMilliseconds) const;

    KVPluginAPI* mPluginAPI;      // not owned
    KVApplyLAIParams mParams;
    QHash<QString, HXRef<KVDevelopPhoto>> mRecords;
    std::vector<QString> mPhotoIds;
    KVDatabase* mDatabase;        // not owned
    QStringList mUpdateList;
    QSemaphore* mPixelSemaphore = nullptr;   // the batch's
    QSemaphore* mWorkSemaphore = nullptr;    // the batch's
    DoneCallback mDone;
    bool mLogTiming = true;
};
