/*
 * Checks the main window from the outside: the tabs and menus it builds, how its views are
 * enabled, where it opens, what it stores on closing, and which module commands it sends over the
 * link. A global object writes a two-screen configuration before the application exists, and the
 * expected rectangles are worked out from those two screens. The fixture empties the shared
 * settings around each test and puts back the application controller's pointers, so a test can
 * install its own window and link. Settings are written before a window is constructed or
 * restored, because that is when it reads them.
 */
#include "Common/App/MainWindow/KVMainWindow.h"


#include "Common/App/Cull/KVViewCull.h"
#include "Common/App/Develop/AutoDevelop/KVAutoDevelopCtrlr.h"
#include "Common/App/Develop/KVViewDevelop.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/KVViewJobs.h"
#include "Common/App/MainWindow/KVMenuView.h"
#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVSettings.h"
#include "Common/App/ViewTest/KVViewTest.h"

#include "HXCore/HXLog.h"
#include "HXQtCore/HXKeySequence.h"
#include "HXQtCore/HXMenuText.h"
#include "HXWidgets/HalvexBackgroundProgressWidget.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexMenuBar.h"
#include "HXWidgets/HalvexTabbedWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryFile>

#include "Support/KVDevelopTabTestSupport.h"
#include "Support/KVLinkTestSupport.h"
#include "Support/KVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Two screens side by side, the left one primary, set up before the shared main makes the
// application: the offscreen platform reads its screens from a configuration file.
struct ScreenLayout {
    std::string path;
    // Runs during static initialisation, before main. The platform plugin takes its configuration
    // when the application object is made, so setting the variable from SetUp would come too late.
    ScreenLayout()
    {
        path = "/tmp/kv-mainwindow-screens-" + std::to_string(::getpid()) + ".json";
        if (FILE* file = std::fopen(path.c_str(), "w")) {
            // The screens share the edge x = 1920: x = 1919 is still on the left one, x = 1920
            // already on the right one. Frame margins are off, so a window's position and the top
            // left of its geometry are the same point, which the storing tests depend on.
            std::fputs(R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": false, "screens": [
                {"name": "Left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
                {"name": "Right", "x": 1920, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
            ]})",
                       file);
            std::fclose(file);
        }
        const std::string platform = "offscreen:configfile=" + path;
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    }
    ~ScreenLayout() { std::remove(path.c_str()); }
};
const ScreenLayout gScreenLayout;

// The window's Develop tab works with a controller found through gKVCtrlr, so the fixture owns one
// and installs it before the test body builds a window. Windows are locals of the test bodies and
// are gone before TearDown takes that controller away.
class KVMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSettings = KVSettings::sharedInstance();
        // Geometry stored by an earlier test would turn a first start into a restore, so each test
        // begins with an empty store.
        mSettings->mSettings->clear();
        mSettings->setValue(kKVSettingShowDebug, 0);
        // Some tests point these two at their own locals. TearDown puts the old values back, or
        // the controller would keep addresses of destroyed objects.
        mSaved = {gKVCtrlr.mPluginAPI, gKVCtrlr.mMainWindow};
        // Start-up fills the standard menu texts before the window is built.
        KVLinkTest::completeHostConfig();
        HXMenuText::initializeStrings(&gKVHostConfig);
        // The Develop tab's pane works for the auto-develop controller.
        ASSERT_EQ(mDevelopServices.status(), 0);
        gKVCtrlr.mAutoDevelopCtrlr = &mDevelop;
    }
    void TearDown() override
    {
        gKVCtrlr.mAutoDevelopCtrlr = nullptr;
        gKVCtrlr.mPluginAPI = mSaved.first;
        gKVCtrlr.mMainWindow = mSaved.second;
        mSettings->mSettings->clear();
    }

    KVSettings* mSettings = nullptr;
    std::pair<KVPluginAPI*, QWidget*> mSaved;
    KVTest::DevelopTabServices mDevelopServices;
    KVAutoDevelopCtrlr mDevelop;
};

QStringList tabTitles(HalvexTabbedWidget* inTabs)
{
    QStringList titles;
    for (int i = 0; i < inTabs->tabBar()->count(); ++i)
        titles.append(inTabs->tabBar()->tabText(i));
    return titles;
}

} // namespace

