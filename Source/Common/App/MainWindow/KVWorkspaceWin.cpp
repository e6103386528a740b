/*
 * Polls the desktop on a timer and restacks Kavora's window when the foreground passes to the
 * host. A tick reads the foreground window, refreshes the cached host process and window, lets
 * isSwitchToHost decide, and finally remembers the foreground process for the next tick.
 */
#include "KVWorkspaceWin.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVSettings.h"

#include <QWidget>

namespace {
KVWorkspaceWin sWorkspace;
} // namespace

KVWorkspace& gKVWorkspace = sWorkspace;

KVWorkspaceWin::KVWorkspaceWin() = default;

KVWorkspaceWin::~KVWorkspaceWin() = default;

void KVWorkspaceWin::start()
{
    connect(&mTimer, &QTimer::timeout, this, &KVWorkspaceWin::onTimeout);
    mTimer.setSingleShot(false);
    mTimer.setInterval(kIntervalMs);
    mTimer.start();
}

void KVWorkspaceWin::stop()
{
    mTimer.stop();
}

// With host 40, a change from process 7 to 40 gives true; the next tick compares 40 with 40 and
// gives false. On the first tick the previous process is 0, so it is false too.
bool KVWorkspaceWin::isSwitchToHost(bool inBringForward, int inForegroundPID, int inPreviousPID, int inHostPID)
{
    return inBringForward && inHostPID != 0 && inForegroundPID == inHostPID && inForegroundPID != inPreviousPID &&
           inPreviousPID != 0;
}

void KVWorkspaceWin::refreshHostWindow()
{
    if (mLightroomPID != 0 && mLightroomWindow != 0 && isWindowAlive(mLightroomWindow) &&
        processOfWindow(mLightroomWindow) == mLightroomPID)
        return;
    // The window found earlier is gone (or its handle was reused): look for the process again,
    // which also notices a host that quit or restarted under another id.
    mLightroomWindow = 0;
    mLightroomPID = findHostProcess();
    if (mLightroomPID != 0)
        mLightroomWindow = findMainWindow(mLightroomPID);
}

void KVWorkspaceWin::onTimeout()
{
    const WindowHandle foreground = foregroundWindow();
    refreshHostWindow();
    // Leaves the remembered process untouched, so a moment without a foreground window does not
    // hide a switch.
    if (foreground == 0)
        return;
    const int foregroundPID = processOfWindow(foreground);
    if (isSwitchToHost(bringKavoraForward(), foregroundPID, mPreviousForegroundPID, mLightroomPID)) {
        const WindowHandle kavora = kavoraWindow();
        const WindowHandle above = mLightroomWindow != 0 ? windowAbove(mLightroomWindow) : 0;
        // If Kavora is itself the window above the host, it is already in place.
        if (kavora != 0 && above != 0 && above != kavora)
            placeBelow(kavora, above);
    }
    mPreviousForegroundPID = foregroundPID;
}

KVWorkspaceWin::WindowHandle KVWorkspaceWin::kavoraWindow()
{
    QWidget* window = gKVCtrlr.mMainWindow;
    return window ? WindowHandle(window->winId()) : 0;
}

bool KVWorkspaceWin::bringKavoraForward()
{
    return KVSettings::sharedInstance()->bringKavoraForward();
}
