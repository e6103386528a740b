#pragma once

#include "HXCore/HXProduct.h"
#include "HXCore/HXProgress.h"
#include "HXQtCore/HXQtPath.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <functional>
#include <map>

class HXBackgroundTaskMgr;

// What the component manager is started with.
struct HXComponentMgrConfig {
    using ProgressTask = std::function<void(HXProgressRef)>;
    // Runs a long task of the manager under a progress window; returns when it has finished.
    using ProgressRunner = std::function<void(const QString& inTitle, const ProgressTask& inTask)>;

    HXProductRef mProduct = nullptr;
    QString mDisplayName;
    QString mProductCode;
    QString mBuild;
    qint64 mReserved1 = 0;
    qint64 mReserved2 = 0;
    HXQtPath mDatabaseFile;
    HXQtPath mUserDataFolder;
    HXQtPath mSystemDataFolder;
    HXQtPath mUserPresetsFolder;
    HXQtPath mSystemPresetsFolder;
    HXQtPath mCacheFolder;
    HXQtPath mSupportFolder;
    int mLogLevel = 0;
    ProgressRunner mProgressRunner;
    HXBackgroundTaskMgr* mBackgroundTaskMgr = nullptr;   // borrowed
};

// One downloadable piece of the product (a preset pack is asset type 11).
struct HXComponentAsset {
    int mType = 0;
    QString mName;
};

// The component manager: installs components and preset packs of the product and applies
// blocking updates. This build never reaches the network: the manifest holds nothing, no
// update is ever pending, and nothing is downloaded. installDownloadedAsset, the one way a
// payload gets installed, verifies it first (SHA-256) whatever its source. GUI thread, except
// the done handlers, which run on the thread that installs.
class HXComponentMgr {
public:
    static const char* const kConfigCman;           // its group in HXConfig
    static const char* const kConfigCmanLogLevel;
    static constexpr int kAssetTypePresetPack = 11;

    // (asset, installed path, installed: non-zero when the asset was installed)
    using InstallDoneHandler = std::function<void(const HXComponentAsset&, const HXQtPath&, int)>;

    static HXComponentMgr* sharedInstance();   // borrowed, never destroyed

    // kHXStatusBadInput without a product, a database file or a cache folder. A second call
    // replaces the configuration.
    int initialize(const HXComponentMgrConfig& inConfig);
    int shutdown();
    bool isInitialized() const;
    HXComponentMgrConfig config() const;

    void installDoneHandler(int inAssetType, InstallDoneHandler inHandler);
    // Refreshes the list of available components. Nothing to fetch here: 0.
    int updateManifest();
    // Returns when the blocking updates are done; outRestartRequired tells whether one of
    // them needs the program restarted. None are pending in this build.
    int waitOnBlockingUpdates(HXProgressRef inProgress, bool& outRestartRequired);
    void pauseBlockingUpdates(bool inPause);
    bool blockingUpdatesPaused() const;

    // Installs a payload into the cache folder and tells the asset type's handler. The payload
    // must match inSha256Hex (lower-case hex) or nothing is written and kHXStatusBadInput is
    // returned; the file name must be a plain name (no folder part). Written atomically.
    int installDownloadedAsset(const HXComponentAsset& inAsset, const QString& inFileName, const QByteArray& inPayload,
                               const QByteArray& inSha256Hex, HXQtPath& outInstalledPath);

    // Tests: what the next waitOnBlockingUpdates reports.
    void setRestartRequiredForTesting(bool inRequired);

private:
    HXComponentMgr() = default;

    mutable QMutex mMutex;
    HXComponentMgrConfig mConfig;
    bool mInitialized = false;
    bool mPaused = false;
    bool mRestartRequiredForTesting = false;
    std::map<int, InstallDoneHandler> mHandlers;
};
