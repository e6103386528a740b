#pragma once

#include "Common/App/PluginAPI/KVActiveSource.h"
#include "Common/App/PluginAPI/KVTargetPhotoChangedMsg.h"
#include "Common/App/PluginAPI/KVTargetPhotoSettingsChangedMsg.h"

#include "HXQtCore/HXQtPath.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class HalvexMessageBox;
class QWidget;
class KVPluginAPI;
class KVDatabase;
class KVCullCtrlr;
class KVAutoDevelopCtrlr;
class KVLookCtrlr;
class KVServiceMgr;
class KVToolbox;

// The application controller. One static object, built before main runs with every pointer
// null and every text empty; start-up fills it in and shut-down empties it. It owns the
// service manager, the link, the main window, the database and the feature controllers; other
// parts of the program read its members. GUI thread only.
class KVCtrlr : public QObject {
    Q_OBJECT
public:
    // How long shut-down, and a change of catalog, wait for the jobs of the feature controllers
    // to end once they were cancelled.
    static constexpr int kShutdownJobWaitMs = 10000;

    KVCtrlr();
    // Runs at static destruction: only the texts and the path are left by then.
    ~KVCtrlr() override;

    // 0 when the main window is shown and the link is trying to connect; else the status of the
    // failed step (logged here unless cancelled). Whatever was built stays for shutdown.
    int startup();
    // Releases whatever startup built, in order; also after a failed start-up. Always 0.
    int shutdown();

    // The ports file the plug-in writes into Kavora's application-data folder.
    static HXQtPath portsFilePath();
    // The "Communication Link Failed" warning over the main window. It does not block: the
    // connector is running already, and the warning closes itself once the link connects.
    void warnCommunicationLinkFailed();
    // The warning while it is open, else null.
    HalvexMessageBox* communicationLinkWarning() const;

    // --- Once the link is up (KVCtrlrLink.cpp) ------------------------------------------------

    // Opens the store "Kavora.db" in mDataFolder into mDatabase (created first, so shut-down
    // finds it whatever happens). A store whose version record cannot be read is set aside
    // whole (renamed, never deleted) and a new one made; one of another version is reset. The
    // user is told either way. 0 or the failing status (logged); outProblem (may be null) then
    // says, for the window, why the store cannot be opened.
    int openDatabase(QString* outProblem = nullptr);
    // Makes the data folder (private to the user, also one an older version made) and opens the
    // store "Kavora.db" in it into ioStore; no box, any thread. 0, or the failing status (logged)
    // with outProblem naming the folder and the system's reason.
    static int openStore(const HXQtPath& inDataFolder, KVDatabase* ioStore, QString& outProblem);
    // The data folder for a catalog file the host reported: "Kavora" beside it. The host's word
    // is checked first: an absolute path naming an existing file in an existing folder, else
    // kHXStatusBadInput (logged) and outFolder stays empty. Whether Kavora may write there is the
    // store's matter (openStore), not the link's.
    static int dataFolderForCatalog(const HXQtPath& inCatalogPath, HXQtPath& outFolder);
    // Why the store beside the catalog cannot be opened, as the window says it; empty while it is
    // open (or no catalog is known).
    QString storeProblem() const { return mStoreProblem; }

    // --- Keyboard shortcuts and host commands (KVCtrlrShortcuts.cpp) ---------------------------

    // One window-wide QShortcut per key, children of the main window (made once; enabled again
    // after a reconnection). Always 0.
    int setupShortcuts();
    // The object name of those shortcuts.
    static const char* const kShortcutName;
    // Each reads the target photo ("get_looks", which_photos 1), changes one field of it and
    // writes the photos back ("apply_values"). No target photo: nothing sent, 0. Failures are
    // logged and returned.
    int setRating(int inRating);
    int adjustRating(int inDelta);   // kept within 0 to 5
    int setColorLabel(const QString& inLabel);
    int setPickStatus(int inPickStatus);   // 1 flagged, -1 rejected, 0 unflagged
    int togglePickStatus();
    // 0 develop, 1 library; sends nothing (and returns 0) while the link is not connected.
    int setLightroomModule(int inModule);
    // Turns the develop before view inView on, or back to the loupe when one is on.
    void toggleDevelopView(const QString& inView);

    // Test tab: the look text of the target photo (and its preview dumped as "LookImage").
    void testGetLook(QString& outLook);
    // Test tab: applies a look text to the target photo; nothing without one.
    void testSetLook(const QString& inLook);
    // Test tab: logs every develop setting of the target photo, behind a progress dialog.
    void dumpTargetPhotoSettings();

