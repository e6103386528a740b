/*
 * Holds what the program tells its update service, without doing any updating. Settings go into a
 * HXAutoUpdateState inside the handle, and the three feed values are kept as retained strings
 * beside it. Startup has to come before Run for a run to count, and Shutdown ends the counting but
 * leaves the handle readable until Release frees it.
 */
#include "HXAutoUpdate.h"

#include <QString>

#include <atomic>

struct HXAutoUpdate {
    HXAutoUpdateState state;
    CFStringRef downloadVersion = nullptr;
    CFStringRef lastModified = nullptr;
    CFStringRef lastPubDate = nullptr;
};

namespace {

// Raised by Create and lowered by Release, so a count above zero after clean-up points to a leaked
// handle.
std::atomic<int> sLive{0};

// Puts a new value in a slot that owns one reference to its string; null empties it.
void replace(CFStringRef& ioSlot, CFStringRef inValue)
{
    // Retain before release: if inValue is the string already in the slot, releasing first could
    // destroy it before it is stored again.
    if (inValue)
        CFRetain(inValue);
    if (ioSlot)
        CFRelease(ioSlot);
    ioSlot = inValue;
}

} // namespace

HXAutoUpdateRef HXAutoUpdateCreate(QWidget* inParent, bool inShowWindows)
{
    Q_UNUSED(inParent);
    Q_UNUSED(inShowWindows);
    ++sLive;
    return new HXAutoUpdate;
}

void HXAutoUpdateSetLanguage(HXAutoUpdateRef inUpdate, CFStringRef inLanguageTag)
{
    if (inUpdate)
        inUpdate->state.language = HXCFStringGetQString(inLanguageTag);
}

void HXAutoUpdateSetServer(HXAutoUpdateRef inUpdate, int inFeedServer)
{
    if (inUpdate)
        inUpdate->state.feedServer = inFeedServer;
}

void HXAutoUpdateStartup(HXAutoUpdateRef inUpdate, CFStringRef inProductName, CFStringRef inEditionName,
                         CFStringRef inBuild)
{
    if (!inUpdate)
        return;
    inUpdate->state.productName = HXCFStringGetQString(inProductName);
    inUpdate->state.editionName = HXCFStringGetQString(inEditionName);
    inUpdate->state.build = HXCFStringGetQString(inBuild);
    // Does not clear shutDown, so a handle that was shut down stays that way even if started
    // again.
    inUpdate->state.started = true;
}

void HXAutoUpdateSetDownloadVersion(HXAutoUpdateRef inUpdate, CFStringRef inValue)
{
    if (inUpdate)
        replace(inUpdate->downloadVersion, inValue);
}

void HXAutoUpdateSetLastModifiedDateTime(HXAutoUpdateRef inUpdate, CFStringRef inValue)
{
    if (inUpdate)
        replace(inUpdate->lastModified, inValue);
}

void HXAutoUpdateSetLastPubDate(HXAutoUpdateRef inUpdate, CFStringRef inValue)
{
    if (inUpdate)
        replace(inUpdate->lastPubDate, inValue);
}

void HXAutoUpdateRun(HXAutoUpdateRef inUpdate, bool inInteractive)
{
    // No feed is fetched: the check finds nothing new and leaves the feed state as it was.
    if (!inUpdate || !inUpdate->state.started || inUpdate->state.shutDown)
        return;
    ++inUpdate->state.runs;
    inUpdate->state.lastRunInteractive = inInteractive;
}

// No reference is added for the caller, so one who needs the string after the next set or the
// release must retain it.
CFStringRef HXAutoUpdateGetDownloadVersion(HXAutoUpdateRef inUpdate)
{
    return inUpdate ? inUpdate->downloadVersion : nullptr;
}

CFStringRef HXAutoUpdateGetLastModifiedDateTime(HXAutoUpdateRef inUpdate)
{
    return inUpdate ? inUpdate->lastModified : nullptr;
}

CFStringRef HXAutoUpdateGetLastPubDate(HXAutoUpdateRef inUpdate)
{
    return inUpdate ? inUpdate->lastPubDate : nullptr;
}

void HXAutoUpdateShutdown(HXAutoUpdateRef inUpdate)
{
    if (inUpdate)
        inUpdate->state.shutDown = true;
}

void HXAutoUpdateRelease(HXAutoUpdateRef inUpdate)
{
    if (!inUpdate)
        return;
    // The struct has no destructor for its strings, so their references are given up here before
    // the delete.
    replace(inUpdate->downloadVersion, nullptr);
    replace(inUpdate->lastModified, nullptr);
    replace(inUpdate->lastPubDate, nullptr);
    delete inUpdate;
    --sLive;
}

// Returns a snapshot that later calls do not change; a null handle gives the defaults, with
// feedServer -1.
HXAutoUpdateState HXAutoUpdateGetState(HXAutoUpdateRef inUpdate)
{
    return inUpdate ? inUpdate->state : HXAutoUpdateState();
}

int HXAutoUpdateLiveCount()
{
    return sLive.load();
}
