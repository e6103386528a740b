#include "KVCtrlr.h"

#include "Common/App/Cull/KVCullCtrlr.h"
#include "Common/App/Develop/AutoDevelop/KVAutoDevelopCtrlr.h"
#include "Common/App/Develop/Looks/KVLookCtrlr.h"
#include "Common/App/MainWindow/KVBkgMgrProgressWidget.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/MainWindow/KVWorkspace.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVServiceMgr.h"
#include "Common/App/Support/KVSettings.h"
#include "Common/App/Support/KVToolbox.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"
#include "HXQtCore/Server/HXQtServer.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QCoreApplication>

KVCtrlr gKVCtrlr;

KVCtrlr::KVCtrlr() = default;

KVCtrlr::~KVCtrlr() = default;

HXQtPath KVCtrlr::portsFilePath()
{
    const HXQtPath folder = HXQtPathUtils::getUserAppDataPathForProductPath(gKVHostConfig.productKey());
    return folder.isEmpty() ? HXQtPath() : folder.child(QStringLiteral("KavoraPorts.json"));
}

void KVCtrlr::warnCommunicationLinkFailed()
{
    if (mLinkWarning)
        return;
    auto* box = new HalvexMessageBox(QMessageBox::Warning, QStringLiteral("Kavora"),
                                     tr("Communication Link Failed\n\nKavora can not communicate with Lightroom Classic. "
                                        "Try relaunching Lightroom Classic or using the Start command in the Plugin "
                                        "Extras menu in Lightroom Classic."),
                                     QMessageBox::Ok, mMainWindow);
    connect(box, &QDialog::finished, box, &QObject::deleteLater);
    mLinkWarning = box;
    box->open();
}

HalvexMessageBox* KVCtrlr::communicationLinkWarning() const
{
    return mLinkWarning.data();
}

int KVCtrlr::startup()
{
    HX_CHECK(startupSteps());
    return kHXStatusOK;
}

int KVCtrlr::startupSteps()
{
    mServiceMgr = new KVServiceMgr;
    HX_CHECK(mServiceMgr->initialize());

    mPluginAPI = new KVPluginAPI;
    mPluginAPI->setReplyTimeoutMs(KVSettings::sharedInstance()->linkReplyTimeoutMs());

    auto* mainWindow = new KVMainWindow;
    mMainWindow = mainWindow;

    HX_CHECK(mServiceMgr->initializeWithMainWindow(mainWindow));
    HXBackgroundTaskMgr* taskMgr = mServiceMgr->mBackgroundTaskMgr;

    mAutoDevelopCtrlr = new KVAutoDevelopCtrlr;
    mAutoDevelopCtrlr->mMainWindow = mainWindow;
    HX_CHECK(stepStatus(StartupStep::AutoDevelopCtrlr, mAutoDevelopCtrlr->initialize()));

    mLookCtrlr = new KVLookCtrlr;
    HX_CHECK(stepStatus(StartupStep::LookCtrlr, mLookCtrlr->initialize(gKVHostConfig.productKey(), taskMgr)));

    mCullCtrlr = new KVCullCtrlr;
    HX_CHECK(stepStatus(StartupStep::CullCtrlr, mCullCtrlr->initialize(taskMgr)));

    mainWindow->restoreWindowState();
    HX_CHECK(mainWindow->initialize());

    // The adapter is a child of the progress widget and ends with the window.
    if (HalvexBackgroundProgressWidget* progress = mainWindow->progressWidget()) {
        auto* adapter = new KVBkgMgrProgressWidget(progress);
        adapter->setTaskMgr(taskMgr);
    }

    mainWindow->show();
    connect(mainWindow, &KVMainWindow::activated, this, &KVCtrlr::onMainWindowActivated);

    connect(mPluginAPI, &KVPluginAPI::connectionComplete, this, &KVCtrlr::onPluginAPIConnectionComplete);
    connect(mPluginAPI, &KVPluginAPI::targetPhotoChanged, this, &KVCtrlr::onTargetPhotoChange);
    connect(mPluginAPI, &KVPluginAPI::targetPhotoSettingsChanged, this, &KVCtrlr::onTargetPhotoSettingsChanged);
    connect(mPluginAPI, &KVPluginAPI::activeSourceChanged, this, &KVCtrlr::onActiveSourceChanged);
    connect(mPluginAPI, &KVPluginAPI::connectionLost, this, &KVCtrlr::onConnectionLost);
    connect(mPluginAPI, &KVPluginAPI::replyWaitStarted, this, &KVCtrlr::onReplyWaitStarted);
    connect(mPluginAPI, &KVPluginAPI::replyWaitEnded, this, &KVCtrlr::onReplyWaitEnded);
    connect(mPluginAPI, &KVPluginAPI::portsFileProblem, this, &KVCtrlr::onPortsFileProblem);
    const bool hasPortsFile = portsFilePath().exists();
    HX_CHECK(mPluginAPI->startConnection(HXQtServer::sharedInstance()->listeningPort()));

    // The connector is running already; the warning only tells the user why nothing happens
    // yet, and goes away by itself when the plug-in connects.
    if (!hasPortsFile) {
        HXLog(HXLogLevel::Warning, QStringLiteral("Communication Link Failed: no ports file at %1").arg(portsFilePath().path()));
        showLinkNotice(LinkNotice::NotConnected);
        warnCommunicationLinkFailed();
    }
    return kHXStatusOK;
}

