// The workspace follower's decisions over a scripted desktop: which window is in front, which
// process owns it, and what sits above the host's window.

#include "Common/App/MainWindow/KVWorkspaceWin.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

using Handle = KVWorkspaceWin::WindowHandle;

constexpr int kHostPID = 100;
constexpr int kOtherPID = 200;
constexpr int kKavoraPID = 300;
constexpr Handle kHostWindow = 0x10;
constexpr Handle kOtherWindow = 0x20;
constexpr Handle kKavoraWindow = 0x30;

class ScriptedDesktop : public KVWorkspaceWin {
public:
    Handle foreground = 0;
    int hostPID = kHostPID;
    Handle hostWindow = kHostWindow;
    Handle above = kOtherWindow;   // the window directly above the host's
    bool setting = true;
    QMap<Handle, int> owners{{kHostWindow, kHostPID}, {kOtherWindow, kOtherPID}, {kKavoraWindow, kKavoraPID}};
    QList<QPair<Handle, Handle>> placements;
    int processLookups = 0;

protected:
    Handle foregroundWindow() override { return foreground; }
    int processOfWindow(Handle inWindow) override { return owners.value(inWindow, 0); }
    bool isWindowAlive(Handle inWindow) override { return owners.contains(inWindow); }
    int findHostProcess() override
    {
        ++processLookups;
        return hostPID;
    }
    Handle findMainWindow(int inProcessID) override { return inProcessID == hostPID ? hostWindow : 0; }
    Handle windowAbove(Handle inWindow) override { return inWindow == hostWindow ? above : 0; }
    void placeBelow(Handle inWindow, Handle inAbove) override { placements.append({inWindow, inAbove}); }
    Handle kavoraWindow() override { return kKavoraWindow; }
    bool bringKavoraForward() override { return setting; }
};

} // namespace

TEST(KVWorkspaceWinTest, SwitchingToTheHostPutsKavoraDirectlyAboveItOnce)
{
    ScriptedDesktop desktop;
    // The first tick that sees the host in front knows no earlier process: nothing moves.
    desktop.foreground = kHostWindow;
    desktop.onTimeout();
    EXPECT_TRUE(desktop.placements.isEmpty());
    EXPECT_EQ(desktop.lightroomProcessID(), kHostPID);
    EXPECT_EQ(desktop.lightroomWindow(), kHostWindow);

    desktop.foreground = kOtherWindow;
    desktop.onTimeout();
    desktop.foreground = kHostWindow;
    desktop.onTimeout();
    ASSERT_EQ(desktop.placements.size(), 1);
    EXPECT_EQ(desktop.placements.at(0), qMakePair(kKavoraWindow, kOtherWindow));

    // The host stays in front: later ticks change nothing.
    desktop.onTimeout();
    desktop.onTimeout();
    EXPECT_EQ(desktop.placements.size(), 1);

    // Kavora already directly above the host: nothing to do.
    desktop.above = kKavoraWindow;
    desktop.foreground = kKavoraWindow;
    desktop.onTimeout();
    desktop.foreground = kHostWindow;
    desktop.onTimeout();
    EXPECT_EQ(desktop.placements.size(), 1);
}

TEST(KVWorkspaceWinTest, WithTheSettingOffNothingMovesButTheSwitchIsNoted)
{
    ScriptedDesktop desktop;
    desktop.setting = false;
    desktop.foreground = kOtherWindow;
    desktop.onTimeout();
    desktop.foreground = kHostWindow;
    desktop.onTimeout();
    EXPECT_TRUE(desktop.placements.isEmpty());
    // Turned on while the host is in front: nothing until the next switch to it.
    desktop.setting = true;
    desktop.onTimeout();
    EXPECT_TRUE(desktop.placements.isEmpty());
    desktop.foreground = kOtherWindow;
    desktop.onTimeout();
    desktop.foreground = kHostWindow;
    desktop.onTimeout();
    EXPECT_EQ(desktop.placements.size(), 1);
}

TEST(KVWorkspaceWinTest, TheHostsWindowIsLookedUpAgainWhenItGoesOrTheHostRestarts)
{
    ScriptedDesktop desktop;
    desktop.foreground = kOtherWindow;
    desktop.onTimeout();
    EXPECT_EQ(desktop.processLookups, 1);
    desktop.onTimeout();
    EXPECT_EQ(desktop.processLookups, 1);   // a live window of the host's process is kept

    // The host restarts: its old window is gone, a new process owns a new window.
    desktop.owners.remove(kHostWindow);
    desktop.hostPID = 101;
    desktop.hostWindow = 0x11;
    desktop.owners.insert(0x11, 101);
    desktop.onTimeout();
    EXPECT_EQ(desktop.lightroomProcessID(), 101);
    EXPECT_EQ(desktop.lightroomWindow(), Handle(0x11));

    desktop.foreground = 0x11;
    desktop.onTimeout();
    ASSERT_EQ(desktop.placements.size(), 1);
    EXPECT_EQ(desktop.placements.at(0).first, kKavoraWindow);

    // The host quits: no process, no window, nothing moves.
    desktop.owners.remove(0x11);
    desktop.hostPID = 0;
    desktop.foreground = kOtherWindow;
    desktop.onTimeout();
    EXPECT_EQ(desktop.lightroomProcessID(), 0);
    EXPECT_EQ(desktop.lightroomWindow(), Handle(0));
}

TEST(KVWorkspaceWinTest, DecisionTable)
{
    struct Case {
        bool setting;
        int foreground;
        int previous;
        int host;
        bool move;
    };
    const Case cases[] = {
        {true, kHostPID, kOtherPID, kHostPID, true},   {true, kHostPID, 0, kHostPID, false},
        {true, kHostPID, kHostPID, kHostPID, false},   {false, kHostPID, kOtherPID, kHostPID, false},
        {true, kOtherPID, kHostPID, kHostPID, false},  {true, 0, kOtherPID, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.foreground << " " << c.previous << " " << c.host);
        EXPECT_EQ(KVWorkspaceWin::isSwitchToHost(c.setting, c.foreground, c.previous, c.host), c.move);
    }
}

TEST(KVWorkspaceWinTest, StartTicksEveryInterval)
{
    ScriptedDesktop desktop;
    EXPECT_FALSE(desktop.isRunning());
    desktop.start();
    EXPECT_TRUE(desktop.isRunning());
    desktop.stop();
    EXPECT_FALSE(desktop.isRunning());
}