// The rectangles in the tests below are only right for this layout. If the configuration was not
// picked up, this test says so directly.
TEST_F(KVMainWindowTest, TheScreenLayoutIsTwoScreensWithTheLeftOnePrimary)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    QScreen* primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(primary->geometry(), QRect(0, 0, 1920, 1080));
    // The window code relies on this: a point on the right screen is found from the primary.
    ASSERT_NE(primary->virtualSiblingAt(QPoint(2000, 100)), nullptr);
    EXPECT_EQ(primary->virtualSiblingAt(QPoint(2000, 100))->geometry(), QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(primary->virtualSiblingAt(QPoint(5000, 3000)), nullptr);
}

TEST_F(KVMainWindowTest, TabsKeysTitlesAndViewsFollowShowDebug)
{
    struct Row {
        bool showDebug;
        QStringList keys;
        QStringList titles;
    };
    const Row rows[] = {
        {false, {"jobs", "cull", "develop"}, {"Jobs", "Cull", "Develop"}},
        {true, {"jobs", "cull", "develop", "test"}, {"Jobs", "Cull", "Develop", "Test"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.showDebug ? "ShowDebug on" : "ShowDebug off");
        // Written before the window exists: the tabs are checked right after construction, without
        // initialize, so the constructor has to read the setting.
        mSettings->setValue(kKVSettingShowDebug, row.showDebug ? 1 : 0);
        KVMainWindow window;
        HalvexTabbedWidget* tabs = window.tabbedWidget();
        EXPECT_EQ(tabs->tabKeys(), row.keys);
        EXPECT_EQ(tabTitles(tabs), row.titles);
        EXPECT_TRUE(tabs->isTabSelected(kKVTabDevelop));
        EXPECT_EQ(tabs->tabAlignment(), kHalvexTabAlignCenter);
        EXPECT_NE(qobject_cast<KVViewJobs*>(tabs->tabWidget(kKVTabJobs)), nullptr);
        EXPECT_NE(qobject_cast<KVViewCull*>(tabs->tabWidget(kKVTabCull)), nullptr);
        EXPECT_NE(qobject_cast<KVViewDevelop*>(tabs->tabWidget(kKVTabDevelop)), nullptr);
        EXPECT_EQ(qobject_cast<KVViewTest*>(tabs->tabWidget(kKVTabTest)) != nullptr, row.showDebug);
        EXPECT_EQ(window.objectName(), QStringLiteral("KVMainWindow"));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Kavora"));
        EXPECT_EQ(window.minimumSize(), QSize(400, 400));

        // Constructed views are enabled; initialize disables every one, Test included.
        for (const QString& key : row.keys)
            EXPECT_TRUE(tabs->tabWidget(key)->isEnabled()) << key.toStdString();
        ASSERT_EQ(window.initialize(), 0);
        for (const QString& key : row.keys)
            EXPECT_FALSE(tabs->tabWidget(key)->isEnabled()) << key.toStdString();

        // Menus in id order on the bar.
        QStringList menuTitles;
        for (QAction* action : window.halvexMenuBar()->actions())
            menuTitles.append(action->text().remove(QLatin1Char('&')));
        EXPECT_EQ(menuTitles, QStringList({"File", "Edit", "Develop", "Cull", "Help"}));
        EXPECT_EQ(window.menuBar(), window.halvexMenuBar());
    }
}

TEST_F(KVMainWindowTest, BottomBarReadsPreferencesSpacerProgressQuit)
{
    KVMainWindow window;
    auto* layout = qobject_cast<QHBoxLayout*>(window.quitButton()->parentWidget()->layout());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count(), 4);
    EXPECT_EQ(layout->itemAt(0)->widget(), window.preferencesButton());
    EXPECT_NE(layout->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(layout->itemAt(2)->widget(), window.progressWidget());
    EXPECT_EQ(layout->itemAt(3)->widget(), window.quitButton());
    EXPECT_EQ(window.preferencesButton()->text(), QStringLiteral("Preferences"));
    EXPECT_EQ(window.quitButton()->text(), QStringLiteral("Quit"));
    EXPECT_EQ(window.preferencesButton()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.quitButton()->focusPolicy(), Qt::NoFocus);
}

TEST_F(KVMainWindowTest, ViewsStayDisabledUntilTheControllerEnablesThem)
{
    // Brings in the Test tab, so that the loop over kKVTabKeys below finds a widget for that key
    // too.
    mSettings->setValue(kKVSettingShowDebug, 1);
    KVMainWindow window;
    ASSERT_EQ(window.initialize(), 0);
    window.show();
    // Develop is the selected tab, so the Jobs page itself is hidden. isVisibleTo asks whether the
    // button would show if its view did, which isVisible could not tell here.
    auto* jobs = qobject_cast<KVViewJobs*>(window.tabbedWidget()->tabWidget(kKVTabJobs));
    ASSERT_NE(jobs, nullptr);
    // The Jobs text shows, its button does not respond; the tab bar and bottom bar work.
    EXPECT_TRUE(jobs->paneJobs()->learnMoreButton()->isVisibleTo(jobs));
    // A Qt widget counts as disabled while an ancestor is. Disabling the view is enough to block
    // the button, and enabling the view at the end brings it back.
    EXPECT_FALSE(jobs->paneJobs()->learnMoreButton()->isEnabled());
    EXPECT_TRUE(window.tabbedWidget()->tabBar()->isEnabled());
    EXPECT_TRUE(window.preferencesButton()->isEnabled());
    EXPECT_TRUE(window.quitButton()->isEnabled());
    EXPECT_TRUE(window.tabbedWidget()->selectTab(kKVTabJobs));

    window.setViewsEnabled(true);
    for (const QString& key : kKVTabKeys)
        EXPECT_TRUE(window.tabbedWidget()->tabWidget(key)->isEnabled()) << key.toStdString();
    EXPECT_TRUE(jobs->paneJobs()->learnMoreButton()->isEnabled());
}

// Calls a static function on plain rectangles, so areas that the test screens do not have can be
// tried. For 1920 x 1040 the window is 400 x 720 and centred: x = (1920 - 400) / 2 = 760 and y =
// (1040 - 720) / 2 = 160. On the screen at x = 1920 the offset is added: 1920 + (1280 - 400) / 2 =
// 2360.
TEST(KVMainWindowGeometry, FirstStartGeometryFromTheAvailableArea)
{
    struct Row {
        QRect available;
        QPoint position;
        QSize size;
        uint state;
    };
    // State 0 is normal and 2 is the value of Qt::WindowMaximized. An area exactly 400 wide
    // already opens maximised, with the whole area as its size. At 1280 x 720 the full height and
    // the usual 720 are the same, so y is 0 either way.
    const Row rows[] = {
        {QRect(0, 0, 1920, 1040), QPoint(760, 160), QSize(400, 720), 0},     // a common desktop
        {QRect(0, 0, 1280, 720), QPoint(440, 0), QSize(400, 720), 0},        // 1280 x 720 is on the edge
        // The point (1280, 720) itself is tested: a primary screen away from the origin does not
        // hold it, so the window takes the screen's full height.
        {QRect(1920, 0, 1280, 1024), QPoint(2360, 0), QSize(400, 1024), 0},
        {QRect(0, 0, 400, 700), QPoint(0, 0), QSize(400, 700), 2},           // too narrow: maximised
        {QRect(0, 0, 390, 600), QPoint(0, 0), QSize(390, 600), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(row.available.x()).arg(row.available.y())
                         .arg(row.available.width()).arg(row.available.height()).toStdString());
        QPoint position;
        QSize size;
        uint state = 99;
        KVMainWindow::firstStartGeometry(row.available, position, size, state);
        EXPECT_EQ(position, row.position);
        EXPECT_EQ(size, row.size);
        EXPECT_EQ(state, row.state);
    }
}

// The store is empty, so restoreWindowState takes the first-start path. The test screen reserves
// nothing for a panel, so the available height is 1080 and y = (1080 - 720) / 2 = 180, not the 160
// of the table above.
TEST_F(KVMainWindowTest, FirstStartCentresTheWindowAndStoresItsPlaceAtOnce)
{
    KVMainWindow window;
    window.restoreWindowState();
    EXPECT_EQ(window.geometry(), QRect(760, 180, 400, 720));
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowMaximized));
    // Read while the window is still open: restoreWindowState itself stores the place, without
    // waiting for the close.
    EXPECT_EQ(mSettings->mainWindowPositionV4(), QPoint(760, 180));
    EXPECT_EQ(mSettings->mainWindowSizeV4(), QSize(400, 720));
}

