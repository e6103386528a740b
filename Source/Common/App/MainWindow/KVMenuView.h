#pragma once

#include "Common/App/Cull/KVCullCtrlr.h"

#include <QKeySequence>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

class KVCtrlr;
class KVMainWindow;
class QAction;
class QMenu;

// Menu ids, in the order of the menu bar.
enum KVMenuID : int {
    kKVMenuFile = 0,
    kKVMenuEdit = 1,
    kKVMenuDevelop = 2,
    kKVMenuCull = 3,
    kKVMenuHelp = 4,
};

// Action ids of the menus' entries.
enum KVMenuActionID : int {
    kKVActionExit = 0,
    kKVActionImportLook = 1,
    kKVActionUndo = 2,
    kKVActionRedo = 3,
    kKVActionCut = 4,
    kKVActionCopy = 5,
    kKVActionPaste = 6,
    kKVActionPreferences = 7,
    kKVActionAutoTone = 8,
    kKVActionAutoWB = 9,
    kKVActionSyncSettings = 10,
    kKVActionBlackAndWhite = 11,
    kKVActionResetPhoto = 12,
    kKVActionFindMoreLooks = 13,
    kKVActionEnableDuplicates = 14,
    kKVActionEnableSelects = 15,
    kKVActionEnableEyesClosed = 16,
    kKVActionEnableBlurry = 17,
    kKVActionNextGroup = 18,
    kKVActionPreviousGroup = 19,
    kKVActionOnlineHelp = 20,
    kKVActionVideoTutorials = 21,
    kKVActionCheckForUpdates = 22,
    kKVActionShowLog = 24,
    kKVActionAbout = 25,
};

// Builds and validates the main window's five menus. Entries are enabled and checked only by
// the validation slots, which run whenever a menu is about to show and, through the main
// window, before one of its shortcuts is dispatched. GUI thread only.
class KVMenuView : public QObject {
    Q_OBJECT
public:
    explicit KVMenuView(KVCtrlr* inCtrlr);
    ~KVMenuView() override;

    // Each makes its menu and entries; always 0.
    int buildFileMenu();
    int buildEditMenu();
    int buildDevelopMenu();
    int buildCullMenu();
    int buildHelpMenu();

    const QMap<int, QMenu*>& menus() const { return mMenus; }
    QAction* action(int inActionID) const { return mActions.value(inActionID); }

    // The looks page of the maker's site (setting MakerWebSite).
    static QUrl findMoreLooksUrl();

public slots:
    void validateFileMenu();
    void validateEditMenu();
    void validateHelpMenu();
    void validateDevelopMenu();
    void validateCullMenu();

private:
    struct CategoryToggle {
        int actionID;
        QString title;
        KVCullCategory category;
        QKeySequence shortcut;
    };

    QAction* addAction(int inMenuID, int inActionID, const QString& inText,
                       const QKeySequence& inShortcut = QKeySequence());
    KVMainWindow* mainWindow() const;
    bool isLinkConnected() const;
    bool isTabSelected(const QString& inKey) const;
    void toggleCategory(int inIndex);
    bool cullHasGroups() const;

    QMap<int, QMenu*> mMenus;      // owned
    QMap<int, QAction*> mActions;  // owned by their menus
    KVCtrlr* mCtrlr;               // the application controller
    QVector<CategoryToggle> mCategoryToggles;
};
