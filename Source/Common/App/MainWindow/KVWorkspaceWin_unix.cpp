// Outside Windows there is no z-order to follow: the desktop finds nothing, so a tick does
// nothing beyond noting that.

#include "KVWorkspaceWin.h"

KVWorkspaceWin::WindowHandle KVWorkspaceWin::foregroundWindow()
{
    return 0;
}

int KVWorkspaceWin::processOfWindow(WindowHandle)
{
    return 0;
}

bool KVWorkspaceWin::isWindowAlive(WindowHandle)
{
    return false;
}

int KVWorkspaceWin::findHostProcess()
{
    return 0;
}

KVWorkspaceWin::WindowHandle KVWorkspaceWin::findMainWindow(int)
{
    return 0;
}

KVWorkspaceWin::WindowHandle KVWorkspaceWin::windowAbove(WindowHandle)
{
    return 0;
}

void KVWorkspaceWin::placeBelow(WindowHandle, WindowHandle) {}
