// The application controller once the link to the host is up: the connection sequence, the
// analysis database beside the catalog, and the host's events. GUI thread only.

#include "KVCtrlr.h"

#include "Common/App/KVView.h"
#include "Common/App/Cull/KVCullCtrlr.h"
#include "Common/App/Develop/AutoDevelop/KVAutoDevelopCtrlr.h"
#include "Common/App/Develop/Looks/KVLookCtrlr.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/MainWindow/KVWorkspace.h"
#include "Common/App/PluginAPI/KVPhotoInfo.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVLightRoomPresetMgr.h"
#include "Common/App/Support/KVSettings.h"
#include "Common/App/Support/KVToolbox.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexTabbedWidget.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kDataFolderName = QStringLiteral("Kavora");
const QString kDatabaseFolderName = QStringLiteral("Kavora.db");
const QString kModuleLibrary = QStringLiteral("library");
const QString kModuleDevelop = QStringLiteral("develop");

HalvexTabbedWidget* tabs()
{
    auto* window = qobject_cast<KVMainWindow*>(gKVCtrlr.mMainWindow);
    return window ? window->tabbedWidget() : nullptr;
}

void selectTab(const QString& inKey)
{
    if (HalvexTabbedWidget* tabbed = tabs())
        tabbed->selectTab(inKey);
}

// The "version" of the store's version record; 0 when it cannot be read or is missing.
int storedVersion(KVDatabase* inDatabase)
{
    QJsonDocument record;
    const KVDatabase::LookupResult found = inDatabase->readJson(KVDatabase::versionKey(), record);
    if (found.first != kHXStatusOK || !found.second || !record.isObject())
        return 0;
    return record.object().value(QStringLiteral("version")).toInt(0);
}

} // namespace

