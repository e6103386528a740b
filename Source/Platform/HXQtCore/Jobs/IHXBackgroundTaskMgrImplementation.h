#pragma once

#include "HXBackgroundTaskContext.h"
#include "HXCore/CBaseCore.h"

#include <QMutex>
#include <QString>
#include <QStringList>

// The job interface of the background task manager. A job lives on the heap and is reference
// counted; the manager holds its own reference from addJob until the job's callback has
// returned, so the submitter may release its references right after addJob.
class IHXBackgroundTaskMgrImplementation : public CBaseCore {
public:
    IHXBackgroundTaskMgrImplementation();
    ~IHXBackgroundTaskMgrImplementation() override;

    // The job body, once, on a worker thread of the manager, with taskContext set. May block.
    // Returns a status; 1007 when it stopped because it was cancelled.
    virtual int run() = 0;
    // Asks a running or queued job to stop. Any thread, any time, possibly more than once and
    // concurrently with run(). The default does nothing: the job runs to its end.
    virtual void cancel();
    // How many items the job works on (photos); informational, the manager does not call it.
    virtual int workCount() = 0;

    // Appends to errorList under mutex; safe from any thread.
    void addError(const QString& inMessage);
    QStringList errorListCopy() const;

    // Set by the manager in addJob, before the job can run; null until then.
    HXRef<HXBackgroundTaskContext> taskContext;
    // Messages about single items that failed while the job went on; guarded by mutex.
    QStringList errorList;
    mutable QMutex mutex;
    // Free text for the job's own use; guarded by mutex. The manager does not read it.
    QString text;
};
