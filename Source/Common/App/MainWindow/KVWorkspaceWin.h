#pragma once

#include "KVWorkspace.h"

#include <QTimer>

// The follower for Windows: every 1500 ms, when the user has just switched to the host, puts
// Kavora's main window directly above the host's main window in the z-order without
// activating it, so both stay visible and the host keeps the keyboard. It never emits
// needToActivate. The window system calls are virtual so tests can play the desktop; on
// other systems the native ones find nothing and the follower does nothing.
//
// Window handles are kept as integers (HWND values). The host's window is looked up again
// whenever the one found earlier is gone or belongs to another process (the host restarted),
// and Kavora's own handle is read at every tick, since Qt may recreate the native window.
class KVWorkspaceWin : public KVWorkspace {
    Q_OBJECT
public:
    using WindowHandle = quintptr;

    static constexpr int kIntervalMs = 1500;

    KVWorkspaceWin();
    ~KVWorkspaceWin() override;

    void start() override;
    void stop() override;

    bool isRunning() const { return mTimer.isActive(); }
    int lightroomProcessID() const { return mLightroomPID; }
    WindowHandle lightroomWindow() const { return mLightroomWindow; }

    // Whether a tick should move Kavora's window: only on a switch into the host from some
    // other known process, with the setting on.
    static bool isSwitchToHost(bool inBringForward, int inForegroundPID, int inPreviousPID, int inHostPID);

public slots:
    void onTimeout();

protected:
    // The window system, one call each. The native versions live in KVWorkspaceWin_win.cpp
    // (user32) and KVWorkspaceWin_unix.cpp (nothing to follow).
    virtual WindowHandle foregroundWindow();
    virtual int processOfWindow(WindowHandle inWindow);
    virtual bool isWindowAlive(WindowHandle inWindow);
    virtual int findHostProcess();
    // The first window, from the top, that the task switcher would list for the process.
    virtual WindowHandle findMainWindow(int inProcessID);
    virtual WindowHandle windowAbove(WindowHandle inWindow);
    // Places inWindow just below inAbove: shown, not moved, not resized, not activated.
    virtual void placeBelow(WindowHandle inWindow, WindowHandle inAbove);
    virtual WindowHandle kavoraWindow();
    virtual bool bringKavoraForward();

private:
    void refreshHostWindow();

    QTimer mTimer;                    // no parent: a member of a static object
    int mLightroomPID = 0;
    int mPreviousForegroundPID = 0;
    WindowHandle mLightroomWindow = 0;
};
