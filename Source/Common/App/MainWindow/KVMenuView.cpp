/*
 * Turns five menus into calls on the application's controllers and reads those controllers' state
 * back into the entries. A build method creates a menu, files it under its id, then fills it
 * through addAction, which files each entry under an action id; the validate slots find entries
 * again by those ids, so a menu has to be built before it is validated. Handlers reach the look,
 * develop, cull and link objects through the shared controller pointer when they fire, not when
 * they are connected. Nothing is cached between showings: ticks and enabled states are recomputed
 * from the controllers.
 */
#include "KVMenuView.h"

#include "KVMainWindow.h"

#include "Common/App/Develop/AutoDevelop/KVAutoDevelopCtrlr.h"
#include "Common/App/Develop/Looks/KVLookCtrlr.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVSettings.h"

#include "HXQtCore/HXKeySequence.h"
#include "HXQtCore/HXMenuText.h"
#include "HXWidgets/HalvexMenu.h"
#include "HXWidgets/HalvexTabbedWidget.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

namespace {

// The Develop and Cull menus' shortcuts, fixed for the life of the process.
const QKeySequence kShortcutAutoTone(Qt::CTRL | Qt::Key_U);
const QKeySequence kShortcutAutoWB(Qt::CTRL | Qt::SHIFT | Qt::Key_U);
const QKeySequence kShortcutBlackAndWhite(Qt::Key_V);
const QKeySequence kShortcutSyncSettings(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
const QKeySequence kShortcutResetPhoto(Qt::CTRL | Qt::SHIFT | Qt::Key_R);
// The digits run against the menu's order: Selects, the first entry, has 4 and Blurry, the last of
// the four, has 1.
const QKeySequence kShortcutSelects(Qt::CTRL | Qt::Key_4);
const QKeySequence kShortcutDuplicates(Qt::CTRL | Qt::Key_3);
const QKeySequence kShortcutEyesClosed(Qt::CTRL | Qt::Key_2);
const QKeySequence kShortcutBlurry(Qt::CTRL | Qt::Key_1);
const QKeySequence kShortcutNextGroup(Qt::CTRL | Qt::Key_Right);
const QKeySequence kShortcutPreviousGroup(Qt::CTRL | Qt::Key_Left);

} // namespace

// Stores the controller without a null check, and the handlers and validation dereference it
// freely, so it must be non-null and outlive this object. No menu exists until the build methods
// are called.
KVMenuView::KVMenuView(KVCtrlr* inCtrlr) : QObject(nullptr), mCtrlr(inCtrlr)
{
    // Row order is both the order of the Cull menu's entries and the index handed to
    // toggleCategory. The table must be filled before buildCullMenu runs and keep its order
    // afterwards, because the handlers remember only the row number: row 1 means Duplicates.
    mCategoryToggles = {
        {kKVActionEnableSelects, tr("Enable Selects"), kKVCullCategorySelects, kShortcutSelects},
        {kKVActionEnableDuplicates, tr("Enable Duplicates"), kKVCullCategoryDupes, kShortcutDuplicates},
        {kKVActionEnableEyesClosed, tr("Enable Eyes Closed"), kKVCullCategoryEyesClosed, kShortcutEyesClosed},
        {kKVActionEnableBlurry, tr("Enable Blurry Photos"), kKVCullCategoryBlurry, kShortcutBlurry},
    };
}

KVMenuView::~KVMenuView()
{
    // Deleting a menu also deletes the entries it created, so mActions needs no clean-up of its
    // own. Their connections end with them, so no handler that captured this object can fire
    // later.
    qDeleteAll(mMenus);
}

QUrl KVMenuView::findMoreLooksUrl()
{
    // The setting is read on each call, so a changed site takes effect at the next click. setPath
    // replaces the whole path rather than appending: a site configured with the path /en still
    // yields /kavora/looks.
    QUrl url(KVSettings::sharedInstance()->makerWebSite(), QUrl::TolerantMode);
    url.setPath(QStringLiteral("/kavora/looks"));
    return url;
}

QAction* KVMenuView::addAction(int inMenuID, int inActionID, const QString& inText, const QKeySequence& inShortcut)
{
    // The menu must already be in mMenus, since an unknown id gives a null pointer here. That is
    // why each build method inserts its menu before adding entries.
    QAction* action = mMenus.value(inMenuID)->addAction(inText);
    if (!inShortcut.isEmpty())
        action->setShortcut(inShortcut);
    // Action ids must be unique across all menus: a second insert under one id would replace the
    // first, and validation would no longer reach the earlier entry.
    mActions.insert(inActionID, action);
    return action;
}

// Run each build method once per object. A second run would replace the pointer in mMenus, which
// is the one the destructor deletes through.
int KVMenuView::buildFileMenu()
{
    auto* menu = new HalvexMenu(HXMenuText::kFileMenu);
    mMenus.insert(kKVMenuFile, menu);
    connect(menu, &QMenu::aboutToShow, this, &KVMenuView::validateFileMenu);

    QAction* importLook = addAction(kKVMenuFile, kKVActionImportLook, tr("Import Look..."));
    // The action itself is the connection's context object, so the connection disappears with the
    // entry.
    connect(importLook, &QAction::triggered, importLook, [this] {
        if (KVLookCtrlr* looks = mCtrlr->mLookCtrlr)
            looks->importLooks();   // reports its own failures
    });
    menu->addSeparator();
    // Exit asks the window to close instead of quitting directly, so the window's own close
    // handling runs and may refuse.
    QAction* exit = addAction(kKVMenuFile, kKVActionExit, HXMenuText::kFileMenuExit, HXKeySequence::kExit);
    connect(exit, &QAction::triggered, exit, [this] {
        if (QWidget* window = mCtrlr->mMainWindow)
            window->close();
    });
    return 0;
}

int KVMenuView::buildEditMenu()
{
    auto* menu = new HalvexMenu(HXMenuText::kEditMenu);
    mMenus.insert(kKVMenuEdit, menu);
    connect(menu, &QMenu::aboutToShow, this, &KVMenuView::validateEditMenu);

    QAction* undo = addAction(kKVMenuEdit, kKVActionUndo, HXMenuText::kEditMenuUndo, HXKeySequence::kUndo);
    // The link is tested again here although validation has already done so, because it can drop
    // between the menu opening and the click.
    connect(undo, &QAction::triggered, undo, [this] {
        if (isLinkConnected())
            mCtrlr->mPluginAPI->undo();
    });
    QAction* redo = addAction(kKVMenuEdit, kKVActionRedo, HXMenuText::kEditMenuRedo, HXKeySequence::kRedo);
    connect(redo, &QAction::triggered, redo, [this] {
        if (isLinkConnected())
            mCtrlr->mPluginAPI->redo();
    });
    menu->addSeparator();
    addAction(kKVMenuEdit, kKVActionCut, HXMenuText::kEditMenuCut, HXKeySequence::kCut);
    addAction(kKVMenuEdit, kKVActionCopy, HXMenuText::kEditMenuCopy, HXKeySequence::kCopy);
    addAction(kKVMenuEdit, kKVActionPaste, HXMenuText::kEditMenuPaste, HXKeySequence::kPaste);
    menu->addSeparator();
    QAction* preferences = addAction(kKVMenuEdit, kKVActionPreferences, HXMenuText::kEditMenuPreferences,
                                     HXKeySequence::kPreferences);
    connect(preferences, &QAction::triggered, mCtrlr, &KVCtrlr::onPreferences);
    return 0;
}

int KVMenuView::buildDevelopMenu()
{
    auto* menu = new HalvexMenu(tr("Develop"));
    mMenus.insert(kKVMenuDevelop, menu);
    connect(menu, &QMenu::aboutToShow, this, &KVMenuView::validateDevelopMenu);

    // The auto-develop controller is looked up at trigger time: the menus may outlive it
    // during shut-down.
    auto develop = [this](auto inMember) {
        // The inner lambda captures by value because it outlives this function, where the helper
        // itself is a local. It takes no argument, so the checked flag of triggered is dropped and
        // the controller decides the new state.
        return [this, inMember] {
            if (KVAutoDevelopCtrlr* ctrlr = mCtrlr->mAutoDevelopCtrlr)
                (ctrlr->*inMember)();
        };
    };
    QAction* autoTone = addAction(kKVMenuDevelop, kKVActionAutoTone, tr("Enable Auto Tone"), kShortcutAutoTone);
    // Qt flips the tick of a checkable entry before the handler runs. The tick is therefore
    // provisional until validateDevelopMenu sets it from the controller's state.
    autoTone->setCheckable(true);
    connect(autoTone, &QAction::triggered, autoTone, develop(&KVAutoDevelopCtrlr::toggleAutoTone));
    QAction* autoWB = addAction(kKVMenuDevelop, kKVActionAutoWB, tr("Enable Auto White Balance"), kShortcutAutoWB);
    autoWB->setCheckable(true);
    connect(autoWB, &QAction::triggered, autoWB, develop(&KVAutoDevelopCtrlr::toggleAutoWB));
    // The doubled ampersand shows as a single one; Qt would take a lone ampersand as the marker of
    // a mnemonic key.
    QAction* blackAndWhite = addAction(kKVMenuDevelop, kKVActionBlackAndWhite, tr("Convert To Black && White"),
                                       kShortcutBlackAndWhite);
    blackAndWhite->setCheckable(true);
    connect(blackAndWhite, &QAction::triggered, blackAndWhite, develop(&KVAutoDevelopCtrlr::toggleBlackAndWhite));
    menu->addSeparator();
    QAction* sync = addAction(kKVMenuDevelop, kKVActionSyncSettings, tr("Sync Settings"), kShortcutSyncSettings);
    connect(sync, &QAction::triggered, sync, develop(&KVAutoDevelopCtrlr::syncSettings));
    menu->addSeparator();
    QAction* reset = addAction(kKVMenuDevelop, kKVActionResetPhoto, tr("Reset Photo"), kShortcutResetPhoto);
    connect(reset, &QAction::triggered, reset, develop(&KVAutoDevelopCtrlr::resetPhoto));
    menu->addSeparator();
    QAction* looks = addAction(kKVMenuDevelop, kKVActionFindMoreLooks, tr("Find More Looks Online..."));
    connect(looks, &QAction::triggered, looks, [] { QDesktopServices::openUrl(findMoreLooksUrl()); });
    return 0;
}

int KVMenuView::buildCullMenu()
{
    auto* menu = new HalvexMenu(tr("Cull"));
    mMenus.insert(kKVMenuCull, menu);
    connect(menu, &QMenu::aboutToShow, this, &KVMenuView::validateCullMenu);

    for (int i = 0; i < mCategoryToggles.size(); ++i) {
        const CategoryToggle& toggle = mCategoryToggles.at(i);
        QAction* action = addAction(kKVMenuCull, toggle.actionID, toggle.title, toggle.shortcut);
        action->setCheckable(true);
        // Captures the row number by value, not the loop's reference, which is gone by the time
        // the entry is triggered.
        connect(action, &QAction::triggered, action, [this, i] { toggleCategory(i); });
    }
    menu->addSeparator();
    QAction* next = addAction(kKVMenuCull, kKVActionNextGroup, tr("Next Duplicate Group"), kShortcutNextGroup);
    // cullHasGroups also proves that the cull controller is non-null, which makes the call below
    // valid. Whether the duplicates category is showing is checked only in validateCullMenu.
    connect(next, &QAction::triggered, next, [this] {
        if (cullHasGroups())
            mCtrlr->mCullCtrlr->nextGroup();
    });
    QAction* previous = addAction(kKVMenuCull, kKVActionPreviousGroup, tr("Previous Duplicate Group"),
                                  kShortcutPreviousGroup);
    connect(previous, &QAction::triggered, previous, [this] {
        if (cullHasGroups())
            mCtrlr->mCullCtrlr->previousGroup();
    });
    return 0;
}

int KVMenuView::buildHelpMenu()
{
    auto* menu = new HalvexMenu(tr("Help"));
    mMenus.insert(kKVMenuHelp, menu);
    connect(menu, &QMenu::aboutToShow, this, &KVMenuView::validateHelpMenu);

    // Read once while building, so the entries keep this name for as long as the menu exists.
    const QString product = gKVHostConfig.productDisplayName();
    QAction* help = addAction(kKVMenuHelp, kKVActionOnlineHelp, tr("%1 Online Help...").arg(product));
    connect(help, &QAction::triggered, mCtrlr, &KVCtrlr::onShowOnlineHelp);
    QAction* videos = addAction(kKVMenuHelp, kKVActionVideoTutorials, tr("Video Tutorials"));
    connect(videos, &QAction::triggered, mCtrlr, &KVCtrlr::onShowVideoTutorials);
    menu->addSeparator();
    QAction* updates = addAction(kKVMenuHelp, kKVActionCheckForUpdates, tr("Check for Updates"));
    connect(updates, &QAction::triggered, mCtrlr, &KVCtrlr::onCheckForUpdates);
    QAction* log = addAction(kKVMenuHelp, kKVActionShowLog, tr("Show Halvex Log"));
    connect(log, &QAction::triggered, mCtrlr, &KVCtrlr::onShowLog);
    menu->addSeparator();
    QAction* about = addAction(kKVMenuHelp, kKVActionAbout, tr("About %1").arg(product));
    connect(about, &QAction::triggered, mCtrlr, &KVCtrlr::onShowAbout);
    return 0;
}

KVMainWindow* KVMenuView::mainWindow() const
{
    // Gives null both when there is no window and when the window is of another type, so callers
    // need one test for either case.
    return qobject_cast<KVMainWindow*>(mCtrlr->mMainWindow);
}

bool KVMenuView::isLinkConnected() const
{
    return mCtrlr->mPluginAPI && mCtrlr->mPluginAPI->isConnected();
}

bool KVMenuView::isTabSelected(const QString& inKey) const
{
    KVMainWindow* window = mainWindow();
    return window && window->tabbedWidget()->isTabSelected(inKey);
}

bool KVMenuView::cullHasGroups() const
{
    KVCullCtrlr* cull = mCtrlr->mCullCtrlr;
    // The order of the tests matters, as each guards the dereference in the next. A true result
    // lets callers use mCullCtrlr and its analysis without checking again.
    return cull && cull->mAnalysis && !cull->mAnalysis->mGroups.isEmpty();
}

void KVMenuView::validateFileMenu()
{
    const bool enabled = isLinkConnected() && isTabSelected(kKVTabDevelop);
    mActions.value(kKVActionImportLook)->setEnabled(enabled);
    // This entry lives in the Develop menu, hence the null test: File can be validated before
    // Develop has been built. Import Look belongs to File itself and is used unchecked.
    if (QAction* looks = mActions.value(kKVActionFindMoreLooks))
        looks->setEnabled(enabled);
}

void KVMenuView::validateEditMenu()
{
    bool canUndo = false;
    bool canRedo = false;
    const bool connected = isLinkConnected();
    if (connected)
        mCtrlr->mPluginAPI->getUndoStatus(canUndo, canRedo);   // both stay false on failure
    mActions.value(kKVActionUndo)->setEnabled(connected && canUndo);
    mActions.value(kKVActionRedo)->setEnabled(connected && canRedo);
}

void KVMenuView::validateHelpMenu()
{
    const bool connected = isLinkConnected();
    for (QAction* action : mMenus.value(kKVMenuHelp)->actions())
        action->setEnabled(connected);
}

void KVMenuView::validateDevelopMenu()
{
    const bool enabled = isLinkConnected() && isTabSelected(kKVTabDevelop);
    // Without a controller the default state is what gets shown. Setting ticks from code emits
    // toggled but not triggered, so refreshing them does not run the handlers.
    KVAutoDevelopCtrlr::MenuState state;
    if (KVAutoDevelopCtrlr* develop = mCtrlr->mAutoDevelopCtrlr)
        state = develop->menuState();
    mActions.value(kKVActionAutoTone)->setChecked(state.autoTone);
    mActions.value(kKVActionAutoWB)->setChecked(state.autoWhiteBalance);
    mActions.value(kKVActionBlackAndWhite)->setChecked(state.blackAndWhite);
    // Gives every entry the common state first; the white balance line must follow, or this loop
    // would overwrite it. With the link up, the Develop tab selected and a photo lacking white
    // balance, Auto White Balance is enabled here and then disabled again.
    for (QAction* action : mMenus.value(kKVMenuDevelop)->actions())
        action->setEnabled(enabled);
    // As the pane's switch: white balance only for a raw photo (none at all without a photo,
    // where the menu's toggles do nothing).
    mActions.value(kKVActionAutoWB)->setEnabled(enabled && (!state.photo || state.whiteBalanceAvailable));
}

void KVMenuView::validateCullMenu()
{
    KVCullCtrlr* cull = mCtrlr->mCullCtrlr;
    // Unlike the other menus, culling does not ask for the link: the tab, a controller and an
    // analysis are enough.
    const bool enabled = isTabSelected(kKVTabCull) && cull && cull->mAnalysis;
    // cullHasGroups comes first so that mCategory is not read through a null controller. With
    // three groups found but Blurry showing, this is false and both group entries are disabled.
    const bool groups = cullHasGroups() && cull->mCategory == kKVCullCategoryDupes;
    for (const CategoryToggle& toggle : mCategoryToggles) {
        QAction* action = mActions.value(toggle.actionID);
        // Ticks the row matching the current category; without a controller no row is ticked.
        action->setChecked(cull && toggle.category == cull->mCategory);
        action->setEnabled(enabled);
    }
    mActions.value(kKVActionNextGroup)->setEnabled(enabled && groups);
    mActions.value(kKVActionPreviousGroup)->setEnabled(enabled && groups);
}

void KVMenuView::toggleCategory(int inIndex)
{
    KVCullCtrlr* cull = mCtrlr->mCullCtrlr;
    if (!cull || inIndex < 0 || inIndex >= mCategoryToggles.size())
        return;
    const KVCullCategory category = mCategoryToggles.at(inIndex).category;
    // Choosing the current category again changes nothing and emits nothing, so the entries act as
    // a choice of one, not as switches. The tick Qt has just cleared returns at the next
    // validation.
    if (category == cull->mCategory)
        return;
    // Stored before the signal goes out, so a directly connected slot that reads mCategory already
    // sees the new value.
    cull->mCategory = category;
    emit cull->cullCategoryChanged(category);
}
