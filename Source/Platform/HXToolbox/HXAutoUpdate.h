#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QString>

class QWidget;

// The automatic update service. Inert on this platform: it never reaches the network, shows
// no window and installs nothing. A check keeps the feed state it was given, so what the
// program stores about its checks reads the same everywhere. Handles are opaque; GUI thread.

struct HXAutoUpdate;
using HXAutoUpdateRef = HXAutoUpdate*;

// A new handle the caller frees with HXAutoUpdateRelease.
HXAutoUpdateRef HXAutoUpdateCreate(QWidget* inParent, bool inShowWindows);
void HXAutoUpdateSetLanguage(HXAutoUpdateRef inUpdate, CFStringRef inLanguageTag);
void HXAutoUpdateSetServer(HXAutoUpdateRef inUpdate, int inFeedServer);
void HXAutoUpdateStartup(HXAutoUpdateRef inUpdate, CFStringRef inProductName, CFStringRef inEditionName,
                         CFStringRef inBuild);
// Each takes a copy; null clears.
void HXAutoUpdateSetDownloadVersion(HXAutoUpdateRef inUpdate, CFStringRef inValue);
void HXAutoUpdateSetLastModifiedDateTime(HXAutoUpdateRef inUpdate, CFStringRef inValue);
void HXAutoUpdateSetLastPubDate(HXAutoUpdateRef inUpdate, CFStringRef inValue);
void HXAutoUpdateRun(HXAutoUpdateRef inUpdate, bool inInteractive);
// Borrowed from the handle; null when unset.
CFStringRef HXAutoUpdateGetDownloadVersion(HXAutoUpdateRef inUpdate);
CFStringRef HXAutoUpdateGetLastModifiedDateTime(HXAutoUpdateRef inUpdate);
CFStringRef HXAutoUpdateGetLastPubDate(HXAutoUpdateRef inUpdate);
void HXAutoUpdateShutdown(HXAutoUpdateRef inUpdate);
void HXAutoUpdateRelease(HXAutoUpdateRef inUpdate);

// What a handle was told, for tests.
struct HXAutoUpdateState {
    QString language;
    int feedServer = -1;
    QString productName;
    QString editionName;
    QString build;
    bool started = false;
    bool shutDown = false;
    int runs = 0;
    bool lastRunInteractive = false;
};
HXAutoUpdateState HXAutoUpdateGetState(HXAutoUpdateRef inUpdate);
// Handles created and not yet released (tests).
int HXAutoUpdateLiveCount();
