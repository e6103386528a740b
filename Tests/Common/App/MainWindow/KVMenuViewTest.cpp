/*
 * Checks that the menus list the right entries and that these are enabled, checked and triggered
 * only when the link, the selected tab and the controllers allow it. One host and one connected
 * link serve the whole suite, while each test gets a fresh window and controllers from the
 * fixture. A test puts its state into gKVCtrlr or a feature controller, then emits the menus'
 * aboutToShow, triggers an action or sends a shortcut key, and reads what changed. The host
 * records the commands that reach it, and the record is cleared before the part under examination.
 */
#include "Common/App/MainWindow/KVMenuView.h"


#include "Common/App/Cull/KVCullCtrlr.h"
#include "Common/App/Cull/KVPaneCulling.h"
#include "Common/App/Cull/KVViewCull.h"
#include "Common/App/Develop/AutoDevelop/KVAutoDevelopCtrlr.h"
#include "Common/App/Develop/Looks/KVLookCtrlr.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXQtCore/HXMenuText.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexTabbedWidget.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QWindow>

#include "Support/KVCullAnalysisFixtures.h"
#include "Support/KVLinkTestSupport.h"
#include "Support/KVMainWindowTestSupport.h"
#include "Support/KVTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

// The same call a real key press makes before Qt looks the key up among the shortcuts
// (exported by QtGui for the test library).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace {

// Counts a signal's emissions (QtTest is not linked into the tests).
struct SignalCount {
    // Takes any sender and signal, as the slot ignores the arguments. mContext ties the connection
    // to this object: when the counter goes out of scope the connection goes too, and the slot
    // cannot write to a dead count.
    template <typename Sender, typename Signal>
    SignalCount(Sender* inSender, Signal inSignal)
    {
        QObject::connect(inSender, inSignal, &mContext, [this] { ++count; });
    }
    QObject mContext;
    int count = 0;
};

// A menu entry as it reads on screen: "&x" marks a mnemonic, "&&" is an ampersand.
QString shownText(const QAction* inAction)
{
    QString text;
    const QString raw = inAction->text();
    for (int i = 0; i < raw.size(); ++i) {
        // Skips the mark and keeps the character after it: "&File" reads "File", and "Black &&
        // White" reads "Black & White". An '&' at the very end has nothing to mark and is kept.
        if (raw[i] == QLatin1Char('&') && i + 1 < raw.size())
            ++i;
        text.append(raw[i]);
    }
    return text;
}

// One window with its menus, the three feature controllers and a link that can be connected
// to the stand-in host, installed in the application controller for the test.
class KVMenuViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // makeHost completes the host configuration, which the Help menu's texts need too.
        sHost = KVLinkTest::makeHost().release();
        ASSERT_TRUE(sHost->start());
        // Start-up fills the standard menu texts before the window is built.
        HXMenuText::initializeStrings(&gKVHostConfig);
        sLink = new KVPluginAPI;
        ASSERT_EQ(sLink->connectToPlugin(4321), 0);   // one connection for the whole suite
    }
    static void TearDownTestSuite()
    {
        // The client goes first, so the link is never left connected to a deleted host.
        delete sLink;
        delete sHost;
    }

    void SetUp() override
    {
        // Has to come before makeWindow, because the window reads the settings when it is built.
        KVSettings::sharedInstance()->mSettings->clear();
        KVSettings::sharedInstance()->setValue(kKVSettingShowDebug, 0);
        ASSERT_EQ(mApp.servicesStatus(), 0);
        ASSERT_EQ(mApp.makeWindow(), 0);
        mWindow = &mApp.window();
        mMenus = mWindow->menuView();
        // The link is shared, so an earlier test may have left commands in the record, and the
        // tests compare whole transcripts.
        sHost->clearTranscript();
    }

    void validateAll()
    {
        // Qt emits aboutToShow just before a menu opens. Emitting it by hand runs the validation
        // without putting a popup on screen.
        for (QMenu* menu : mMenus->menus())
            emit menu->aboutToShow();
    }
    // The ids of the enabled (or checked) actions among all menus.
    std::set<int> actionIDs(bool inChecked) const
    {
        std::set<int> ids;
        // Ids are taken as one run from Exit to About; an id without an action is passed over.
        for (int id = kKVActionExit; id <= kKVActionAbout; ++id) {
            QAction* action = mMenus->action(id);
            if (action && (inChecked ? action->isChecked() : action->isEnabled()))
                ids.insert(id);
        }
        return ids;
    }

    static fakelr::FakeLightroom* sHost;
    static KVPluginAPI* sLink;
    // Must stay above the three references below, which are bound to its members in order of
    // declaration.
    KVTest::MainWindowHolder mApp;
    KVPluginAPI& mUnconnectedLink = mApp.mUnconnectedLink;
    KVCullCtrlr& mCull = mApp.mCull;
    KVAutoDevelopCtrlr& mDevelop = mApp.mDevelop;
    KVMainWindow* mWindow = nullptr;
    KVMenuView* mMenus = nullptr;
};

