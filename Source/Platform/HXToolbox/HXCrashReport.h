#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

class QWidget;

// The crash reporter. Inert on this platform: nothing is collected or sent, and the user id
// is neither stored nor logged. The calls only track the reporter's state so start-up and
// shut-down read the same everywhere.

// inUserID may be null; inAllowSharing is true when the user allowed usage data.
int HXCrashReportStartup(CFStringRef inUserID, CFStringRef inProductKey, int inEditionIndex, int inEditionType,
                         int inKind, bool inAllowSharing);
void HXCrashReportStartService(QWidget* inMainWindow);
void HXCrashReportSetMetaData();
int HXCrashReportShutdown();
bool HXCrashReportIsRunning();
// Provokes a failure for the reporter to catch and report: the developers' check that crash
// reporting works. The reporter is inert here, so nothing is raised: the request is logged and
// the program goes on. kHXStatusServiceNotRunning when the reporter was not started.
int HXCrashReportTestCrash();
// What the last start-up was told about sharing (tests).
bool HXCrashReportSharingAllowed();
