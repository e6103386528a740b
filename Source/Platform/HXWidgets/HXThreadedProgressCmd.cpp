#include "HXThreadedProgressCmd.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HalvexProgressMgr.h"

int HXThreadedProgressCmd::execute(const QString& inTitle, bool inCancelVisible, const Task& inTask, QWidget* inParent)
{
    if (!inTask) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HalvexProgressMgr* mgr = HalvexProgressMgr::sharedInstance();
    HXProgressRef progress = HXProgressCreate();
    const int status = mgr->runTask(inTitle, inCancelVisible, inParent, [&](int inProgressID) {
        // Stage reports go on to the dialog; a Cancel there reaches the task at its next report.
        progress->setObserver([mgr, inProgressID, progress](const HXProgress::State& inState) {
            if (inProgressID == 0)
                return;
            if (mgr->isCancelled(inProgressID) && !inState.cancelled) {
                progress->cancel();
                return;
            }
            if (inState.inStage)
                mgr->updateStageAndName(inState.step, inState.stageName);
        });
        return inTask(progress);
    });
    progress->setObserver({});
    HXProgressRelease(progress);
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);
    return status;
}