fakelr::FakeLightroom* KVMenuViewTest::sHost = nullptr;
KVPluginAPI* KVMenuViewTest::sLink = nullptr;

// These sets are building blocks for the expected results of the validation test. The first holds
// in each of its rows, the Develop entries need a link and the Develop tab, the Help entries need
// only a link, and the cull toggles need the Cull tab and an analysis, even one without groups.
const std::set<int> kAlwaysEnabled = {kKVActionExit, kKVActionCut, kKVActionCopy, kKVActionPaste, kKVActionPreferences};
const std::set<int> kDevelopEntries = {kKVActionAutoTone, kKVActionAutoWB, kKVActionBlackAndWhite,
                                       kKVActionSyncSettings, kKVActionResetPhoto, kKVActionFindMoreLooks};
const std::set<int> kHelpEntries = {kKVActionOnlineHelp, kKVActionVideoTutorials, kKVActionCheckForUpdates,
                                    kKVActionShowLog, kKVActionAbout};
const std::set<int> kCullToggles = {kKVActionEnableSelects, kKVActionEnableDuplicates, kKVActionEnableEyesClosed,
                                    kKVActionEnableBlurry};

std::set<int> unite(std::initializer_list<std::set<int>> inSets)
{
    std::set<int> all;
    for (const std::set<int>& each : inSets)
        all.insert(each.begin(), each.end());
    return all;
}

} // namespace

