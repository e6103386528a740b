/*
 * Tests a tab widget whose tabs are addressed by string keys and whose order, selection history
 * and hidden tabs are kept through a preferences interface. A fixture builds three tabs and
 * records the tabSelected signals, while an in-memory store stands in for real preferences. Some
 * tests act on the widget and look into the store; another fills the store first and checks what
 * setPreferences() restores from it.
 */
#include "HXWidgets/HalvexTabbedWidget.h"
#include "HXWidgets/IHalvexTabbedWidgetPreferences.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QMap>
#include <QMenu>
#include <QTabBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps each list under "<name>/<kind>". The map is open to the tests so that they can fill it
// beforehand and inspect it afterwards.
class FakeTabPreferences : public IHalvexTabbedWidgetPreferences {
public:
    void setSortOrder(const QString& inName, const QStringList& inOrder) override { store[inName + "/SortOrder"] = inOrder; }
    bool getSortOrder(const QString& inName, QStringList& outOrder) override { return get(inName + "/SortOrder", outOrder); }
    void setSelectionOrder(const QString& inName, const QStringList& inOrder) override { store[inName + "/SelectionOrder"] = inOrder; }
    bool getSelectionOrder(const QString& inName, QStringList& outOrder) override { return get(inName + "/SelectionOrder", outOrder); }
    void setUserHiddenTabs(const QString& inName, const QStringList& inTabs) override { store[inName + "/UserHidden"] = inTabs; }
    bool getUserHiddenTabs(const QString& inName, QStringList& outTabs) override { return get(inName + "/UserHidden", outTabs); }

    bool get(const QString& inKey, QStringList& outList)
    {
        // A missing key returns false and leaves outList untouched, which keeps "nothing stored"
        // apart from a stored empty list.
        if (!store.contains(inKey))
            return false;
        outList = store.value(inKey);
        return true;
    }
    QMap<QString, QStringList> store;
};

class HalvexTabbedWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tabs = std::make_unique<HalvexTabbedWidget>();
        // The object name becomes the prefix of the preference keys, so it is set before a test
        // hands over preferences.
        tabs->setObjectName("mTabbedWidget");
        // The last argument says whether the user may hide the tab; here that holds for "jobs"
        // alone.
        for (const char* key : {"jobs", "cull", "develop"})
            ASSERT_EQ(tabs->addTab(key, QString(key).toUpper(), new QWidget, QString(key) == "jobs"), kHXStatusOK);
        // Connected after the tabs are added, so the automatic selection of "jobs" is not in the
        // list.
        QObject::connect(tabs.get(), &HalvexTabbedWidget::tabSelected, [this](const QString& inKey) { selected << inKey; });
    }
    std::unique_ptr<HalvexTabbedWidget> tabs;
    QStringList selected;
};

} // namespace

TEST_F(HalvexTabbedWidgetTest, TabsAreFoundAndSelectedByKey)
{
    EXPECT_EQ(tabs->tabKeys(), (QStringList{"jobs", "cull", "develop"}));
    EXPECT_TRUE(tabs->isTabSelected("jobs")) << "the first tab added is selected";
    EXPECT_NE(tabs->tabWidget("cull"), nullptr);
    EXPECT_EQ(tabs->tabWidget("test"), nullptr) << "a key without a tab";

    EXPECT_TRUE(tabs->selectTab("develop"));
    // Selecting the current tab again succeeds but sends no signal.
    EXPECT_TRUE(tabs->selectTab("develop"));
    EXPECT_FALSE(tabs->selectTab("test"));
    EXPECT_TRUE(tabs->isTabSelected("develop"));
    EXPECT_FALSE(tabs->isTabSelected("cull"));
    EXPECT_FALSE(tabs->isTabSelected(""));
    EXPECT_EQ(selected, QStringList{"develop"}) << "one signal per change";
    tabs->tabBar()->setCurrentIndex(1);   // the user clicks "cull"
    EXPECT_EQ(selected, (QStringList{"develop", "cull"}));
}

