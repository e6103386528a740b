#pragma once

#include "IHXBackgroundTaskMgrImplementation.h"

#include "HXCore/CBaseCore.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>

// One entry of the error list handed to a job's callback.
struct HXBackgroundTaskProgressError {
    int status = 0;    // the status run() returned (0 when only single items failed)
    QString message;
};

// Called exactly once per accepted job, on one of the manager's threads (never on the thread
// that called addJob): after run() returned, or with kHXStatusCancelled when the job was
// cancelled before it ran. The manager's lock is not held, so the callback may call the manager.
using HXBackgroundTaskMgrCallback = std::function<void(IHXBackgroundTaskMgrImplementation* inJob, int inStatus,
                                                       const QVector<HXBackgroundTaskProgressError>& inErrors)>;

// How the manager treats the jobs of one client id.
struct _HXBackgroundTaskMgrClientConfig {
    // How many jobs of the client may run at the same time; the others wait in submission order.
    int maxRunningJobs = 1;
};

// The submission settings of one job; read once by addJob, so the caller may release it right
// after. Not thread-safe: filled on one thread before addJob.
class HXBackgroundTaskMgrJobParams : public CBaseCore {
public:
    HXBackgroundTaskMgrJobParams();
    ~HXBackgroundTaskMgrJobParams() override;

    // Whether the job is announced through the jobAdded / jobProgress / jobFinished signals.
    void setShowProgress(bool inShow) { mShowProgress = inShow; }
    bool showProgress() const { return mShowProgress; }
    // How many threads the job's own work spreads over; informational, the manager reserves
    // no threads for it.
    void setThreadCount(int inCount) { mThreadCount = inCount; }
    int threadCount() const { return mThreadCount; }
    // Resolution of the progress signals: at most this many + 1 reports per stage.
    void setProgressScale(int inScale) { mProgressScale = inScale; }
    int progressScale() const { return mProgressScale; }
    void setTitle(const QString& inTitle) { mTitle = inTitle; }
    const QString& title() const { return mTitle; }
    // A client id from makeClientID; 0 means no client and no limit on running jobs.
    void setClientID(int inClientID) { mClientID = inClientID; }
    int clientID() const { return mClientID; }
    // Queued low-priority jobs start only when no other queued job can start.
    void setLowPriority(bool inLow) { mLowPriority = inLow; }
    bool lowPriority() const { return mLowPriority; }
    // Whether cancelJob by progress item id (the user's Cancel in the progress display) reaches
    // the job; cancelJob by job id and shutdown always do.
    void setUserCancelable(bool inCancelable) { mUserCancelable = inCancelable; }
    bool userCancelable() const { return mUserCancelable; }
    void setCallback(HXBackgroundTaskMgrCallback inCallback) { mCallback = std::move(inCallback); }
    const HXBackgroundTaskMgrCallback& callback() const { return mCallback; }

private:
    bool mShowProgress = true;
    int mThreadCount = 1;
    int mProgressScale = 100;
    QString mTitle;
    int mClientID = 0;
    bool mLowPriority = false;
    bool mUserCancelable = true;
    HXBackgroundTaskMgrCallback mCallback;
};

// Queues background jobs and runs each once on one of its worker threads.
//
// Life: construct, setThreads / loadConfig, initialize (starts the threads), addJob and cancel
// from any thread, shutdown (also run by the destructor). Every job that addJob accepted gets
// exactly one callback, whether it ran, was cancelled before it ran, or was still queued at
// shutdown. Signals are emitted on the thread where the change happened (usually a worker);
// connect them queued to reach the GUI thread. For one job, jobAdded comes before any
// jobProgress, and jobFinished comes last, after the callback returned.
class HXBackgroundTaskMgr : public QObject {
    Q_OBJECT
public:
    // Key of loadConfig: the number of worker threads (positive int).
    static const char* const kConfigThreads;

    explicit HXBackgroundTaskMgr(QObject* inParent = nullptr);
    // Shuts down. Must not run on one of the manager's own threads.
    ~HXBackgroundTaskMgr() override;

    int makeClientID(int& outClientID);
    int setClientConfig(int inClientID, const _HXBackgroundTaskMgrClientConfig& inConfig);

    // Before initialize only. The default is HXProcessGetNumProcessors().
    int setThreads(int inThreads);
    int threads() const;
    int loadConfig(const QVariantMap& inConfig);
    int initialize();

    // Takes a reference to the job (released after its callback returned), sets its
    // taskContext and queues it. On 0, outJobID is the job's id (> 0); the job may already be
    // running or even finished when addJob returns. Fails with kHXStatusServiceNotRunning
    // before initialize and after shutdown (no callback then), kHXStatusBadInput for a null
    // argument, an unknown client id or a job that was submitted before.
    int addJob(IHXBackgroundTaskMgrImplementation* inJob, HXBackgroundTaskMgrJobParams* inParams, int& outJobID);

    // Cancels a queued or running job: marks both progress handles cancelled, then calls its
    // cancel(). A queued job never runs and gets its callback with kHXStatusCancelled. A job
    // that already finished is no error (0).
    int cancelJob(int inJobID);
    // The same by progress item id, as the progress display knows the job; refused with
    // kHXStatusNotSupported for a job whose params are not user-cancelable.
    int cancelJob(const QString& inProgressItemID);

    // Refuses new jobs, cancels the queued ones (each still gets its callback), cancels the
    // running ones and waits until every callback has returned and every thread has ended.
    // Idempotent; refused on one of the manager's own threads.
    int shutdown();

    static QString progressItemID(int inJobID);

signals:
    void jobAdded(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction);
    // inFraction: share of the current stage done, 0 to 1; inText: the stage's name.
    void jobProgress(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction,
                     const QString& inText);
    void jobFinished(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction,
                     int inStatus);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};