TEST_F(KVMenuViewTest, MenusHoldTheirEntriesInOrderWithTheirShortcuts)
{
    struct Row {
        int menu;
        QStringList texts;   // separators as "-"
    };
    const Row rows[] = {
        {kKVMenuFile, {"Import Look...", "-", "Exit"}},
        {kKVMenuEdit, {"Undo", "Redo", "-", "Cut", "Copy", "Paste", "-", "Preferences..."}},
        {kKVMenuDevelop, {"Enable Auto Tone", "Enable Auto White Balance", "Convert To Black & White", "-",
                          "Sync Settings", "-", "Reset Photo", "-", "Find More Looks Online..."}},
        {kKVMenuCull, {"Enable Selects", "Enable Duplicates", "Enable Eyes Closed", "Enable Blurry Photos", "-",
                       "Next Duplicate Group", "Previous Duplicate Group"}},
        {kKVMenuHelp, {"Kavora Online Help...", "Video Tutorials", "-", "Check for Updates", "Show Halvex Log", "-",
                       "About Kavora"}},
    };
    ASSERT_EQ(mMenus->menus().keys(), QList<int>({0, 1, 2, 3, 4}));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.menu);
        QStringList texts;
        for (QAction* action : mMenus->menus().value(row.menu)->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : shownText(action));
        EXPECT_EQ(texts, row.texts);
    }
    const std::map<int, QKeySequence> shortcuts = {
        {kKVActionAutoTone, QKeySequence(Qt::CTRL | Qt::Key_U)},
        {kKVActionAutoWB, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U)},
        {kKVActionBlackAndWhite, QKeySequence(Qt::Key_V)},
        {kKVActionSyncSettings, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {kKVActionResetPhoto, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {kKVActionEnableSelects, QKeySequence(Qt::CTRL | Qt::Key_4)},
        {kKVActionEnableDuplicates, QKeySequence(Qt::CTRL | Qt::Key_3)},
        {kKVActionEnableEyesClosed, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {kKVActionEnableBlurry, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {kKVActionNextGroup, QKeySequence(Qt::CTRL | Qt::Key_Right)},
        {kKVActionPreviousGroup, QKeySequence(Qt::CTRL | Qt::Key_Left)},
        {kKVActionUndo, QKeySequence(QKeySequence::Undo)},
        {kKVActionImportLook, QKeySequence()},
    };
    for (const auto& [id, shortcut] : shortcuts)
        EXPECT_EQ(mMenus->action(id)->shortcut(), shortcut) << id;
    for (int id : {kKVActionAutoTone, kKVActionAutoWB, kKVActionBlackAndWhite, kKVActionEnableSelects,
                   kKVActionEnableBlurry})
        EXPECT_TRUE(mMenus->action(id)->isCheckable()) << id;
    EXPECT_FALSE(mMenus->action(kKVActionSyncSettings)->isCheckable());
    // Never validated: enabled and unchecked.
    EXPECT_TRUE(mMenus->action(kKVActionNextGroup)->isEnabled());
}

TEST_F(KVMenuViewTest, ValidationFollowsTheLinkTheTabAndTheControllers)
{
    struct Row {
        const char* what;
        bool connected;
        QString tab;
        int groups;   // -1: no analysis
        KVCullCategory category;
        bool canUndo, canRedo;
        std::set<int> enabled;
        std::set<int> checked;
    };
    // With two groups on the Cull tab, Selects leaves the group steps disabled and Dupes enables
    // them; with 0 groups Dupes is not enough. The check mark follows the category alone: on the
    // Jobs tab Enable Duplicates stays checked while disabled. The connected Develop rows have no
    // target photo, and Auto White Balance is enabled there all the same.
    const Row rows[] = {
        {"not connected, Develop tab", false, kKVTabDevelop, -1, kKVCullCategoryNone, true, true,
         kAlwaysEnabled, {}},
        {"connected, Develop tab, no target photo", true, kKVTabDevelop, -1, kKVCullCategoryNone, true, false,
         unite({kAlwaysEnabled, kDevelopEntries, kHelpEntries, {kKVActionImportLook, kKVActionUndo}}), {}},
        {"connected, redo only", true, kKVTabDevelop, -1, kKVCullCategoryNone, false, true,
         unite({kAlwaysEnabled, kDevelopEntries, kHelpEntries, {kKVActionImportLook, kKVActionRedo}}), {}},
        {"connected, Cull tab, groups, selects", true, kKVTabCull, 2, kKVCullCategorySelects, false, false,
         unite({kAlwaysEnabled, kHelpEntries, kCullToggles}), {kKVActionEnableSelects}},
        {"connected, Cull tab, groups, dupes", true, kKVTabCull, 2, kKVCullCategoryDupes, false, false,
         unite({kAlwaysEnabled, kHelpEntries, kCullToggles, {kKVActionNextGroup, kKVActionPreviousGroup}}),
         {kKVActionEnableDuplicates}},
        {"Cull tab without a link: the link plays no part", false, kKVTabCull, 1, kKVCullCategoryDupes, false, false,
         unite({kAlwaysEnabled, kCullToggles, {kKVActionNextGroup, kKVActionPreviousGroup}}),
         {kKVActionEnableDuplicates}},
        {"Cull tab, analysis without groups, dupes", true, kKVTabCull, 0, kKVCullCategoryDupes, false, false,
         unite({kAlwaysEnabled, kHelpEntries, kCullToggles}), {kKVActionEnableDuplicates}},
        {"Cull tab, no analysis", true, kKVTabCull, -1, kKVCullCategoryBlurry, false, false,
         unite({kAlwaysEnabled, kHelpEntries}), {kKVActionEnableBlurry}},
        {"Jobs tab, groups, dupes", true, kKVTabJobs, 3, kKVCullCategoryDupes, false, false,
         unite({kAlwaysEnabled, kHelpEntries}), {kKVActionEnableDuplicates}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        gKVCtrlr.mPluginAPI = row.connected ? sLink : &mUnconnectedLink;
        ASSERT_TRUE(mWindow->tabbedWidget()->selectTab(row.tab));
        // A null reference means no analysis, which is a different case from an analysis with 0
        // groups: only the second enables the toggles.
        mCull.mAnalysis = row.groups < 0 ? HXRef<KVCullAnalysis>() : KVTest::analysisWithGroups(row.groups);
        mCull.mCategory = row.category;
        // In the first row the host offers both undo and redo while the menus look at the
        // unconnected link, so it is the link that keeps both entries disabled.
        sHost->setUndoable(row.canUndo, row.canRedo);
        // The tab change may have sent a module switch, which gets no answer: a synchronous
        // command behind it makes sure it has arrived before the host forgets what it saw.
        bool canUndo = false, canRedo = false;
        ASSERT_EQ(sLink->getUndoStatus(canUndo, canRedo), 0);
        sHost->clearTranscript();

        validateAll();
        EXPECT_EQ(actionIDs(false), row.enabled);
        EXPECT_EQ(actionIDs(true), row.checked);
        // Separators follow their menu's state too.
        for (QAction* action : mMenus->menus().value(kKVMenuHelp)->actions())
            EXPECT_EQ(action->isEnabled(), row.connected);
        // Only a connected link is asked for the undo state, once per showing of Edit; nothing else
        // goes out while menus are validated.
        const QStringList sent = KVLinkTest::commandNames(*sHost);
        // One query serves both Undo and Redo. A second would mean that each entry asks for
        // itself, and one in an unconnected row that the wrong link was used.
        EXPECT_EQ(sent, row.connected ? QStringList({"get_undo_status"}) : QStringList());
    }
}

TEST_F(KVMenuViewTest, ChoosingACategoryMakesItActiveAndAnnouncesItOnce)
{
    mCull.mAnalysis = KVTest::analysisWithGroups(2);
    mCull.mCategory = kKVCullCategorySelects;
    QList<KVCullCategory> changes;
    QObject context;
    QObject::connect(&mCull, &KVCullCtrlr::cullCategoryChanged, &context,
                     [&changes](KVCullCategory inCategory) { changes.append(inCategory); });
    mMenus->action(kKVActionEnableDuplicates)->trigger();
    EXPECT_EQ(mCull.mCategory, kKVCullCategoryDupes);
    EXPECT_EQ(changes, QList<KVCullCategory>({kKVCullCategoryDupes}));
    mMenus->action(kKVActionEnableDuplicates)->trigger();   // already active: nothing
    EXPECT_EQ(changes.size(), 1);
    mMenus->action(kKVActionEnableBlurry)->trigger();
    EXPECT_EQ(mCull.mCategory, kKVCullCategoryBlurry);
    EXPECT_EQ(changes, QList<KVCullCategory>({kKVCullCategoryDupes, kKVCullCategoryBlurry}));
}

TEST_F(KVMenuViewTest, AShortcutReachesOnlyWhatValidationAllows)
{
    mWindow->show();
    // Qt matches a window's shortcuts only while that window is active, so without this the key
    // presses would find nothing.
    QApplication::setActiveWindow(mWindow);
    QWindow* handle = mWindow->windowHandle();
    ASSERT_NE(handle, nullptr);
    const auto press = [handle](int inKey, Qt::KeyboardModifiers inModifiers) {
        return qt_sendShortcutOverrideEvent(handle, 0, inKey, inModifiers, QString(), false, 1);
    };
    SignalCount undo(mMenus->action(kKVActionUndo), &QAction::triggered);
    SignalCount next(mMenus->action(kKVActionNextGroup), &QAction::triggered);
    SignalCount groups(&mCull, &KVCullCtrlr::didLoadDuplicateGroup);
    HXLogCapture log;

    // Before any menu was opened every entry is enabled; the shortcut still must not act on an
    // unconnected link or a missing analysis.
    ASSERT_TRUE(mMenus->action(kKVActionUndo)->isEnabled());
    press(Qt::Key_Z, Qt::ControlModifier);
    // The action was still enabled just before the press, so its state must be refreshed between
    // the key press and the shortcut lookup. Refreshing only when a menu opens would let this one
    // through.
    EXPECT_EQ(undo.count, 0);
    mWindow->tabbedWidget()->selectTab(kKVTabCull);
    press(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(next.count, 0);
    EXPECT_EQ(groups.count, 0);

    // With an analysis that has groups and the Dupes category, Ctrl+Right steps.
    mCull.mAnalysis = KVTest::analysisWithGroups(3);
    mCull.mCategory = kKVCullCategoryDupes;
    EXPECT_TRUE(press(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(next.count, 1);
    EXPECT_EQ(groups.count, 1);
    // The index counts from 0 and the label from 1: one step from group 0 gives index 1, shown as
    // "2 of 3".
    EXPECT_EQ(mCull.mAnalysis->mGroupIndex, 1);
    // The Cull tab's pane follows the controller.
    auto* view = qobject_cast<KVViewCull*>(mWindow->tabbedWidget()->tabWidget(kKVTabCull));
    ASSERT_NE(view, nullptr);
    const KVPaneCulling::Form& pane = view->paneCulling()->form();
    EXPECT_EQ(pane.mLabelGroupStats->text(), QStringLiteral("2 of 3"));
    // The first press goes from index 1 to 0, the second wraps to 2, shown as "3 of 3".
    press(Qt::Key_Left, Qt::ControlModifier);
    press(Qt::Key_Left, Qt::ControlModifier);   // wraps to the last group
    EXPECT_EQ(mCull.mAnalysis->mGroupIndex, 2);
    EXPECT_EQ(pane.mLabelGroupStats->text(), QStringLiteral("3 of 3"));

    // Ctrl+4 chooses Selects, which the pane checks alone; then the group entries are disabled
    // again.
    EXPECT_TRUE(press(Qt::Key_4, Qt::ControlModifier));
    EXPECT_EQ(mCull.mCategory, kKVCullCategorySelects);
    EXPECT_TRUE(pane.mBtnSelects->isChecked());
    EXPECT_FALSE(pane.mBtnDupes->isChecked());
    press(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(next.count, 1);

    // With a connected link that can undo, Ctrl+Z sends "undo".
    gKVCtrlr.mPluginAPI = sLink;
    sHost->setUndoable(true, false);
    sHost->clearTranscript();
    EXPECT_TRUE(press(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(undo.count, 1);
    // The host may read the undo line only after the key press has returned, so the test waits for
    // both commands. The query comes first because the press refreshes the entry before the entry
    // may act.
    ASSERT_TRUE(KVLinkTest::waitUntil([] { return KVLinkTest::commandNames(*sHost).size() >= 2; }));
    EXPECT_EQ(KVLinkTest::commandNames(*sHost), QStringList({"get_undo_status", "undo"}));
}

// Auto white balance is for raw photos, in the menu as in the pane: for a JPEG the entry is
// disabled and unchecked whatever the record holds, and its shortcut changes nothing; for a raw
// photo it is enabled and shows the record's switch.
TEST_F(KVMenuViewTest, AutoWhiteBalanceOnlyForARawPhoto)
{
    auto database = HXRef<KVDatabase>::make();
    ASSERT_EQ(database->openDatabase(HXQtPath(KVTest::makeTempDir("db") + "/Kavora.db")), kHXStatusOK);
    // The controller gets a plain pointer to the database, so it is detached again at the end,
    // before the local reference goes away.
    mDevelop.setPluginAPI(sLink, database.get());
    gKVCtrlr.mPluginAPI = sLink;
    mWindow->show();
    QApplication::setActiveWindow(mWindow);
    ASSERT_TRUE(mWindow->tabbedWidget()->selectTab(kKVTabDevelop));
    const QString folder = KVTest::makeTempDir("photos");
    // Creates an empty file under the given name and makes it the target. Both photos are empty,
    // so the extension is what tells raw and JPEG apart here.
    auto target = [&](const QString& inName) {
        KVTargetPhotoChangedMsg msg;
        msg.photo_id = inName;
        msg.photo_path = folder + "/" + inName;
        QFile(msg.photo_path).open(QIODevice::WriteOnly);
        EXPECT_EQ(mDevelop.setTargetPhoto(msg), kHXStatusOK);
        return mDevelop.currentPhoto();
    };
    const struct { const char* file; bool raw; } rows[] = {{"photo.jpg", false}, {"photo.dng", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        KVDevelopPhoto* record = target(row.file);
        ASSERT_NE(record, nullptr);
        // Both switches are turned on for both files. The JPEG's unchecked white balance therefore
        // comes from the file type, and Auto Tone, which stays checked, shows that the other
        // switch is still read from the record.
        record->lai_white_balance_enabled = true;
        record->lai_tone_enabled = true;
        validateAll();
        EXPECT_EQ(mMenus->action(kKVActionAutoWB)->isEnabled(), row.raw);
        EXPECT_EQ(mMenus->action(kKVActionAutoWB)->isChecked(), row.raw);
        EXPECT_TRUE(mMenus->action(kKVActionAutoTone)->isEnabled());
        EXPECT_TRUE(mMenus->action(kKVActionAutoTone)->isChecked());
    }

    // The last validation was for the raw photo and left the entry enabled. The test does not
    // validate the menus between this change of photo and the key press, so the press itself has
    // to find out that the entry is no longer allowed.
    KVDevelopPhoto* jpeg = target("photo.jpg");
    ASSERT_NE(jpeg, nullptr);
    SignalCount toggled(mMenus->action(kKVActionAutoWB), &QAction::triggered);
    sHost->clearTranscript();
    qt_sendShortcutOverrideEvent(mWindow->windowHandle(), 0, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier,
                                 QString(), false, 1);
    EXPECT_EQ(toggled.count, 0);
    EXPECT_FALSE(jpeg->lai_white_balance_enabled);
    // Not even an undo query may appear, so a shortcut of the Develop menu must not refresh the
    // Edit menu.
    EXPECT_TRUE(KVLinkTest::commandNames(*sHost).isEmpty());
    mDevelop.clearTargetPhoto();
    mDevelop.setPluginAPI(nullptr, nullptr);
}

// Needs no window, as the function is static. The settings are shared by the process, so they are
// cleared first, to read the default site, and again at the end, to keep this test's site out of
// other tests.
TEST(KVMenuViewUrls, LooksPageIsOnTheConfiguredSite)
{
    KVSettings* settings = KVSettings::sharedInstance();
    settings->mSettings->clear();
    EXPECT_EQ(KVMenuView::findMoreLooksUrl(), QUrl(QStringLiteral("https://www.example.com/kavora/looks")));
    // Replaces only the site; the function adds the path to the looks page, which stays the same.
    settings->setValue(kKVSettingMakerWebSite, QStringLiteral("https://photos.test"));
    EXPECT_EQ(KVMenuView::findMoreLooksUrl(), QUrl(QStringLiteral("https://photos.test/kavora/looks")));
    settings->mSettings->clear();
}
