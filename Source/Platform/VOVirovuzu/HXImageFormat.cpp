#include "HXImageFormat.h"

#include "HXCore/HXStatus.h"

#include <QMutex>

#include <libraw/libraw.h>

#include <atomic>

namespace {

QMutex sMutex;
QString sConfigPaths[3];
std::atomic<int> sMatchReference{1};

} // namespace

CFStringRef HXImageFormatGetLibRawVersion()
{
    return HXCFStringCreate(QString::fromLatin1(LibRaw::version()));
}

int HXImageFormatSetRawConfigFiles(CFURLRef inCamerasURL, CFURLRef inCameraSpecURL, CFURLRef inISOSpecURL)
{
    QString paths[3];
    const CFURLRef urls[3] = {inCamerasURL, inCameraSpecURL, inISOSpecURL};
    for (int i = 0; i < 3; ++i) {
        if (!urls[i])
            continue;
        const QUrl url = HXCFURLGetQUrl(urls[i]);
        if (!url.isLocalFile())
            return kHXStatusBadInput;
        paths[i] = url.toLocalFile();
    }
    QMutexLocker lock(&sMutex);
    for (int i = 0; i < 3; ++i)
        sConfigPaths[i] = paths[i];
    return kHXStatusOK;
}

QString HXImageFormatRawConfigFilePath(int inIndex)
{
    if (inIndex < 0 || inIndex >= 3)
        return QString();
    QMutexLocker lock(&sMutex);
    return sConfigPaths[inIndex];
}

void HXImageFormatDisableMatchReference(int inMode)
{
    sMatchReference.store(inMode);
}

int HXImageFormatMatchReferenceMode()
{
    return sMatchReference.load();
}
