#pragma once

#include "Common/App/PluginAPI/KVActiveSource.h"
#include "Common/App/PluginAPI/KVTargetPhotoChangedMsg.h"
#include "Common/App/PluginAPI/KVTargetPhotoSettingsChangedMsg.h"

#include "HXQtCore/HXQtPath.h"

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
    // How long shut-down waits for the jobs of the feature controllers to end.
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
    // user is told either way. 0 or the failing status (logged).
    int openDatabase();
    // The data folder for a catalog file the host reported: "Kavora" beside it. The host's word
    // is checked first: an absolute path naming an existing file whose folder Kavora may write
    // into, else kHXStatusBadInput (logged) and outFolder stays empty.
    static int dataFolderForCatalog(const HXQtPath& inCatalogPath, HXQtPath& outFolder);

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
    // What the main window's status line says about the link.
    enum class LinkNotice { None, NotConnected, Waiting, Lost, SequenceFailed, PortsFile };
    void showLinkNotice(LinkNotice inNotice);
    void shutdownServices();
    // inStatus, unless a test chose a failure for the step.
    int stepStatus(StartupStep inStep, int inStatus) const;

    QPointer<HalvexMessageBox> mLinkWarning;   // the open "Communication Link Failed" box
    LinkNotice mLinkNotice = LinkNotice::None;
    QString mPortsProblem;                     // what is wrong with the ports file, for PortsFile
    bool mSequenceFailed = false;              // the last connection sequence stopped before its end
    bool mWorkspaceStarted = false;

    bool mHasFailingStep = false;
    StartupStep mFailingStep = StartupStep::AutoDevelopCtrlr;
    int mFailingStatus = 0;
};

extern KVCtrlr gKVCtrlr;
