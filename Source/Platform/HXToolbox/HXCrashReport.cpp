/*
 * Keeps two atomic flags, running and sharing, in place of a real crash reporter. Startup sets
 * both, Shutdown clears only the running one, and the test crash checks it before logging.
 */
#include "HXCrashReport.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <atomic>

namespace {
std::atomic<bool> sRunning{false};
std::atomic<bool> sSharing{false};
}

int HXCrashReportStartup(CFStringRef inUserID, CFStringRef inProductKey, int inEditionIndex, int inEditionType,
                         int inKind, bool inAllowSharing)
{
    Q_UNUSED(inUserID);
    Q_UNUSED(inProductKey);
    Q_UNUSED(inEditionIndex);
    Q_UNUSED(inEditionType);
    Q_UNUSED(inKind);
    // Stored before sRunning, so a thread that sees the reporter running also sees this start's
    // sharing choice.
    sSharing.store(inAllowSharing);
    sRunning.store(true);
    return kHXStatusOK;
}

void HXCrashReportStartService(QWidget* inMainWindow)
{
    Q_UNUSED(inMainWindow);
}

void HXCrashReportSetMetaData()
{
}

int HXCrashReportShutdown()
{
    // sSharing is left alone, so the last choice can still be read after shut-down.
    sRunning.store(false);
    return kHXStatusOK;
}

bool HXCrashReportIsRunning()
{
    return sRunning.load();
}

int HXCrashReportTestCrash()
{
    if (!sRunning.load())
        return kHXStatusServiceNotRunning;
    HXLog(HXLogLevel::Warning,
          QStringLiteral("Crash report test: the crash reporter is inert on this platform, so no crash is raised"));
    return kHXStatusOK;
}

bool HXCrashReportSharingAllowed()
{
    return sSharing.load();
}