TEST_F(KVMainWindowTest, GeometryIsStoredOnCloseAndRestoredOnAnyScreen)
{
    // On the right-hand screen, then on the primary one.
    for (const QRect& placed : {QRect(2100, 120, 520, 610), QRect(300, 200, 420, 650)}) {
        SCOPED_TRACE(placed.x());
        {
            KVMainWindow window;
            window.restoreWindowState();
            window.show();
            window.setGeometry(placed);
            ASSERT_EQ(window.geometry(), placed);
            ASSERT_TRUE(window.close());
        }
        EXPECT_EQ(mSettings->mainWindowPositionV4(), placed.topLeft());
        EXPECT_EQ(mSettings->mainWindowSizeV4(), placed.size());
        EXPECT_EQ(mSettings->value(kKVSettingMainWindowStateV4).toUInt(), 0u);
        // Closing flushed the store: the file holds the values.
        QSettings onDisk(mSettings->mSettings->fileName(), QSettings::IniFormat);
        EXPECT_EQ(onDisk.value(QStringLiteral("MainWindowPositionV4")).toPoint(), placed.topLeft());

        KVMainWindow again;
        again.restoreWindowState();
        EXPECT_EQ(again.geometry(), placed);
        EXPECT_FALSE(again.windowState().testFlag(Qt::WindowMaximized));
    }
}

