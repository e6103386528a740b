/*
 * Keeps the process-wide component configuration and one completion handler per asset type, and
 * installs downloaded payloads into the configured cache folder. An install is refused until
 * initialize has succeeded and again after shutdown. It checks the file name and the SHA-256
 * before writing, and tells the handler only once the file is in place. A single mutex guards the
 * shared state, and it is not held during file work or while a handler runs.
 */
#include "HXComponentMgr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSaveFile>

const char* const HXComponentMgr::kConfigCman = "cman";
const char* const HXComponentMgr::kConfigCmanLogLevel = "logLevel";

HXComponentMgr* HXComponentMgr::sharedInstance()
{
    // Allocated once and never deleted, so the instance stays usable by code that runs while the
    // process exits.
    static HXComponentMgr* sInstance = new HXComponentMgr;
    return sInstance;
}

int HXComponentMgr::initialize(const HXComponentMgrConfig& inConfig)
{
    if (!inConfig.mProduct || inConfig.mDatabaseFile.isEmpty() || inConfig.mCacheFolder.isEmpty()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // A refused configuration returns before this point and leaves the earlier state alone. A
    // second successful call replaces the configuration and lifts a pause, but keeps the handlers.
    QMutexLocker lock(&mMutex);
    mConfig = inConfig;
    mInitialized = true;
    mPaused = false;
    return kHXStatusOK;
}

int HXComponentMgr::shutdown()
{
    QMutexLocker lock(&mMutex);
    mInitialized = false;
    // Handlers have to be registered again after a shutdown.
    mHandlers.clear();
    // The runner may hold on to the main window; it goes with the configuration.
    mConfig = HXComponentMgrConfig();
    return kHXStatusOK;
}

bool HXComponentMgr::isInitialized() const
{
    QMutexLocker lock(&mMutex);
    return mInitialized;
}

HXComponentMgrConfig HXComponentMgr::config() const
{
    QMutexLocker lock(&mMutex);
    return mConfig;
}

void HXComponentMgr::installDoneHandler(int inAssetType, InstallDoneHandler inHandler)
{
    QMutexLocker lock(&mMutex);
    // A later handler for the same asset type replaces the earlier one. Registration does not
    // depend on initialize having run.
    mHandlers[inAssetType] = std::move(inHandler);
}

int HXComponentMgr::updateManifest()
{
    return kHXStatusOK;
}

int HXComponentMgr::waitOnBlockingUpdates(HXProgressRef inProgress, bool& outRestartRequired)
{
    Q_UNUSED(inProgress);
    QMutexLocker lock(&mMutex);
    outRestartRequired = mRestartRequiredForTesting;
    return kHXStatusOK;
}

void HXComponentMgr::pauseBlockingUpdates(bool inPause)
{
    QMutexLocker lock(&mMutex);
    mPaused = inPause;
}

bool HXComponentMgr::blockingUpdatesPaused() const
{
    QMutexLocker lock(&mMutex);
    return mPaused;
}

void HXComponentMgr::setRestartRequiredForTesting(bool inRequired)
{
    QMutexLocker lock(&mMutex);
    mRestartRequiredForTesting = inRequired;
}

int HXComponentMgr::installDownloadedAsset(const HXComponentAsset& inAsset, const QString& inFileName,
                                           const QByteArray& inPayload, const QByteArray& inSha256Hex,
                                           HXQtPath& outInstalledPath)
{
    outInstalledPath = HXQtPath();
    HXQtPath cacheFolder;
    InstallDoneHandler handler;
    {
        // Folder and handler are copied out so that the lock can be dropped before the slow work.
        // A shutdown that comes after this block does not stop the install or its handler.
        QMutexLocker lock(&mMutex);
        if (!mInitialized)
            return kHXStatusServiceNotRunning;
        cacheFolder = mConfig.mCacheFolder;
        auto it = mHandlers.find(inAsset.mType);
        if (it != mHandlers.end())
            handler = it->second;
    }
    // A name from a manifest never chooses the folder it lands in.
    if (inFileName.isEmpty() || inFileName != QFileInfo(inFileName).fileName() || inFileName == QLatin1String("..")
        || inFileName == QLatin1String(".") || inFileName.contains(QLatin1Char('\\'))) {
        // For "a/b.bin" fileName() gives "b.bin", which differs from the input, so the name is
        // refused. The backslash has its own test because QFileInfo treats it as an ordinary
        // character outside Windows.
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const QByteArray actual = QCryptographicHash::hash(inPayload, QCryptographicHash::Sha256).toHex();
    // toHex gives lower-case digits, so the expected hash is lowered to match. A missing hash
    // counts as a failed check.
    if (inSha256Hex.isEmpty() || actual != inSha256Hex.toLower()) {
        HXLog(HXLogLevel::Error, QStringLiteral("CMAN: %1 failed its integrity check; not installed.").arg(inFileName));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    if (cacheFolder.createDirectory() != kHXStatusOK) {
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    const HXQtPath target = cacheFolder.child(inFileName);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed or short write
    // leaves a file already installed under this name untouched.
    QSaveFile file(target.path());
    if (!file.open(QIODevice::WriteOnly) || file.write(inPayload) != inPayload.size() || !file.commit()) {
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    outInstalledPath = target;
    // Runs on the calling thread, after the commit, so the handler can open the file at once.
    if (handler)
        handler(inAsset, target, 1);
    return kHXStatusOK;
}