TEST_F(HalvexTabbedWidgetTest, RefusesEmptyAndRepeatedKeys)
{
    HXLogCapture log;
    QWidget* page = new QWidget;
    EXPECT_EQ(tabs->addTab("cull", "Again", page), kHXStatusBadInput);
    EXPECT_EQ(tabs->addTab("", "Empty", page), kHXStatusBadInput);
    EXPECT_EQ(tabs->addTab("x", "Null", nullptr), kHXStatusBadInput);
    EXPECT_EQ(log.countStatus(kHXStatusBadInput), 3);
    EXPECT_EQ(tabs->tabKeys().size(), 3);
    // A refused page is not taken over by the widget, so the test still has to delete it.
    delete page;
}

TEST_F(HalvexTabbedWidgetTest, StoresSelectionOrderMovesAndHiddenTabs)
{
    FakeTabPreferences prefs;
    tabs->setPreferences(&prefs);
    tabs->selectTab("cull");
    tabs->selectTab("develop");
    // The most recent selection comes first. "jobs" is last although no test line selected it, as
    // it was current from the start.
    EXPECT_EQ(prefs.store.value("mTabbedWidget/SelectionOrder"), (QStringList{"develop", "cull", "jobs"}));

    tabs->tabBar()->moveTab(2, 0);   // the user drags "develop" to the front
    EXPECT_EQ(prefs.store.value("mTabbedWidget/SortOrder"), (QStringList{"develop", "jobs", "cull"}));

    tabs->setTabUserHidden("cull", true);   // not hideable: refused
    EXPECT_FALSE(tabs->isTabUserHidden("cull"));
    QMenu menu;
    tabs->populateTabsMenu(&menu);
    // Tabs that cannot be hidden get no menu entry, which leaves "jobs" as the only action.
    ASSERT_EQ(menu.actions().size(), 1);
    menu.actions().first()->trigger();   // hides "jobs"
    EXPECT_TRUE(tabs->isTabUserHidden("jobs"));
    EXPECT_EQ(prefs.store.value("mTabbedWidget/UserHidden"), QStringList{"jobs"});
    EXPECT_FALSE(tabs->selectTab("jobs")) << "a hidden tab cannot be selected";
}

TEST_F(HalvexTabbedWidgetTest, RestoresOrderHiddenTabsAndTheLastShownSelection)
{
    FakeTabPreferences prefs;
    // "gone" has no tab and is skipped. "jobs" has a tab but no stored place, so it goes to the
    // end: develop, cull, jobs.
    prefs.store["mTabbedWidget/SortOrder"] = QStringList{"develop", "gone", "cull"};
    prefs.store["mTabbedWidget/UserHidden"] = QStringList{"jobs", "cull"};   // "cull" is not hideable
    // Walked from the front: "jobs" is hidden, "gone" does not exist, and "cull" is shown because
    // its stored hidden state is ignored, so "cull" is chosen.
    prefs.store["mTabbedWidget/SelectionOrder"] = QStringList{"jobs", "gone", "cull", "develop"};

    // Restoring happens inside this call, so the tabs must already have been added.
    tabs->setPreferences(&prefs);

    EXPECT_EQ(tabs->tabKeys(), (QStringList{"develop", "cull", "jobs"}));
    EXPECT_TRUE(tabs->isTabUserHidden("jobs"));
    EXPECT_FALSE(tabs->isTabUserHidden("cull"));
    EXPECT_TRUE(tabs->isTabSelected("cull")) << "the most recent selection that is shown";
    // Reordering and hiding happen during the restore too, but only the final choice may be
    // signalled.
    EXPECT_EQ(selected, QStringList{"cull"});
}

TEST_F(HalvexTabbedWidgetTest, HidingTheSelectedTabSelectsAnotherAndTheLastTabStays)
{
    // A widget of its own, since both tabs must be hideable here and the fixture has only one such
    // tab.
    HalvexTabbedWidget two;
    two.addTab("a", "A", new QWidget, true);
    two.addTab("b", "B", new QWidget, true);
    two.selectTab("b");
    two.setTabUserHidden("b", true);
    EXPECT_TRUE(two.isTabSelected("a"));
    two.setTabUserHidden("a", true);
    EXPECT_FALSE(two.isTabUserHidden("a")) << "the widget never loses its last page";
}