TEST_F(KVMainWindowTest, APositionOnNoScreenComesBackOntoOne)
{
    struct Row {
        QPoint stored;
        const char* what;
    };
    const Row rows[] = {
        {QPoint(5000, 3000), "right of and below every screen"},
        {QPoint(-900, 100), "left of the primary screen"},
        {QPoint(3300, 50), "just right of the right-hand screen"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mSettings->setMainWindowPositionV4(row.stored);
        mSettings->setMainWindowSizeV4(QSize(500, 600));
        mSettings->setValue(kKVSettingMainWindowStateV4, 0u);
        KVMainWindow window;
        window.restoreWindowState();
        // Whichever side the position was lost on, the window lands 16 right of and 48 below the
        // primary screen's corner. The stored 500 x 600 fits there and is kept.
        EXPECT_EQ(window.geometry(), QRect(16, 48, 500, 600));
        EXPECT_NE(QGuiApplication::primaryScreen()->virtualSiblingAt(window.geometry().topLeft()), nullptr);
    }
}

// A stored geometry is fitted to the screen it opens on before it is restored: a window the
// size of 100000 x 100000 pixels would be mapped at the window system's limit, black and
// gigabytes large. Left screen 1920 x 1080 at (0, 0) (primary), right one 1280 x 1024 at (1920, 0).
TEST_F(KVMainWindowTest, AStoredGeometryIsFittedToTheScreenItOpensOn)
{
    struct Row {
        const char* what;
        QPoint position;
        QSize size;
        uint state;
        QRect expected;   // the normal geometry
    };
    // The results follow from limiting the size to the screen, raising it to at least 400 x 400,
    // and moving the window until it fits. Bottom right row: 1800 + 800 passes 1920, so x = 1920 -
    // 800 = 1120; 900 + 600 passes 1080, so y = 480. No-screen row: the position becomes (16, 48),
    // width 5000 is cut to 1920, which forces x to 0, and height 300 grows to 400 with y still 48.
    const Row rows[] = {
        {"the INI's @Size(100000 100000)", QPoint(100, 100), QSize(100000, 100000), 0, QRect(0, 0, 1920, 1080)},
        {"as large, maximised", QPoint(100, 100), QSize(100000, 100000), 2, QRect(0, 0, 1920, 1080)},
        {"as large, on the right screen", QPoint(2000, 50), QSize(100000, 100000), 0, QRect(1920, 0, 1280, 1024)},
        {"too wide for the right screen", QPoint(2500, 100), QSize(3000, 500), 0, QRect(1920, 100, 1280, 500)},
        {"running over the bottom right", QPoint(1800, 900), QSize(800, 600), 0, QRect(1120, 480, 800, 600)},
        {"below the minimum", QPoint(200, 200), QSize(100, 50), 0, QRect(200, 200, 400, 400)},
        {"on no screen and too large", QPoint(100000, 100000), QSize(5000, 300), 0, QRect(0, 48, 1920, 400)},
        {"a sound one stays", QPoint(300, 200), QSize(420, 650), 0, QRect(300, 200, 420, 650)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mSettings->setMainWindowPositionV4(row.position);
        mSettings->setMainWindowSizeV4(row.size);
        mSettings->setValue(kKVSettingMainWindowStateV4, row.state);
        KVMainWindow window;
        window.restoreWindowState();
        EXPECT_EQ(row.state == 2 ? window.normalGeometry() : window.geometry(), row.expected);
        EXPECT_EQ(window.windowState().testFlag(Qt::WindowMaximized), row.state == 2);
    }
}

// A screen whose available area changes (a resolution change, a panel added) reaches the same
// fitting as a restored geometry.
TEST_F(KVMainWindowTest, AScreenThatChangesKeepsTheWindowOnIt)
{
    mSettings->setMainWindowPositionV4(QPoint(300, 200));
    mSettings->setMainWindowSizeV4(QSize(420, 650));
    mSettings->setValue(kKVSettingMainWindowStateV4, 0u);
    KVMainWindow window;
    window.restoreWindowState();
    window.show();
    // As if the screen had been larger when the window was placed.
    window.setGeometry(QRect(1700, 700, 2500, 900));
    QScreen* primary = QGuiApplication::primaryScreen();
    // The signal is emitted by hand with the area unchanged. Its receiver must refit the window:
    // width 2500 is cut to 1920, so x becomes 0, and 700 + 900 passes 1080, so y = 1080 - 900 =
    // 180.
    emit primary->availableGeometryChanged(primary->availableGeometry());
    EXPECT_EQ(window.geometry(), QRect(0, 180, 1920, 900));
}

TEST_F(KVMainWindowTest, ClosingMaximisedStoresOnlyTheState)
{
    mSettings->setMainWindowPositionV4(QPoint(100, 120));
    mSettings->setMainWindowSizeV4(QSize(450, 700));
    mSettings->setValue(kKVSettingMainWindowStateV4, 0u);
    {
        KVMainWindow window;
        window.restoreWindowState();
        window.showMaximized();
        ASSERT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
        window.close();
    }
    // Storing the maximised rectangle would lose the place to go back to, so position and size
    // keep their earlier values and only the state changes to 2.
    EXPECT_EQ(mSettings->mainWindowPositionV4(), QPoint(100, 120));
    EXPECT_EQ(mSettings->mainWindowSizeV4(), QSize(450, 700));
    EXPECT_EQ(mSettings->value(kKVSettingMainWindowStateV4).toUInt(), 2u);

    KVMainWindow again;
    again.restoreWindowState();
    EXPECT_TRUE(again.windowState().testFlag(Qt::WindowMaximized));
    // The state maximises the window again, and the untouched rectangle becomes its normal
    // geometry.
    EXPECT_EQ(again.normalGeometry(), QRect(100, 120, 450, 700));
}

TEST_F(KVMainWindowTest, TabsAndActivationSwitchLightroomsModuleOnlyWhenConnected)
{
    const auto host = KVLinkTest::makeHost();
    ASSERT_TRUE(host->start());
    KVPluginAPI link;
    gKVCtrlr.mPluginAPI = &link;
    mSettings->setValue(kKVSettingShowDebug, 1);
    KVMainWindow window;
    gKVCtrlr.mMainWindow = &window;
    ASSERT_EQ(window.initialize(), 0);
    HalvexTabbedWidget* tabs = window.tabbedWidget();
    const auto activate = [&window] {
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&window, &activation);
    };
    // A synchronous command after the steps under test: when its line arrives, every line the
    // steps sent has arrived before it.
    const auto sentSince = [&](int inFrom) {
        bool canUndo = false, canRedo = false;
        EXPECT_EQ(link.getUndoStatus(canUndo, canRedo), 0);
        const QList<QJsonObject> requests = host->receivedCommands();
        QStringList modules;
        for (int i = inFrom; i < requests.size(); ++i) {
            // The undo query itself is in the list too; filtering by command name drops it.
            if (requests[i].value("cmd").toString() == QStringLiteral("set_module"))
                modules.append(requests[i].value("module_name").toString());
        }
        return modules;
    };

    // Not connected yet: nothing is sent, nothing fails.
    tabs->selectTab(kKVTabCull);
    activate();
    // Leaves Cull unselected, so that choosing it in the first step is a real change of tab.
    tabs->selectTab(kKVTabDevelop);

    ASSERT_EQ(link.connectToPlugin(1234), 0);
    ASSERT_TRUE(link.isConnected());

    struct Step {
        const char* what;
        std::function<void()> action;
        QStringList modules;
    };
    // The steps share one window and each starts from the tab the previous one left, so their
    // order matters. Cull stands for the library module and Develop for develop, while Jobs and
    // Test send nothing. The flag holds back only the switch on window activation: Develop is
    // selected in that row and would otherwise send develop, whereas choosing a tab still sends
    // its module.
    const Step steps[] = {
        {"select Cull", [&] { tabs->selectTab(kKVTabCull); }, {"library"}},
        {"activate on Cull", activate, {"library"}},
        {"select Jobs", [&] { tabs->selectTab(kKVTabJobs); }, {}},
        {"activate on Jobs", activate, {}},
        {"select Test", [&] { tabs->selectTab(kKVTabTest); }, {}},
        {"select Develop", [&] { tabs->selectTab(kKVTabDevelop); }, {"develop"}},
        {"activate on Develop", activate, {"develop"}},
        {"the Develop view's own activation", [&] {
             auto* view = qobject_cast<KVView*>(tabs->tabWidget(kKVTabDevelop));
             EXPECT_EQ(view->activateModule(), 0);
         }, {"develop"}},
        {"the Cull view's activation is the base's", [&] {
             // This call returns 0 and sends nothing, so the library switch seen when Cull is
             // selected comes from the window and not from this view.
             auto* view = qobject_cast<KVView*>(tabs->tabWidget(kKVTabCull));
             EXPECT_EQ(view->activateModule(), 0);
         }, {}},
        {"activation with the flag set", [&] { window.mActivationFlag = true; activate(); }, {}},
        {"selecting Cull with the flag set", [&] { tabs->selectTab(kKVTabCull); }, {"library"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Taken before the action. The previous step ended with a synchronous command, so none of
        // its lines can still arrive and be counted here.
        const int from = int(host->receivedCommands().size());
        step.action();
        EXPECT_EQ(sentSince(from), step.modules);
    }
    // The first command after the announcement was the first switch: nothing went out before.
    EXPECT_EQ(KVLinkTest::commandNames(*host).value(0), QStringLiteral("set_module"));
    link.stopConnection();
}

TEST_F(KVMainWindowTest, FileAndEditMenusShowTheTextsThatStartUpFilled)
{
    // Set after SetUp filled the standard texts and before the window is built. The odd words
    // appear in the menus only if the menus take them from these variables and not from literals
    // of their own.
    HXMenuText::kEditMenu = QStringLiteral("&Alter");
    HXMenuText::kEditMenuCut = QStringLiteral("Sn&ip");
    HXKeySequence::kCut = QKeySequence(Qt::Key_F9);
    KVMainWindow window;
    gKVCtrlr.mMainWindow = &window;
    ASSERT_EQ(window.initialize(), 0);
    KVMenuView* menus = window.menuView();
    EXPECT_EQ(menus->menus().value(kKVMenuEdit)->title(), QStringLiteral("&Alter"));
    EXPECT_EQ(menus->action(kKVActionCut)->text(), QStringLiteral("Sn&ip"));
    EXPECT_EQ(menus->action(kKVActionCut)->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(menus->action(kKVActionExit)->text(), HXMenuText::kFileMenuExit);
    EXPECT_EQ(menus->action(kKVActionUndo)->shortcut(), HXKeySequence::kUndo);
    // The texts are static and outlive this test, so the standard ones are filled in again for the
    // tests that follow.
    HXMenuText::initializeStrings(&gKVHostConfig);
}
