#include "KVApp.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVTerminationHandler.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HXQuitEvent.h"

KVApp::KVApp(int& ioArgc, char** ioArgv) : QApplication(ioArgc, ioArgv)
{
}

KVApp::~KVApp() = default;

bool KVApp::event(QEvent* inEvent)
{
    if (inEvent->type() == HXQuitEvent::kEventType) {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
        return true;
    }
    return QApplication::event(inEvent);
}

int KVApp::run()
{
    int status = gKVCtrlr.startup();
    if (status == kHXStatusOK) {
        // A termination request that arrived while start-up still ran (in a modal box's own
        // loop) has already been handled there; the event loop would never see it again.
        if (!KVTerminationHandler::terminationRequested())
            status = QApplication::exec();
    } else {
        HX_LOG_STATUS(status);
    }
    gKVCtrlr.shutdown();
    return status;
}
