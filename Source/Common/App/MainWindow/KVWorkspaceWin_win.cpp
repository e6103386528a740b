// The follower's desktop on Windows: user32 for the windows, the tool-help snapshot for the
// host's process.

#include "KVWorkspaceWin.h"

#include <qt_windows.h>
#include <tlhelp32.h>

namespace {

// The host's executable, compared without regard to case.
const wchar_t kHostExecutable[] = L"Lightroom.exe";

HWND toHwnd(KVWorkspaceWin::WindowHandle inWindow)
{
    return reinterpret_cast<HWND>(inWindow);
}

KVWorkspaceWin::WindowHandle fromHwnd(HWND inWindow)
{
    return reinterpret_cast<KVWorkspaceWin::WindowHandle>(inWindow);
}

// Carries the wanted process into the EnumWindows callback and the result back out; found stays
// null if no window matches.
struct WindowSearch {
    DWORD processID = 0;
    HWND found = nullptr;
};

// Whether the task switcher would list the window: visible, the end of its owner chain's
// active popups, a visible title bar and not a tool window.
bool isSwitcherWindow(HWND inWindow)
{
    if (!IsWindowVisible(inWindow))
        return false;
    // Climbs to the root of the owner chain, from which the loop below comes back down through the
    // last active popups. If a main window owns a visible dialog that was active last, the walk
    // ends at the dialog, so the dialog passes and the main window does not.
    HWND walk = GetAncestor(inWindow, GA_ROOTOWNER);
    if (!walk)
        return false;
    for (;;) {
        HWND popup = GetLastActivePopup(walk);
        // A window without a more recent popup returns itself, which ends the loop even if it is
        // hidden.
        if (IsWindowVisible(popup) || popup == walk) {
            walk = popup;
            break;
        }
        walk = popup;
    }
    if (walk != inWindow)
        return false;
    TITLEBARINFO titleBar = {};
    // The call needs the structure's size filled in beforehand.
    titleBar.cbSize = sizeof(TITLEBARINFO);
    GetTitleBarInfo(inWindow, &titleBar);
    // Element 0 describes the title bar as a whole.
    if (titleBar.rgstate[0] & STATE_SYSTEM_INVISIBLE)
        return false;
    if (GetWindowLongW(inWindow, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)
        return false;
    return true;
}

BOOL CALLBACK findProcessWindow(HWND inWindow, LPARAM inSearch)
{
    auto* search = reinterpret_cast<WindowSearch*>(inSearch);
    // TRUE continues the enumeration and FALSE ends it. Since EnumWindows goes from top to bottom,
    // the first match is the process's topmost one.
    if (!isSwitcherWindow(inWindow))
        return TRUE;
    DWORD processID = 0;
    GetWindowThreadProcessId(inWindow, &processID);
    if (processID != search->processID)
        return TRUE;
    search->found = inWindow;
    return FALSE;
}

} // namespace

KVWorkspaceWin::WindowHandle KVWorkspaceWin::foregroundWindow()
{
    return fromHwnd(GetForegroundWindow());
}

int KVWorkspaceWin::processOfWindow(WindowHandle inWindow)
{
    // Starts at 0 so that a handle without a window yields no process.
    DWORD processID = 0;
    GetWindowThreadProcessId(toHwnd(inWindow), &processID);
    return int(processID);
}

bool KVWorkspaceWin::isWindowAlive(WindowHandle inWindow)
{
    return IsWindow(toHwnd(inWindow)) != FALSE;
}

int KVWorkspaceWin::findHostProcess()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed snapshot is this value, not null.
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set.
    entry.dwSize = sizeof(entry);
    int processID = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // The first match wins if several such processes run; the break still leads to
        // CloseHandle.
        if (_wcsicmp(entry.szExeFile, kHostExecutable) == 0) {
            processID = int(entry.th32ProcessID);
            break;
        }
    }
    CloseHandle(snapshot);
    return processID;
}

KVWorkspaceWin::WindowHandle KVWorkspaceWin::findMainWindow(int inProcessID)
{
    WindowSearch search;
    search.processID = DWORD(inProcessID);
    EnumWindows(findProcessWindow, reinterpret_cast<LPARAM>(&search));
    return fromHwnd(search.found);
}

KVWorkspaceWin::WindowHandle KVWorkspaceWin::windowAbove(WindowHandle inWindow)
{
    // Null for the topmost window, which becomes 0.
    return fromHwnd(GetWindow(toHwnd(inWindow), GW_HWNDPREV));
}

void KVWorkspaceWin::placeBelow(WindowHandle inWindow, WindowHandle inAbove)
{
    // The second argument is the window that inWindow will follow in the z-order; the flags make
    // the zero position and size ignored.
    SetWindowPos(toHwnd(inWindow), toHwnd(inAbove), 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}