int KVCtrlr::dataFolderForCatalog(const HXQtPath& inCatalogPath, HXQtPath& outFolder)
{
    outFolder = HXQtPath();
    // The path is the host's word: Kavora only writes beside a catalog file that is really
    // there, never into a folder a relative or made-up path would name.
    const QFileInfo catalog(inCatalogPath.path());
    if (inCatalogPath.isEmpty() || !catalog.isAbsolute() || !catalog.isFile()) {
        HXLog(HXLogLevel::Error, QStringLiteral("The host's catalog path is not an existing file: \"%1\"")
                                     .arg(inCatalogPath.path()));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const QFileInfo folder(catalog.absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
        HXLog(HXLogLevel::Error, QStringLiteral("The catalog's folder is not writable: \"%1\"").arg(folder.filePath()));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    outFolder = HXQtPath(QDir::cleanPath(folder.absoluteFilePath())).child(kDataFolderName);
    return kHXStatusOK;
}

int KVCtrlr::openDatabase()
{
    const HXQtPath storePath = mDataFolder.child(kDatabaseFolderName);
    if (!mDatabase)
        mDatabase = new KVDatabase;
    HX_CHECK(mDatabase->openDatabase(storePath));

    if (storedVersion(mDatabase) == KVDatabase::kVersion)
        return kHXStatusOK;

    HalvexMessageBox::critical(mMainWindow, tr("Database out of date"),
                               tr("The Kavora database is out of date, it will be reset."), QMessageBox::Ok,
                               QMessageBox::NoButton);
    // The store logs the failing step of the reset; this level logs it once more.
    HX_CHECK(mDatabase->reset(storePath));
    return kHXStatusOK;
}

void KVCtrlr::onPluginAPIConnectionComplete()
{
    // A failed step is logged where it failed; the link stays connected and whatever the
    // earlier steps built stays for shut-down.
    connectionSequence();
}

int KVCtrlr::connectionSequence()
{
    KVPluginAPI* link = mPluginAPI;
    auto* mainWindow = qobject_cast<KVMainWindow*>(mMainWindow);
    if (!link || !mainWindow)
        return kHXStatusBadInput;

    QString moduleName;
    QString secondaryView;
    HX_CHECK(link->getViewInfo(moduleName, secondaryView));

    HXQtPath catalogPath;
    HX_CHECK(link->getCatalogPath(catalogPath));

    HXQtPath dataFolder;
    HX_CHECK(dataFolderForCatalog(catalogPath, dataFolder));
    mDataFolder = dataFolder;
    if (!mDataFolder.isDirectory()) {
        // A file (or a dangling link) under the folder's name is not ours to replace.
        const QFileInfo existing(mDataFolder.path());
        if (existing.exists() || existing.isSymLink()) {
            HXLog(HXLogLevel::Error, QStringLiteral("\"%1\" exists and is not a folder").arg(mDataFolder.path()));
            HX_CHECK(kHXStatusBadInput);
        }
        HX_CHECK(mDataFolder.createDirectory());
    }

    HX_CHECK(openDatabase());

    {
        auto photos = HXRef<KVPhotosResult>::make();
        HX_CHECK(link->getLooks(KVWhichPhotosDesc(), QStringList(), photos.get()));
        if (!photos->isEmpty())
            mTargetPhotoID = photos->ids().first();
    }

    if (moduleName == kModuleLibrary)
        selectTab(kKVTabCull);
    else if (moduleName == kModuleDevelop)
        selectTab(kKVTabDevelop);

    // A missing preset queues the quit; the rest of the sequence still runs.
    KVLightRoomPresetMgr& presets = KVLightRoomPresetMgr::shared();
    presets.loadPresets(link);
    presets.checkRequiredPresets(mMainWindow);

    mainWindow->setViewsEnabled(true);

    // The link emits this one on its message thread.
    connect(link, &KVPluginAPI::messageSocketClosed, this, &KVCtrlr::onMessageSocketClosed, Qt::QueuedConnection);

    gKVWorkspace.start();
    connect(&gKVWorkspace, &KVWorkspace::needToActivate, this, &KVCtrlr::onNeedToActivate);

    if (mAutoDevelopCtrlr)
        mAutoDevelopCtrlr->setPluginAPI(link, mDatabase);
    if (mLookCtrlr)
        mLookCtrlr->mPluginAPI = link;
    // The cull controller logs its own failures.
    if (mCullCtrlr)
        mCullCtrlr->setPluginAPI(link);

    HX_CHECK(link->startPeriodic());

    // The sequence runs once per process; a toolbox left by an earlier connection in the same
    // process (tests) names a main window that is gone.
    delete mToolbox;
    mToolbox = new KVToolbox(mMainWindow);
    mToolbox->applyStoredPrivacyState();
    mToolbox->startAutoUpdate();

    HX_CHECK(setupShortcuts());
    return kHXStatusOK;
}

void KVCtrlr::onTargetPhotoChange(const KVTargetPhotoChangedMsg& inMsg)
{
    mTargetPhotoID = inMsg.photo_id;
    if (inMsg.module_name == kModuleDevelop) {
        selectTab(kKVTabDevelop);
        if (mAutoDevelopCtrlr)
            mAutoDevelopCtrlr->setTargetPhoto(inMsg);
    } else if (inMsg.module_name == kModuleLibrary) {
        selectTab(kKVTabCull);
        if (mCullCtrlr) {
            const int status = mCullCtrlr->submitCullJobFaces(inMsg.photo_id);
            if (HXStatusIsFailure(status))
                HX_LOG_STATUS(status);
        }
    }
}

void KVCtrlr::onTargetPhotoSettingsChanged(const KVTargetPhotoSettingsChangedMsg& inMsg)
{
    // While the user works in Kavora the develop panel is Kavora's; the host's echo of the
    // change would fight the user's edits.
    if (QApplication::activeWindow() || QApplication::focusWidget())
        return;
    if (mAutoDevelopCtrlr)
        mAutoDevelopCtrlr->updateTargetPhotoSettings(inMsg);
}

void KVCtrlr::onActiveSourceChanged(const KVActiveSource& inSource)
{
    if (mCullCtrlr)
        mCullCtrlr->setActiveSource(inSource);
}

void KVCtrlr::onMessageSocketClosed()
{
    QCoreApplication::quit();
}

void KVCtrlr::onNeedToActivate()
{
    if (!mMainWindow || !KVSettings::sharedInstance()->bringKavoraForward())
        return;
    mMainWindow->raise();
    mMainWindow->activateWindow();
}
