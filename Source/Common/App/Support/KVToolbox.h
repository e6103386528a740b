#pragma once

#include "HXToolbox/HXAutoUpdate.h"

#include <QDateTime>

#include <functional>

class QWidget;

// Records the user's analytics privacy choice and runs the toolbox's automatic update
// checks. Owned by the application controller (mToolbox), created by its toolbox step once
// the link to the host is complete, and kept to the end of the process. GUI thread.
//
// The controller's toolbox step, in order: new KVToolbox(main window); applyStoredPrivacyState;
// startAutoUpdate. Shut-down calls shutdownAutoUpdate; the Help menu's "Check for Updates"
// calls checkForUpdates(true).
class KVToolbox {
public:
    explicit KVToolbox(QWidget* inParent);
    ~KVToolbox();
    KVToolbox(const KVToolbox&) = delete;
    KVToolbox& operator=(const KVToolbox&) = delete;

    // Stores the state (0 allowed, 1 refused) as AnalyticsPrivacyState.
    void setPrivacyState(int inState);
    // A stored 1 stays 1; anything else (2, never asked) is recorded as 0.
    void applyStoredPrivacyState();

    // Creates and starts the auto-update, then checks once when CheckForUpdatesOnLaunch is
    // on and the stored next-check time has passed. Called once.
    void startAutoUpdate();
    // Moves the next-check time to a day from now and runs a check. Nothing without an
    // auto-update.
    void checkForUpdates(bool inInteractive);
    void shutdownAutoUpdate();

    // Whether the check at start is due: only with CheckForUpdatesOnLaunch and when now is
    // strictly later than the stored next-check time (both UTC).
    static bool isLaunchCheckDue(bool inCheckOnLaunch, const QDateTime& inNowUtc, const QDateTime& inNextCheckUtc);

    HXAutoUpdateRef autoUpdate() const { return mAutoUpdate; }

    // Tests: the clock the toolbox reads (UTC); empty restores the system clock.
    static void setClockForTesting(std::function<QDateTime()> inClock);

private:
    static QDateTime nowUtc();

    HXAutoUpdateRef mAutoUpdate = nullptr;
    QWidget* mParent;   // borrowed: the main window
};
