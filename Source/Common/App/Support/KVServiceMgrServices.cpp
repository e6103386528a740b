// Phase two's service steps of KVServiceMgr: the component manager, the photo index, the
// presets service and the model registration.

#include "KVServiceMgr.h"

#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVNDSidecarPathResolver.h"
#include "Common/App/Support/KVSettings.h"
#include "Common/App/Support/KVToolsForFilterFactory.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Components/HXComponentMgr.h"
#include "HXQtCore/HXConfig.h"
#include "HXQtCore/Documents/HXCoreStackAutoDevelop.h"
#include "HXQtCore/Explore/HXExploreParams.h"
#include "HXQtCore/Explore/HXExploreService.h"
#include "HXQtCore/HXNaturalStringCompare.h"
#include "HXQtCore/Presets/HXNDPhotoMetadataTools.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXQtCore/Presets/HXNDServiceParams.h"
#include "HXWidgets/HXThreadedProgressCmd.h"
#include "HXQtCore/Documents/QDStackCtrlr.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QVariant>

namespace {

// The build the component manager is told about; a developer's build names a released one.
const char* const kDeveloperBuild = "19.1.0.16517";

// The key is a temporary CFString owned here and needed only for the lookup, so it is released
// before the folder is returned.
HXQtPath userDataFolder(const QString& inProductKey)
{
    CFStringRef key = HXCFStringCreate(inProductKey);
    const HXQtPath folder = HXQtPathUtils::getUserAppDataPathForProductPath(key);
    CFRelease(key);
    return folder;
}

HXQtPath systemDataFolder(const QString& inProductKey)
{
    CFStringRef key = HXCFStringCreate(inProductKey);
    const HXQtPath folder = HXQtPathUtils::getSystemDataPathForProduct(key);
    CFRelease(key);
    return folder;
}

// Makes the folder when it is missing; a failure only writes inMessage to the log.
void ensureFolder(const HXQtPath& inFolder, const QString& inMessage)
{
    // An empty path is passed over without a log entry, which lets callers hand in a folder they
    // could not determine. mkdir makes only the last level, so the parent folder has to exist
    // already.
    if (!inFolder.isEmpty() && !inFolder.isDirectory() && !QDir().mkdir(inFolder.path()))
        HXLog(HXLogLevel::Warning, inMessage);
}

// quit() does nothing until the application's event loop runs, and start-up has not entered
// it yet; the progress windows' own loops that run before it would swallow a single queued
// quit as well. So the request is repeated (every 10 ms, from whatever loop runs) until the
// application's loop takes it and reports that it is about to quit.
void requestQuitOnceTheEventLoopRuns()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The application is the timer's parent, so the timer is destroyed with it even if the quit
    // never goes through.
    auto* timer = new QTimer(app);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [] { QCoreApplication::quit(); });
    // The timer is also the context object of this connection, so the handler is dropped if the
    // timer goes first. deleteLater is used because the signal can be raised from within the
    // timer's own timeout, where deleting it directly would be unsafe.
    QObject::connect(app, &QCoreApplication::aboutToQuit, timer, [timer] {
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

} // namespace

// A failing initialize does not end this method: the status is logged, the preset handler is still
// installed, the manifest updated and the blocking updates waited for. Only then is that first
// status returned, so a caller that sees a failure must expect the later steps to have run as
// well.
int KVServiceMgr::initializeComponentManager(QWidget* inMainWindow, const QString& inProductKey,
                                             HXProductRef inProduct)
{
    // Read at the top but used only where initialize would be called, so an injected failure still
    // goes through building the configuration and making the cache folder.
    const int injected = injectedFailure("componentManager");

    HXComponentMgrConfig config;
    config.mProduct = inProduct;
    config.mDisplayName = gKVHostConfig.productDisplayName();
    config.mProductCode = KVHostConfig::productCode();
    // A build number of 0 or 1 counts as a developer's build and reports kDeveloperBuild; from 2
    // on the program's own build string is used.
    config.mBuild = HXProcessGetBuildNumber() <= 1 ? QString::fromLatin1(kDeveloperBuild)
                                                    : HXCFStringGetQString(HXProcessGetBuildString());
    const HXQtPath userData = userDataFolder(inProductKey);
    const HXQtPath systemData = systemDataFolder(inProductKey);
    config.mDatabaseFile = userData.child(QStringLiteral("ComponentManager.db"));
    config.mUserDataFolder = userData;
    config.mSystemDataFolder = systemData;
    config.mUserPresetsFolder = userData.child(QStringLiteral("Presets"));
    config.mSystemPresetsFolder = systemData.child(QStringLiteral("Presets"));
    config.mCacheFolder = userData.child(QStringLiteral("ComponentManager.cache"));
    // Starts as null so that the release further down is right whether or not a URL was obtained.
    // Without one, mSupportFolder keeps the value it was constructed with.
    CFURLRef supportURL = nullptr;
    if (HXProductGetSupportURLCopy(inProduct, true, 20, 0, true, &supportURL) == kHXStatusOK && supportURL)
        config.mSupportFolder.setPath(supportURL, true, 0);
    // The initial 0 is the level used if the configuration leaves the variable untouched.
    int logLevel = 0;
    HXConfig::sharedInstance()->valueInt(QString::fromLatin1(HXComponentMgr::kConfigCman),
                                         QString::fromLatin1(HXComponentMgr::kConfigCmanLogLevel), logLevel);
    config.mLogLevel = logLevel;
    // The window pointer is copied into the runner, so the window must outlive every use the
    // component manager makes of it. The inner lambda holds inTask by reference, which requires
    // execute not to return before the task is done. The task's own result is not looked at: the
    // command is always told kHXStatusOK.
    config.mProgressRunner = [inMainWindow](const QString& inTitle, const HXComponentMgrConfig::ProgressTask& inTask) {
        HXThreadedProgressCmd cmd;
        cmd.execute(inTitle, true, [&inTask](HXProgressRef inProgress) {
            inTask(inProgress);
            return int(kHXStatusOK);
        }, inMainWindow);
    };
    // Made by phase one, so initialize must have run before this method; otherwise the component
    // manager would be given a null task manager.
    config.mBackgroundTaskMgr = mBackgroundTaskMgr;

    // Done before initialize, which is given this folder in its configuration. Failing to make it
    // is only logged and start-up goes on.
    if (!config.mCacheFolder.isDirectory() && !QDir().mkdir(config.mCacheFolder.path()))
        HXLog(HXLogLevel::Warning, QStringLiteral("CMAN: Could not create temp folder.\n"));

    HXComponentMgr* mgr = HXComponentMgr::sharedInstance();
    const int status = injected != kHXStatusOK ? injected : mgr->initialize(config);
    if (status != kHXStatusOK)
        HX_LOG_STATUS(status);

    // Installed preset packs become presets of the presets service. Any thread.
    mgr->installDoneHandler(HXComponentMgr::kAssetTypePresetPack,
                            [](const HXComponentAsset& inAsset, const HXQtPath& inPath, int inInstalled) {
                                Q_UNUSED(inAsset);
                                // An inInstalled of 0 means there is nothing to ingest, so the
                                // handler leaves before it touches the presets service.
                                if (inInstalled == 0)
                                    return;
                                // sharedInstanceAddRef hands over a reference and adopt takes
                                // charge of it without adding another. The service therefore stays
                                // alive through ingestPreset, even if its owner lets go of it on
                                // another thread, and the reference is dropped on every way out.
                                auto service = HXRef<HXNDService>::adopt(HXNDService::sharedInstanceAddRef());
                                if (!service)
                                    return;
                                int count = 0;
                                const int ingested = service->ingestPreset(QString(inPath.path()), count);
                                if (ingested != kHXStatusOK)
                                    HX_LOG_STATUS(ingested);
                            });
    // The last use of the URL was in filling the configuration, and this balances the reference
    // HXProductGetSupportURLCopy gave on every path that reaches here.
    if (supportURL)
        CFRelease(supportURL);
    mgr->updateManifest();

    // Shared by reference with the progress task and read only after execute has returned. It
    // stays false unless waitOnBlockingUpdates sets it.
    bool restartRequired = false;
    HXThreadedProgressCmd cmd;
    cmd.execute(tr("Downloading Updates"), true, [mgr, &restartRequired](HXProgressRef inProgress) {
        mgr->waitOnBlockingUpdates(inProgress, restartRequired);
        return int(kHXStatusOK);
    }, inMainWindow);

    if (restartRequired) {
        HalvexMessageBox::information(inMainWindow, tr("Updates Require Restart"),
                                      tr("Updates were applied that require this program to be restarted."),
                                      QMessageBox::Ok, QMessageBox::NoButton);
        // This only arranges the quit: the method still returns its status to the caller, and the
        // program ends once the application's event loop is running. In this case the blocking
        // updates are not paused.
        requestQuitOnceTheEventLoopRuns();
    } else {
        mgr->pauseBlockingUpdates(true);
    }
    return status;
}

// Works only from its arguments, the settings and the host configuration, and writes only to
// ioParams, so the parameters can be built without starting the photo index. The two callbacks set
// at the end run later, from inside the photo index.
void KVServiceMgr::fillExploreParams(HXExploreParams& ioParams, QWidget* inMainWindow, const QString& inProductKey,
                                     int inProductID)
{
    KVSettings* settings = KVSettings::sharedInstance();
    auto setting = [settings](KVSettingsKey inKey) { return settings->value(inKey); };

    // Both variants of the support folder are listed, so metadata is ignored in either of them.
    QList<HXQtPath> ignored{gKVHostConfig.supportFolderPath(false), gKVHostConfig.supportFolderPath(true)};
    ioParams.setValue(HXExploreParams::kIgnoreMetadataPaths, QVariant::fromValue(ignored));
    ioParams.setValue(HXExploreParams::kEnableWatchedFolders, 1);
    ioParams.setValue(HXExploreParams::kTagsmith_Enabled, true);
    // The product's capability decides only while the user has stored nothing. A stored false wins
    // over a capability of true, which is why contains is asked first rather than relying on the
    // value alone.
    ioParams.setValue(HXExploreParams::kTagsmith_WriteToXmp,
                      settings->contains(kKVSettingWriteTagsmithToXmp) ? setting(kKVSettingWriteTagsmithToXmp).toBool()
                                                                       : gKVHostConfig.capability10());
    ioParams.setValue(HXExploreParams::kTagsmith_UseGPS, setting(kKVSettingTagsmithUseGPS).toBool());
    ioParams.setValue(HXExploreParams::kTagsmith_AddSeasons, setting(kKVSettingTagsmithAddSeasons).toBool());
    ioParams.setValue(HXExploreParams::kTagsmith_HomeHemisphere,
                      settings->contains(kKVSettingTagsmithHomeHemisphere)
                          ? setting(kKVSettingTagsmithHomeHemisphere).toString()
                          : QString());
    ioParams.setValue(HXExploreParams::kTagsmith_ScanPhotographicProperties,
                      setting(kKVSettingTagsmithScanPhotographicProperties).toBool());
    ioParams.setValue(HXExploreParams::kTagsmith_ScanFaces, setting(kKVSettingTagsmithScanFaces).toBool());
    ioParams.setValue(HXExploreParams::kTagsmith_ScanHistogramProperties,
                      setting(kKVSettingTagsmithScanHistogramProperties).toBool());
    ioParams.setValue(HXExploreParams::kTagsmith_ScanObjects, setting(kKVSettingTagsmithScanObjects).toBool());
    ioParams.setValue(HXExploreParams::kTagsmith_EstimateAge, setting(kKVSettingTagsmithEstimateAge).toBool());
    ioParams.setValue(HXExploreParams::kTagsmith_EstimateGender, setting(kKVSettingTagsmithEstimateGender).toBool());
    ioParams.setValue(HXExploreParams::kTagsmith_ScanFolderNames, setting(kKVSettingTagsmithScanFolderNames).toBool());
    ioParams.setValue(HXExploreParams::kTagsmith_AddRelatedTerms, setting(kKVSettingTagsmithAddRelatedTerms).toBool());
    ioParams.setValue(HXExploreParams::kTagsmith_AddResultsToStandardKeywords,
                      setting(kKVSettingTagsmithAddResultsToStandardKeywords).toBool());
    ioParams.setValue(HXExploreParams::kTimeBetweenWatchedFolderScanMS, settings->timeBetweenPolledScans());
    ioParams.setValue(HXExploreParams::kDatastore, 2);
    ioParams.setValue(HXExploreParams::kDatastoreType, 4);
    ioParams.setValue(HXExploreParams::kRunConsistencyCheck, setting(kKVSettingRunExploreServiceConsistencyCheck).toInt());
    ioParams.setValue(HXExploreParams::kMetadataFileExtensions,
                      QStringList{QStringLiteral("xmp"), QStringLiteral("halvex"), QStringLiteral("halvexx")});
    // The path is wrapped with fromValue because HXQtPath is not a type QVariant can be built from
    // directly; the reader has to take it out as an HXQtPath, not as a string.
    ioParams.setValue(HXExploreParams::kDatastoreLocation,
                      QVariant::fromValue(userDataFolder(inProductKey).child(QStringLiteral("ExploreService"))));

    // For products 3, 11 and 20 no question is installed. ID 11 fails the third-way test and is
    // skipped, while ID 5 passes all three comparisons and gets the dialog.
    if (inProductID != 3 && inProductID != 11 && inProductID != 20) {
        // The window pointer is captured as it is, so the window must still exist whenever the
        // photo index asks.
        ioParams.setRecoveryQuestion([inMainWindow] {
            const QMessageBox::StandardButton answer = HalvexMessageBox::warning(
                inMainWindow, KVServiceMgr::tr("Recover Photo Catalog?"),
                KVServiceMgr::tr("The catalog of photos is damaged.  Click 'Ok' to recover the catalog from a backup.  "
                                 "Click 'Cancel' to exit the application."),
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
            // Only an explicit Ok agrees to the recovery; Cancel, or closing the box, gives false.
            return answer == QMessageBox::Ok;
        });
    }
    ioParams.setSidecarUpdate([](const QString& inPhotoPath, bool& outUpdated) {
        // Cleared first so that the caller reads a defined value even when the service is not
        // there and the callback returns early.
        outUpdated = false;
        // The service is looked up on each call instead of being captured, because the photo index
        // is started before the presets service. A call that comes too early, or after shut-down,
        // gets kHXStatusServiceNotRunning. The adopted reference keeps the service alive during
        // the update.
        auto service = HXRef<HXNDService>::adopt(HXNDService::sharedInstanceAddRef());
        if (!service)
            return int(kHXStatusServiceNotRunning);
        return service->updateFromSidecarByPhotoPath(inPhotoPath, outUpdated);
    });
}

// Everything the photo index depends on, namely its parameters, configuration, string order and
// filter tools, is in place before runLoaderThread, so the loader thread does not start on a
// half-configured service. A failed initialize ends the method before any of these are set.
int KVServiceMgr::initializeExploreService(QWidget* inMainWindow, const QString& inProductKey, int inProductID)
{
    HXExploreParams params;
    fillExploreParams(params, inMainWindow, inProductKey, inProductID);

    HXExploreService* service = HXExploreService::instance();
    int status = injectedFailure("exploreService");
    bool recovered = false;
    if (status == kHXStatusOK)
        status = service->initialize(nullptr, params, false, recovered);
    HX_CHECK(status);

    // Loads the values as they stand now; the callback registered next loads them again each time
    // it is called. The callback fetches the instance itself and so holds no pointer from this
    // method.
    service->loadConfig(HXConfig::sharedInstance()->values());
    HXConfig::sharedInstance()->registerCallback(QString::fromLatin1(HXExploreService::kConfigExploreService),
                                                 [](const HXConfig& inConfig) {
                                                     HXExploreService::instance()->loadConfig(inConfig.values());
                                                 });
    service->setStringComparer(&NaturalStringCompare);
    auto* factory = new KVToolsForFilterFactory;
    service->setToolsForFilterFactory(factory);
    // Gives up the reference that came with new, after the service has been handed the factory.
    // The factory must not be used here beyond this point.
    factory->Release();
    HX_CHECK(service->runLoaderThread());
    return kHXStatusOK;
}

// Of the folders named here, only the user and common presets folders are made when they do not
// exist, and failing to make them does not change the result. The database GUID comes from the
// photo index, so the index should be running first.
int KVServiceMgr::buildNDServiceParams(HXNDServiceParams*& outParams)
{
    const QString productKey = HXCFStringGetQString(gKVHostConfig.productKey());
    const HXQtPath userData = userDataFolder(productKey);
    const HXQtPath serviceFolder = userData.child(QStringLiteral("NDService"));
    const HXQtPath userPresets = userData.child(QStringLiteral("Presets"));
    ensureFolder(userPresets, QStringLiteral("Could not make the user presets directory."));
    // Installed with the program and only read: the service skips it when it is not there, and
    // the program does not make it (its folder is the installation's, usually not writable).
    const HXQtPath factoryPresets = systemDataFolder(productKey).child(QStringLiteral("Presets"));

    // Stays empty when there is no photo index, and is then passed on that way.
    QString guid;
    if (HXExploreService* explore = HXExploreService::sharedInstance())
        explore->getDatabaseGuid(guid);

    outParams = new HXNDServiceParams(false, serviceFolder, userPresets, factoryPresets, new KVNDSidecarPathResolver,
                                      guid);
    // The map is kept in a local so that the begin and end iterators of the loop belong to the
    // same object.
    const HXPresetTypeMap types = gKVHostConfig.photoSettingPresetTypes();
    for (auto it = types.cbegin(); it != types.cend(); ++it)
        outParams->setPhotoSettingPresetTypes(it.key(), it.value());

    const HXQtPath extras = HXQtPathUtils::getExtrasFolderPath(true);
    // Without an extras folder the path stays empty: ensureFolder passes over it and the
    // parameters are given an empty common folder.
    const HXQtPath commonPresets = extras.isEmpty() ? HXQtPath() : extras.child(QStringLiteral("Presets"));
    ensureFolder(commonPresets, QStringLiteral("Could not make the common presets directory."));
    outParams->setCommonPresetsFolder(commonPresets);
    return kHXStatusOK;
}

// The returned status covers reaching the photo index and initializing the service. A failure
// while presets are ingested is only logged, so a result of kHXStatusOK does not mean that every
// preset was taken in.
int KVServiceMgr::ingestPresetsNDService()
{
    HXNDService* service = HXNDService::instance();
    int status = injectedFailure("ndService");
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    // Takes a reference so that the photo index cannot go away while the metadata tools are built
    // on it; it is released right after they are handed over. The injected failure is tested
    // earlier, so that early return has nothing to release.
    HXExploreService* explore = HXExploreService::sharedInstanceAddRef();
    if (!explore) {
        HX_LOG_STATUS(kHXStatusServiceOrder);
        return kHXStatusServiceOrder;
    }
    HXNDServiceParams* params = nullptr;
    buildNDServiceParams(params);
    auto* tools = new HXNDPhotoMetadataTools(explore);
    params->setPhotoMetadataTools(tools);
    tools->Release();
    explore->Release();

    status = service->initialize(params);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
    } else {
        // The configuration is loaded only once initialize has succeeded, and before any preset is
        // ingested.
        HXNDService::loadConfigFromShared();
        HXConfig::sharedInstance()->registerCallback(QString::fromLatin1(HXNDService::kConfigNdService),
                                                     [](const HXConfig&) { HXNDService::loadConfigFromShared(); });
        // The task captures this counted reference by value, so the service lives at least as long
        // as the task does.
        auto running = HXRef<HXNDService>::retain(service);
        HXThreadedProgressCmd cmd;
        cmd.execute(tr("Configuring Non-Destructive Edits"), true, [running](HXProgressRef) {
            const int ingested = running->ingestPresets(false);
            // Tests for failure rather than for anything other than kHXStatusOK, so a status that
            // HXStatusIsFailure does not count as a failure goes by without a log entry.
            if (HXStatusIsFailure(ingested))
                HX_LOG_STATUS(ingested);
            // A new photo index says nothing about the photos' own settings: what the store
            // took from sidecar files stays, and each sidecar is re-read when its photo is.
            return int(kHXStatusOK);
        }, mMainWidget);
    }
    // Balances the reference from buildNDServiceParams. It stands after both branches, so the
    // parameters are released whether or not initialize succeeded.
    params->Release();
    return status;
}

// The registrations run in sequence and stop at the first failure: if the stack controller's
// returns a nonzero status, the auto-develop one is not called and that status is the one checked.
// Both are given the address of the global host configuration, not a local copy, so the pointer
// stays good after this method returns.
int KVServiceMgr::registerModels()
{
    int status = injectedFailure("modelRegistration");
    if (status == kHXStatusOK)
        status = QDStackCtrlr::registerModel(&gKVHostConfig);
    if (status == kHXStatusOK)
        status = HXCoreStackAutoDevelop::registerModel(&gKVHostConfig);
    HX_CHECK(status);
    return kHXStatusOK;
}