    KVPluginAPI* mPluginAPI = nullptr;
    QWidget* mMainWindow = nullptr;         // the KVMainWindow; parent of every dialog and progress dialog
    KVServiceMgr* mServiceMgr = nullptr;
    KVDatabase* mDatabase = nullptr;        // one reference; open only once the link has connected
    KVLookCtrlr* mLookCtrlr = nullptr;
    KVCullCtrlr* mCullCtrlr = nullptr;
    KVAutoDevelopCtrlr* mAutoDevelopCtrlr = nullptr;
    KVToolbox* mToolbox = nullptr;          // made once the link is up; kept to shut-down
    HXQtPath mDataFolder;                   // the "Kavora" folder beside the catalog
    QString mTargetPhotoID;                 // empty until the host reports a target photo
    QString mCurrentDevelopView;            // "develop_before", "develop_before_after_vert" or empty

    // Start-up steps that tests can make fail with a chosen status.
    enum class StartupStep { AutoDevelopCtrlr, LookCtrlr, CullCtrlr };
    void setFailingStepForTesting(StartupStep inStep, int inStatus);

    // How long a change of catalog and shut-down wait for cancelled jobs (tests shorten it).
    int mJobWaitMs = kShutdownJobWaitMs;
    // Whether the last shut-down left jobs running that did not end in time: what they use was
    // kept, and the process must end without waiting for them (KVProcessEntry::finish). Another
    // shutdown call, once they have ended, finishes the rest.
    bool hasAbandonedJobs() const { return mAbandonedJobs; }

public slots:
    // The link's reports. Connected by start-up; what they do once the link is up (the
    // connection sequence, the target photo, the active source) is KVCtrlrLink.cpp's.
    void onPluginAPIConnectionComplete();
    void onTargetPhotoChange(const KVTargetPhotoChangedMsg& inMsg);
    void onTargetPhotoSettingsChanged(const KVTargetPhotoSettingsChangedMsg& inMsg);
    void onActiveSourceChanged(const KVActiveSource& inSource);
    // Quits the application; connected once the link is up, cut first thing at shut-down.
    void onMessageSocketClosed();
    // The link was lost: the views and shortcuts wait, and the window says so, until the
    // plug-in offers a connection again.
    void onConnectionLost(const QString& inReason);
    // A command from the window waits long for Lightroom: busy cursor and a status line.
    void onReplyWaitStarted(const QString& inCommand);
    void onReplyWaitEnded();
    // The plug-in's ports file is there but cannot be used: the window says so until it can.
    void onPortsFileProblem(const QString& inProblem);
    // Brings the main window forward when the workspace follower asks and the setting allows.
    void onNeedToActivate();
    // The user came back to Kavora's window: a store that could not be opened is tried again
    // (the user may have removed what was in its way).
    void onMainWindowActivated();

    // Commands of the menus and of the main window's Preferences button (KVCtrlrMenuSlots.cpp).
    void onPreferences();
    void onCheckForUpdates();
    void onShowOnlineHelp();
    void onShowVideoTutorials();
    void onShowLog();
    void onShowAbout();

signals:
    void settingsDidChange();

private:
    int startupSteps();
    // The steps once the link has connected; the first failing one is logged and ends it. Runs
    // again after each reconnection: what is made once stays.
    int connectionSequence();
    // Views and shortcuts work only while the link is up.
    void setLinkControlsEnabled(bool inEnabled);
    // Opens the store of mDataFolder into mDatabase. A store that cannot be opened is no failure
    // of the link: mDatabase stays null (the features keep nothing stored), the window says why,
    // and it is tried again at the next connection and when the user comes back to the window.
    int attachStore();
    // Hands the store (or none) to the features that keep their analyses in it.
    void handOverStore();
    // Before the store of the catalog closes: the long operations, the cull jobs and the look jobs
    // are cancelled and waited for (bounded), culling stores what it has in memory, and every
    // feature forgets the catalog; then the store closes. A store that a job which did not end
    // may still use is kept open until shut-down, so that job never meets a closed store.
    void releaseCatalog();
    // What the main window's status line says about the link.
    enum class LinkNotice { None, NotConnected, Waiting, Lost, SequenceFailed, PortsFile, Store };
    void showLinkNotice(LinkNotice inNotice);
    void shutdownServices();
    // inStatus, unless a test chose a failure for the step.
    int stepStatus(StartupStep inStep, int inStatus) const;

    QPointer<HalvexMessageBox> mLinkWarning;   // the open "Communication Link Failed" box
    LinkNotice mLinkNotice = LinkNotice::None;
    QString mPortsProblem;                     // what is wrong with the ports file, for PortsFile
    QString mStoreProblem;                     // why the store cannot be opened, for Store
    QList<KVDatabase*> mRetiredStores;         // one reference each: stores of earlier catalogs
    bool mAbandonedJobs = false;
    bool mInSequence = false;                  // a connection sequence runs
    bool mSequenceAgain = false;               // a connection completed while it ran
    bool mSequenceFailed = false;              // the last connection sequence stopped before its end
    bool mWorkspaceStarted = false;

    bool mHasFailingStep = false;
    StartupStep mFailingStep = StartupStep::AutoDevelopCtrlr;
    int mFailingStatus = 0;
};

extern KVCtrlr gKVCtrlr;
