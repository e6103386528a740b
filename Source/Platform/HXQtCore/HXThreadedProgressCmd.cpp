#include "HXThreadedProgressCmd.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexProgressMgr.h"

#include <QFuture>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

int HXThreadedProgressCmd::execute(const QString& inTitle, bool inCancelVisible, const Task& inTask, QWidget* inParent)
{
    if (!inTask) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HalvexProgressMgr* mgr = HalvexProgressMgr::sharedInstance();
    int progressID = 0;
    mgr->setTitle(inTitle);
    mgr->beginProgress(inParent, progressID, kHalvexProgressTypeModal);
    mgr->setCancelVisible(inCancelVisible);

    HXProgressRef progress = HXProgressCreate();
    // Stage reports go on to the dialog; a Cancel there reaches the task at its next report.
    progress->setObserver([mgr, progressID, progress](const HXProgress::State& inState) {
        if (progressID == 0)
            return;
        if (mgr->isCancelled(progressID) && !inState.cancelled) {
            progress->cancel();
            return;
        }
        if (inState.inStage)
            mgr->updateStageAndName(inState.step, inState.stageName);
    });

    // inTask and done outlive the task: this frame waits for it below.
    QSemaphore done;
    QFuture<int> future = QtConcurrent::run(QThreadPool::globalInstance(), [&inTask, &done, progress, mgr, progressID] {
        const int status = inTask(progress);
        if (progressID != 0)
            mgr->endProgress(progressID);
        done.release();
        return status;
    });
    // Work that ends before the dialog would appear needs no event loop of its own: events
    // stay queued for the application's loop, as they would behind a dialog not yet shown.
    // Longer work runs the dialog (the task's time so far counts towards its delay).
    if (progressID != 0 && !done.tryAcquire(1, mgr->showDelay()))
        mgr->runProgress(progressID);
    future.waitForFinished();
    const int status = future.result();
    if (progressID != 0)
        mgr->endProgress(progressID);
    progress->setObserver({});
    HXProgressRelease(progress);
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);
    return status;
}
