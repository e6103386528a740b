// Kavora's process entry: prepares the process, keeps to one instance, and runs the
// application controller around the event loop. The process's exit code is the run's status.

#include "Common/App/KVApp.h"
#include "Common/App/KVProcessEntry.h"
#include "Common/App/Support/KVTerminationHandler.h"

int main(int argc, char** argv)
{
    KVProcessEntry::prepare();
    if (KVProcessEntry::isAnotherInstanceRunning())
        return 0;

    KVApp app(argc, argv);
    applyGraphicsEngineArgument(QCoreApplication::arguments());
    KVTerminationHandler::install();
    const int status = KVApp::run();
    return KVProcessEntry::finish(status);
}
