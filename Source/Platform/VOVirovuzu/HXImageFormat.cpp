/*
 * Opens photo files and their embedded previews as documents, writes debugging images, and holds
 * the process-wide RAW settings. Both opening calls fill an HXDocContents through a reader and
 * make a document only after the reader reports success, so a failure leaves the caller with null
 * and nothing to release. The settings are only stored and handed back here: the paths under a
 * mutex, the mode in an atomic.
 */
#include "HXImageFormat.h"

#include "VOPreviewReader.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"

#include <QDir>
#include <QImageWriter>
#include <QMutex>
#include <QSaveFile>

#include <libraw/libraw.h>

#include <atomic>

namespace {

// Guards sConfigPaths, so a reader gets the three paths of one call, not a half-written string.
QMutex sMutex;
QString sConfigPaths[3];
std::atomic<int> sMatchReference{1};

} // namespace

CFStringRef HXImageFormatGetLibRawVersion()
{
    return HXCFStringCreate(QString::fromLatin1(LibRaw::version()));
}

// Works in two passes: all URLs are checked into local strings first, so one bad URL leaves the
// recorded paths as they were.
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
    // A null URL left its entry empty, so it clears an older path: passing only inCamerasURL
    // empties entries 1 and 2.
    for (int i = 0; i < 3; ++i)
        sConfigPaths[i] = paths[i];
    return kHXStatusOK;
}

QString HXImageFormatRawConfigFilePath(int inIndex)
{
    if (inIndex < 0 || inIndex >= 3)
        return QString();
    QMutexLocker lock(&sMutex);
    // The copy is made while the lock is held, so a later set cannot change the caller's string.
    return sConfigPaths[inIndex];
}

void HXImageFormatDisableMatchReference(int inMode)
{
    // The mode is stored as passed, with no range check.
    sMatchReference.store(inMode);
}

int HXImageFormatMatchReferenceMode()
{
    return sMatchReference.load();
}

int HXImageFormatOpenDocument(const QString& inPath, const VODocReader::Options& inOptions, HXProgressRef inProgress,
                              HXDocRef* outDoc)
{
    *outDoc = nullptr;
    HXDocContents contents;
    const int status = VODocReader::read(inPath, inOptions, inProgress, &contents);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    *outDoc = HXDocCreate(contents);
    return kHXStatusOK;
}

int HXImageFormatGetPreviews(CFURLRef inUrl, int inKind, const QSize& inSize, HXDocRef* outDoc)
{
    *outDoc = nullptr;
    const QUrl url = HXCFURLGetQUrl(inUrl);
    if (!url.isLocalFile()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    if (inKind != kHXPreviewKindEmbedded) {
        HX_LOG_STATUS(kHXStatusNotSupported);
        return kHXStatusNotSupported;
    }
    VOPreviewReader::Result preview;
    const int status = VOPreviewReader::readEmbedded(HXQtPath(url.toLocalFile()), inSize, &preview);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    // Only the path and preview are filled, so the colour mode stays Unknown and there is no
    // composite. A null preview from a successful read still makes a document.
    HXDocContents contents;
    contents.path = url.toLocalFile();
    contents.preview = preview.image;
    *outDoc = HXDocCreate(contents);
    return kHXStatusOK;
}

QString HXImageFormatDebugDumpFolder()
{
    const QString appData = HXProductUserAppDataFolder(kHXProductKavora);
    return appData.isEmpty() ? QString() : appData + QStringLiteral("/DebugDump");
}

int HXImageFormatDumpImageUTF8(HXImageRef inImage, const char* inName, int inFlags)
{
    Q_UNUSED(inFlags);
    const QString name = QString::fromUtf8(inName ? inName : "");
    // The name becomes a file name inside the folder: nothing that could lead out of it.
    if (!inImage || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const QString folder = HXImageFormatDebugDumpFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write keeps the older image.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    QImageWriter writer(&file, QByteArrayLiteral("png"));
    if (!writer.write(HXImageGetQImage(inImage)) || !file.commit()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Debug image %1 not written: %2").arg(path, writer.errorString()));
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    HXLog(QStringLiteral("Debug image written: %1").arg(path));
    return kHXStatusOK;
}