void KVCtrlr::setFailingStepForTesting(StartupStep inStep, int inStatus)
{
    mHasFailingStep = inStatus != kHXStatusOK;
    mFailingStep = inStep;
    mFailingStatus = inStatus;
}

int KVCtrlr::stepStatus(StartupStep inStep, int inStatus) const
{
    if (mHasFailingStep && mFailingStep == inStep)
        return mFailingStatus;
    return inStatus;
}

int KVCtrlr::shutdown()
{
    // Nothing the link reports may reach the controller (and through it the feature
    // controllers) from here on, and the closing sockets must not quit anything.
    if (mPluginAPI) {
        mPluginAPI->disconnect(this);
        // Stopping the link first closes its sockets and joins its threads, so a job blocked in
        // a link command fails at once instead of holding up the waits below; the link object
        // itself stays until every job has ended.
        mPluginAPI->stopConnection();
    }
    // The follower's timer must not tick into a window that is about to go.
    gKVWorkspace.disconnect(this);
    gKVWorkspace.stop();
    mWorkspaceStarted = false;
    mSequenceFailed = false;
    mSequenceAgain = false;
    mLinkNotice = LinkNotice::None;
    delete mLinkWarning.data();

    delete mAutoDevelopCtrlr;
    mAutoDevelopCtrlr = nullptr;
    // Both controllers cancel their jobs and wait (bounded) for them to end.
    bool jobsLeft = false;
    if (mLookCtrlr)
        jobsLeft = mLookCtrlr->shutdown() == kHXStatusTimeout;
    if (mCullCtrlr) {
        mCullCtrlr->shutdown();
        jobsLeft = jobsLeft || !mCullCtrlr->mJobs.isEmpty();
    }
    mAbandonedJobs = jobsLeft;
    if (jobsLeft) {
        // A job that does not end must not keep the program from ending, and must not meet a
        // deleted controller, link or store: they stay, the task manager is not joined, and the
        // process ends without waiting for it (KVProcessEntry::finish).
        HXLog(HXLogLevel::Error, QStringLiteral("Jobs did not end within %1 ms of their cancel: Kavora ends without "
                                                "them")
                                     .arg(mJobWaitMs));
        delete mMainWindow;
        mMainWindow = nullptr;
        if (mToolbox)
            mToolbox->shutdownAutoUpdate();
        return kHXStatusOK;
    }
    // Whatever job is left ends here (it sees its cancel), and its completion callback, which
    // uses its controller, returns before that controller and the link are deleted.
    if (mServiceMgr && mServiceMgr->mBackgroundTaskMgr) {
        const int status = mServiceMgr->mBackgroundTaskMgr->shutdown();
        if (status != kHXStatusOK)
            HX_LOG_STATUS(status);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 0);
    }
    delete mLookCtrlr;
    mLookCtrlr = nullptr;
    delete mCullCtrlr;
    mCullCtrlr = nullptr;

    delete mPluginAPI;
    mPluginAPI = nullptr;

    delete mMainWindow;
    mMainWindow = nullptr;

    shutdownServices();

    if (mDatabase) {
        mDatabase->closeDatabase();
        mDatabase->Release();
        mDatabase = nullptr;
    }
    for (KVDatabase* retired : std::as_const(mRetiredStores)) {
        retired->closeDatabase();
        retired->Release();
    }
    mRetiredStores.clear();
    mStoreProblem.clear();
    // Last: the update service. The toolbox itself stays to the end of the process.
    if (mToolbox)
        mToolbox->shutdownAutoUpdate();
    return kHXStatusOK;
}

void KVCtrlr::shutdownServices()
{
    if (!mServiceMgr)
        return;
    // The task manager is already down (its shutdown is idempotent); the service manager logs
    // a failing step, and shut-down goes on whatever it returns.
    mServiceMgr->shutdownServices();
    delete mServiceMgr;
    mServiceMgr = nullptr;
}
