// Windows ends a GUI program through its windows (WM_CLOSE, WM_ENDSESSION), which Qt already
// turns into close events; there is no termination signal to translate.

#include "KVTerminationHandler.h"

void KVTerminationHandler::install()
{
}

bool KVTerminationHandler::terminationRequested()
{
    return false;
}
