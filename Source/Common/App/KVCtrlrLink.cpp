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
#include "Common/App/Support/KVUtils.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexTabbedWidget.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QShortcut>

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
    if (!folder.isDir()) {
        HXLog(HXLogLevel::Error, QStringLiteral("The catalog's folder is not a folder: \"%1\"").arg(folder.filePath()));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    outFolder = HXQtPath(QDir::cleanPath(folder.absoluteFilePath())).child(kDataFolderName);
    return kHXStatusOK;
}

int KVCtrlr::openStore(const HXQtPath& inDataFolder, KVDatabase* ioStore, QString& outProblem)
{
    outProblem.clear();
    if (!ioStore || inDataFolder.isEmpty()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // Each folder in turn: the data folder, then the store's own. A file (or a dangling link)
    // under a folder's name is not ours to replace. The folders are made here rather than by
    // the store, so that what keeps one from being made is known; they are the user's alone,
    // also one an older version made.
    const HXQtPath storePath = inDataFolder.child(kDatabaseFolderName);
    for (const HXQtPath& folder : {inDataFolder, storePath}) {
        const QFileInfo existing(folder.path());
        if (!existing.isDir() && (existing.exists() || existing.isSymLink())) {
            outProblem = tr("\"%1\" is a file, not a folder").arg(folder.path());
            HXLog(HXLogLevel::Error, QStringLiteral("\"%1\" exists and is not a folder").arg(folder.path()));
            HX_LOG_STATUS(kHXStatusDatabaseOpen);
            return kHXStatusDatabaseOpen;
        }
        // The store's own files are made private by the store as it makes them.
        QString why;
        const int made = folder == storePath && existing.isDir() ? kHXStatusOK
                                                                 : HXQtPathUtils::createPrivateTree(folder, &why);
        if (made != kHXStatusOK) {
            outProblem = why.isEmpty() ? tr("the folder \"%1\" cannot be made").arg(folder.path()) : why;
            HX_LOG_STATUS(kHXStatusDatabaseOpen);
            return kHXStatusDatabaseOpen;
        }
    }
    const int status = ioStore->openDatabase(storePath);
    if (status != kHXStatusOK) {
        outProblem = ioStore->openError().isEmpty() ? tr("error %1").arg(status) : ioStore->openError();
        HX_LOG_STATUS(status);
        return status;
    }
    return kHXStatusOK;
}

int KVCtrlr::openDatabase(QString* outProblem)
{
    const HXQtPath storePath = mDataFolder.child(kDatabaseFolderName);
    if (!mDatabase)
        mDatabase = new KVDatabase;
    QString problem;
    const int opened = openStore(mDataFolder, mDatabase, problem);
    if (outProblem)
        *outProblem = problem;
    HX_CHECK(opened);

    // A store that cannot be repaired, or whose version record cannot be read, is not an old
    // store but a damaged one: resetting it would destroy what may still be saved by hand, and
    // refusing would strand the user at every start. It is kept beside a new, empty one.
    QString aside = mDatabase->setAsideOnOpen();
    int version = 0;
    if (aside.isEmpty() && mDatabase->readVersion(version) != kHXStatusOK)
        HX_CHECK(mDatabase->setAside(storePath, aside));
    if (!aside.isEmpty()) {
        HalvexMessageBox::critical(mMainWindow, tr("Database damaged"),
                                   tr("Kavora could not read its database beside this catalog. The damaged database "
                                      "was kept as \"%1\" and a new, empty one was made; analyses stored in the old "
                                      "one are not used.")
                                       .arg(QFileInfo(aside).fileName()),
                                   QMessageBox::Ok, QMessageBox::NoButton);
        return kHXStatusOK;
    }
    if (version == KVDatabase::kVersion)
        return kHXStatusOK;

    HalvexMessageBox::critical(mMainWindow, tr("Database out of date"),
                               tr("The Kavora database is out of date, it will be reset."), QMessageBox::Ok,
                               QMessageBox::NoButton);
    // The store logs the failing step of the reset; this level logs it once more.
    const int reset = mDatabase->reset(storePath);
    if (reset != kHXStatusOK && outProblem)
        *outProblem = tr("the outdated database could not be reset (error %1)").arg(reset);
    HX_CHECK(reset);
    return kHXStatusOK;
}

int KVCtrlr::attachStore()
{
    QString problem;
    const int status = openDatabase(&problem);
    if (status == kHXStatusOK) {
        mStoreProblem.clear();
        return kHXStatusOK;
    }
    if (mDatabase) {
        mDatabase->closeDatabase();
        mDatabase->Release();
        mDatabase = nullptr;
    }
    mStoreProblem = problem.isEmpty() ? tr("error %1").arg(status) : problem;
    HXLog(HXLogLevel::Warning, QStringLiteral("The database beside the catalog cannot be opened: %1; Kavora goes on "
                                              "without it")
                                 .arg(mStoreProblem));
    return status;
}

void KVCtrlr::handOverStore()
{
    if (mAutoDevelopCtrlr)
        mAutoDevelopCtrlr->setPluginAPI(mPluginAPI, mDatabase);
    // The cull controller reads mDatabase itself; it opens its faces cache in the data folder
    // and follows the active source again. It logs its own failures.
    if (mCullCtrlr && mPluginAPI)
        mCullCtrlr->setPluginAPI(mPluginAPI);
}

void KVCtrlr::releaseCatalog()
{
    // Long operations behind a progress dialog (develop's computations and syncs) first: they
    // may be running in the very event loop this runs in.
    bool drained = KVUtils::cancelRunningFunctions(mJobWaitMs) == kHXStatusOK;
    if (mCullCtrlr)
        drained = mCullCtrlr->releaseCatalog(mJobWaitMs) == kHXStatusOK && drained;
    if (mLookCtrlr)
        drained = mLookCtrlr->cancelAndDrainJobs() == kHXStatusOK && drained;
    // The develop record in front is the old catalog's photo's.
    if (mAutoDevelopCtrlr) {
        mAutoDevelopCtrlr->setPluginAPI(mPluginAPI, nullptr);
        mAutoDevelopCtrlr->clearTargetPhoto();
    }
    mTargetPhotoID.clear();
    if (mDatabase) {
        // Kept (closed when nothing can use it any more) to shut-down: an object that was handed
        // out is never deleted while the program runs.
        if (drained)
            mDatabase->closeDatabase();
        else
            HXLog(HXLogLevel::Error, QStringLiteral("The database of the catalog connected before stays open for the "
                                                    "jobs that did not end"));
        mRetiredStores.append(mDatabase);
        mDatabase = nullptr;
    }
    mStoreProblem.clear();
}

void KVCtrlr::onPluginAPIConnectionComplete()
{
    // The sequence lets events through while it waits (for a reply, for the jobs of a catalog
    // to end): a connection made meanwhile has its sequence once this one has returned.
    if (mInSequence) {
        mSequenceAgain = true;
        return;
    }
    mInSequence = true;
    do {
        mSequenceAgain = false;
        // The plug-in is there: the warning about its absence goes, as does any word of a loss.
        if (mLinkWarning) {
            mLinkWarning->done(QMessageBox::Ok);
            mLinkWarning = nullptr;
        }
        mSequenceFailed = false;
        showLinkNotice(LinkNotice::None);
        // A failed step is logged where it failed. The sequence is tried again on the plug-in's
        // next offer, so the half-made connection is dropped; the user is told meanwhile.
        const int status = connectionSequence();
        if (HXStatusIsFailure(status) && mPluginAPI) {
            setLinkControlsEnabled(false);
            mSequenceFailed = true;
            showLinkNotice(LinkNotice::SequenceFailed);
            mPluginAPI->dropConnection(QStringLiteral("the connection sequence failed with status %1").arg(status));
        }
    } while (mSequenceAgain && mPluginAPI && mPluginAPI->isConnected());
    mInSequence = false;
}

void KVCtrlr::onConnectionLost(const QString& inReason)
{
    // The link has logged the reason; the window says what it means for the user, without a
    // box that would hold up the reconnection.
    Q_UNUSED(inReason);
    setLinkControlsEnabled(false);
    showLinkNotice(mSequenceFailed ? LinkNotice::SequenceFailed : LinkNotice::Lost);
}

void KVCtrlr::onReplyWaitStarted(const QString& inCommand)
{
    Q_UNUSED(inCommand);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showLinkNotice(LinkNotice::Waiting);
}

void KVCtrlr::onReplyWaitEnded()
{
    QApplication::restoreOverrideCursor();
    if (mLinkNotice == LinkNotice::Waiting)
        showLinkNotice(LinkNotice::None);
}

void KVCtrlr::onPortsFileProblem(const QString& inProblem)
{
    // A command's wait says more while it lasts; a connection that is up needs no word.
    if (mLinkNotice == LinkNotice::Waiting || (mPluginAPI && mPluginAPI->isConnected()))
        return;
    mPortsProblem = inProblem;
    showLinkNotice(LinkNotice::PortsFile);
}

void KVCtrlr::setLinkControlsEnabled(bool inEnabled)
{
    auto* window = qobject_cast<KVMainWindow*>(mMainWindow);
    if (!window)
        return;
    window->setViewsEnabled(inEnabled);
    for (QShortcut* shortcut : window->findChildren<QShortcut*>(QLatin1String(kShortcutName)))
        shortcut->setEnabled(inEnabled);
}

void KVCtrlr::showLinkNotice(LinkNotice inNotice)
{
    // While the link is fine, what is wrong with the store is what the line says.
    if (inNotice == LinkNotice::None && !mStoreProblem.isEmpty())
        inNotice = LinkNotice::Store;
    mLinkNotice = inNotice;
    auto* window = qobject_cast<KVMainWindow*>(mMainWindow);
    if (!window)
        return;
    QString text;
    switch (inNotice) {
    case LinkNotice::None:
        break;
    case LinkNotice::NotConnected:
        text = tr("Not connected to Lightroom Classic. Kavora connects when Lightroom Classic offers a connection: "
                  "relaunch Lightroom Classic or use the Start command in the Plugin Extras menu in Lightroom Classic.");
        break;
    case LinkNotice::Waiting:
        text = tr("Waiting for Lightroom Classic to answer\u2026");
        break;
    case LinkNotice::Lost:
        text = tr("The connection to Lightroom Classic was lost. Kavora connects again when Lightroom Classic offers "
                  "a connection: relaunch Lightroom Classic or use the Start command in the Plugin Extras menu in "
                  "Lightroom Classic.");
        break;
    case LinkNotice::Store:
        text = tr("The analysis database beside the catalog cannot be opened: %1. Kavora keeps no analyses of this "
                  "catalog until it can open it in \"%2\"; it tries again when you come back to this window.")
                   .arg(mStoreProblem, mDataFolder.path());
        break;
    case LinkNotice::PortsFile:
        text = tr("Lightroom Classic's connection file \"%1\" cannot be used: %2. Kavora connects once Lightroom "
                  "Classic writes it again: relaunch Lightroom Classic or use the Start command in the Plugin Extras "
                  "menu in Lightroom Classic.")
                   .arg(KVPluginAPI::portsFilePath().path(), mPortsProblem);
        break;
    case LinkNotice::SequenceFailed:
        text = tr("Kavora could not finish connecting to Lightroom Classic. It tries again when Lightroom Classic "
                  "offers a connection: relaunch Lightroom Classic or use the Start command in the Plugin Extras menu "
                  "in Lightroom Classic.");
        break;
    }
    window->setLinkStatus(text);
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
    // Another catalog: nothing of the last one's may go on using its store, or reach this one's.
    if (!mDataFolder.isEmpty() && mDataFolder != dataFolder)
        releaseCatalog();
    mDataFolder = dataFolder;
    // After a reconnection to the same catalog the open store stays as it is. One that cannot be
    // opened is said in the window; the link and everything else go on without it.
    if (!mDatabase || !mDatabase->isOpen())
        attachStore();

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

    setLinkControlsEnabled(true);
    showLinkNotice(LinkNotice::None);

    // The link emits this one on its message thread.
    connect(link, &KVPluginAPI::messageSocketClosed, this, &KVCtrlr::onMessageSocketClosed,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));

    if (!mWorkspaceStarted) {
        mWorkspaceStarted = true;
        gKVWorkspace.start();
        connect(&gKVWorkspace, &KVWorkspace::needToActivate, this, &KVCtrlr::onNeedToActivate, Qt::UniqueConnection);
    }

    if (mLookCtrlr)
        mLookCtrlr->mPluginAPI = link;
    handOverStore();

    HX_CHECK(link->startPeriodic());

    // Once per start-up: a reconnection keeps the running update service. A toolbox whose
    // service was shut down (an earlier start-up in the same process, in tests) names a main
    // window that is gone.
    if (!mToolbox || !mToolbox->autoUpdate()) {
        delete mToolbox;
        mToolbox = new KVToolbox(mMainWindow);
        mToolbox->applyStoredPrivacyState();
        mToolbox->startAutoUpdate();
    }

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

void KVCtrlr::onMainWindowActivated()
{
    if (mStoreProblem.isEmpty() || mDatabase || mDataFolder.isEmpty() || !mPluginAPI || !mPluginAPI->isConnected())
        return;
    if (attachStore() != kHXStatusOK) {
        showLinkNotice(mLinkNotice == LinkNotice::Store ? LinkNotice::None : mLinkNotice);
        return;
    }
    // What culling followed without a store is read again from it.
    if (mCullCtrlr)
        mCullCtrlr->releaseCatalog(mJobWaitMs);
    handOverStore();
    if (mLinkNotice == LinkNotice::Store)
        showLinkNotice(LinkNotice::None);
}

void KVCtrlr::onNeedToActivate()
{
    if (!mMainWindow || !KVSettings::sharedInstance()->bringKavoraForward())
        return;
    mMainWindow->raise();
    mMainWindow->activateWindow();
}
