/*
 * Checks at start-up that the configuration files can be used and that LibRaw knows cameras, then
 * sets the flag HXRawmontIsInitialized reads. The files are only probed; their contents are not
 * read here.
 */
#include "HXRawmont.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QFile>
#include <QFileInfo>

#include <libraw/libraw.h>

#include <atomic>

namespace {

std::atomic<bool> sInitialized{false};

int checkConfigFile(CFURLRef inUrl)
{
    if (!inUrl)
        return kHXStatusOK;
    const QUrl url = HXCFURLGetQUrl(inUrl);
    if (!url.isLocalFile())
        return kHXStatusBadInput;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return kHXStatusOK;
    QFile file(info.filePath());
    // A directory exists too but fails isFile; opening is the real test of read permission, and
    // the QFile closes itself on return.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return kHXStatusUnreadable;
    return kHXStatusOK;
}

} // namespace

int HXRawmontInit(CFURLRef inCamerasURL, CFURLRef inCameraSpecURL, CFURLRef inISOSpecURL)
{
    for (CFURLRef url : {inCamerasURL, inCameraSpecURL, inISOSpecURL})
        HX_CHECK(checkConfigFile(url));
    // Fails only when the library was built without any camera support.
    if (LibRaw::cameraCount() <= 0) {
        HX_LOG_STATUS(kHXStatusNotSupported);
        return kHXStatusNotSupported;
    }
    sInitialized.store(true);
    return kHXStatusOK;
}

bool HXRawmontIsInitialized()
{
    return sInitialized.load();
}
