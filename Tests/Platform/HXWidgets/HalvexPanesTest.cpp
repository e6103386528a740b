/*
 * Builds small stacks of panes and checks how they restore and store their state, fill their
 * menus, name themselves and lay out when collapsed. A stack takes a preference store, and its
 * first show is the turning point: before it, changes made by code are not written; during it,
 * stored values replace them; after it, changes are written. An in-memory store logs the writes,
 * so tests can also prove that none happened. Clicks are sent as mouse events straight to a pane's
 * header.
 */
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexPane.h"
#include "HXWidgets/HalvexPaneControlsWidget.h"
#include "HXWidgets/HalvexPanes.h"
#include "HXWidgets/HalvexSubPane.h"
#include "HXWidgets/IHalvexPanePreferences.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMap>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A pane store in memory that records every write.
class FakePanePreferences : public IHalvexPanePreferences {
public:
    // A pane without an entry counts as not hidden.
    bool isUserHidden(const QString& inPaneName) override { return hidden.value(inPaneName, false); }
    // The log line shows the flag as a digit: hiding KVPaneB gives "KVPaneB/UserHidden=1".
    void setUserHidden(const QString& inPaneName, bool inHidden) override
    {
        hidden[inPaneName] = inHidden;
        writes << QStringLiteral("%1/UserHidden=%2").arg(inPaneName).arg(inHidden);
    }
    void setExpanded(const QString& inPaneName, const QString& inSubPaneName, bool inExpanded) override
    {
        // Pane and sub-pane form one key, such as "KVPaneA/mSection". The pane's own body uses
        // "Body" as the second part.
        expanded[inPaneName + "/" + inSubPaneName] = inExpanded;
        writes << QStringLiteral("%1/%2/Expanded=%3").arg(inPaneName, inSubPaneName).arg(inExpanded);
    }
    // Returns false for an unknown key and leaves outExpanded alone, so the caller can tell "never
    // stored" from "stored as collapsed" and keep the state set by code.
    bool getExpanded(const QString& inPaneName, const QString& inSubPaneName, bool& outExpanded) override
    {
        const QString key = inPaneName + "/" + inSubPaneName;
        if (!expanded.contains(key))
            return false;
        outExpanded = expanded.value(key);
        return true;
    }

    // Tests fill the two maps directly to stand for earlier sessions; that bypasses the setters
    // and so leaves writes empty.
    QMap<QString, bool> hidden;
    QMap<QString, bool> expanded;
    QStringList writes;
};

// A stack as the tab views build it: preferences given first, then each body wrapped in a pane,
// added, named and expanded by code.
struct Stack {
    // Only Beta is selectable, so Alpha and Gamma show how panes behave that the user may not
    // hide.
    explicit Stack(FakePanePreferences* inPrefs)
    {
        panes.setPreferences(inPrefs);
        body = addBody("KVPaneA", "Alpha", false);
        auto* layout = new QVBoxLayout(body);
        section = new HalvexSubPane(body);
        // The object name is what the section's state is stored under, so renaming it would lose
        // the match with the seeded key.
        section->setObjectName("mSection");
        section->setHeaderTitle("Section");
        layout->addWidget(section);
        other = addBody("KVPaneB", "Beta", true);
        locked = addBody("KVPaneC", "Gamma", false);
    }
    // Names and expands the body only after its pane is in the stack, which already has its store.
    // These calls must therefore not count as changes by the user.
    HalvexPaneControlsWidget* addBody(const QString& inName, const QString& inHeader, bool inSelectable)
    {
        auto* b = new HalvexPaneControlsWidget;
        b->setObjectName(inName);
        auto* pane = new HalvexPane;
        pane->setBody(b);
        pane->setSelectable(inSelectable);
        pane->setMoveable(false);
        panes.addPane(pane);
        b->setHeaderName(inHeader);
        b->setExpanded(true);
        return b;
    }
    HalvexPanes panes;
    HalvexPaneControlsWidget* body;
    HalvexSubPane* section;
    HalvexPaneControlsWidget* other;
    HalvexPaneControlsWidget* locked;
};

// Sends a press and a release directly, without the window system, so it also works on a header
// that is not on screen. The release carries no pressed buttons, as Qt reports the state after the
// event.
void clickHeader(QWidget* inHeader)
{
    const QPointF pos(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, pos, inHeader->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, inHeader->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(inHeader, &press);
    QCoreApplication::sendEvent(inHeader, &release);
}

} // namespace

// Seeds the store against the code's defaults and expects the first show to apply it.
TEST(HalvexPanesTest, StoredStateReplacesTheCodeDefaultsWhenTheStackFirstShows)
{
    auto prefs = HXRef<FakePanePreferences>::make();
    prefs->expanded["KVPaneA/Body"] = false;
    prefs->expanded["KVPaneA/mSection"] = false;
    prefs->hidden["KVPaneB"] = true;
    prefs->hidden["KVPaneC"] = true;   // not selectable: the user cannot hide it, so it shows
    Stack stack(prefs.get());
    int collapsedSignals = 0;
    // Counts only changes to collapsed, so a stray signal for expanded would not hide a second
    // collapse.
    QObject::connect(stack.body, &HalvexPaneControlsWidget::expandedChanged, [&](bool inExpanded) {
        collapsedSignals += inExpanded ? 0 : 1;
    });
    EXPECT_TRUE(stack.body->isExpanded()) << "before the first show the code's state holds";

    // Nothing is restored until this call; the check above still sees the state set by code.
    stack.panes.show();

    EXPECT_TRUE(stack.panes.isStateRestored());
    EXPECT_FALSE(stack.body->isExpanded());
    EXPECT_EQ(collapsedSignals, 1) << "owners follow the restored state through expandedChanged";
    EXPECT_FALSE(stack.section->isExpanded());
    // Asks the pane, not the body, since hiding applies to the whole pane with its header.
    EXPECT_TRUE(stack.other->pane()->isHidden());
    EXPECT_FALSE(stack.locked->pane()->isHidden());
    EXPECT_TRUE(prefs->writes.isEmpty()) << "restoring writes nothing: " << prefs->writes.join(", ").toStdString();
}

// Makes changes on both sides of the first show and compares the complete write log.
TEST(HalvexPanesTest, ChangesAfterTheFirstShowAreStoredAndCodeDefaultsBeforeAreNot)
{
    auto prefs = HXRef<FakePanePreferences>::make();
    Stack stack(prefs.get());
    // Ends where it began, so the later check for an expanded body holds whether or not the early
    // changes were noticed.
    stack.body->setExpanded(false);
    stack.body->setExpanded(true);
    EXPECT_TRUE(prefs->writes.isEmpty());
    stack.panes.show();
    EXPECT_TRUE(stack.body->isExpanded()) << "nothing stored: the code's state stays";

    // Relies on the header being the pane's first direct child widget.
    QWidget* header = stack.body->pane()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).first();
    clickHeader(header);
    EXPECT_FALSE(stack.body->isExpanded());
    stack.section->setExpanded(false);
    stack.other->pane()->setUserHidden(true);
    stack.locked->pane()->setUserHidden(true);   // refused: not selectable

    // The exact list checks order and absence together: the refused hide of KVPaneC leaves no
    // entry.
    EXPECT_EQ(prefs->writes, (QStringList{"KVPaneA/Body/Expanded=0", "KVPaneA/mSection/Expanded=0", "KVPaneB/UserHidden=1"}));
    EXPECT_TRUE(stack.other->pane()->isHidden());
    EXPECT_FALSE(stack.locked->pane()->isHidden());
}

// Uses the stack menu without any store, so hiding and collapsing must work from memory alone.
TEST(HalvexPanesTest, StackMenuHidesSelectablePanesAndAStackWithoutStoreStoresNothing)
{
    Stack stack(nullptr);
    stack.panes.show();
    QMenu menu;
    stack.panes.populatePanesMenu(&menu, stack.body->pane());
    ASSERT_EQ(menu.actions().size(), 1) << "only the selectable pane is listed; the pane is not movable";
    EXPECT_EQ(menu.actions().first()->text(), "Beta");
    // A check mark means the pane is showing; triggering the entry turns it off and hides the
    // pane.
    EXPECT_TRUE(menu.actions().first()->isChecked());
    menu.actions().first()->trigger();
    EXPECT_TRUE(stack.other->pane()->isHidden());
    stack.body->setExpanded(false);   // no store: no crash, nothing to write to
    EXPECT_FALSE(stack.body->isExpanded());
}

// Follows the count from 1 for the test's own reference to 2 while a stack holds the store, and
// back again.
TEST(HalvexPanesTest, TheStackHoldsAReferenceToItsStore)
{
    auto prefs = HXRef<FakePanePreferences>::make();
    {
        HalvexPanes panes;
        panes.setPreferences(prefs.get());
        EXPECT_EQ(prefs->refCount(), 2);
        panes.setPreferences(nullptr);
        EXPECT_EQ(prefs->refCount(), 1);
        // Set once more so that the stack's destructor has a reference to give up.
        panes.setPreferences(prefs.get());
    }
    EXPECT_EQ(prefs->refCount(), 1);
}

// Sets the names from weakest to strongest, so each step must override the one before: header
// title, then the body's object name, then the pane's own.
TEST(HalvexPanesTest, PaneNameFallsBackFromPaneToBodyToHeader)
{
    HalvexPane pane;
    auto* body = new HalvexPaneControlsWidget;
    pane.setBody(body);
    body->setHeaderName("Faces");
    EXPECT_EQ(pane.paneName(), "Faces");
    body->setObjectName("KVPaneFaces");
    EXPECT_EQ(pane.paneName(), "KVPaneFaces");
    pane.setObjectName("FacesPane");
    EXPECT_EQ(pane.paneName(), "FacesPane");
}

TEST(HalvexPanesTest, OverflowMenuHasTheBaseEntriesBeforeTheBodysOwn)
{
    // The base call comes first, which is what puts the shared entries ahead of "Reset". Leaving
    // it out would drop them.
    struct Body : HalvexPaneControlsWidget {
        void populateOverflowMenu(QMenu* inMenu) override
        {
            HalvexPaneControlsWidget::populateOverflowMenu(inMenu);
            inMenu->addAction("Reset");
        }
    };
    HalvexPane pane;
    auto* body = new Body;
    auto* section = new HalvexSubPane(body);
    section->setHeaderTitle("Styles");
    pane.setBody(body);
    QMenu menu;
    pane.buildOverflowMenu(&menu);
    // Two base entries plus the body's own.
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions().at(2)->text(), "Reset");
    menu.actions().at(1)->trigger();   // Collapse All Sections
    EXPECT_FALSE(section->isExpanded());
}

// A collapsed pane is its header bar alone, with the title in it, where the pane paints the
// bar: in a stack whose last pane grows to the bottom (the Cull tab) and in one that keeps its
// height (the Develop tab), at the window's 400 x 720. A click on the bar expands it again.
TEST(HalvexPanesTest, CollapsedPaneIsItsHeaderBarAndAClickOnItExpandsIt)
{
    // Both layouts run through the same steps, as a pane that may grow could keep spare height
    // after collapsing.
    for (const bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "last pane to the bottom" : "the stack keeps its height");
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* panes = new HalvexPanes;
        panes->setSizeLastPaneToBottom(grow);
        layout->addWidget(panes);
        HalvexPane* panesOf[2] = {};
        for (int i = 0; i < 2; ++i) {
            auto* body = new HalvexPaneControlsWidget;
            auto* content = new QVBoxLayout(body);
            auto* filler = new QWidget(body);
            filler->setMinimumHeight(150);
            // The content wants all the height it can get, so any room left under a collapsed bar
            // would show.
            filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            content->addWidget(filler);
            auto* pane = new HalvexPane;
            pane->setBody(body);
            panes->addPane(pane);
            body->setHeaderName(i == 0 ? "Culling" : "Faces");
            panesOf[i] = pane;
        }
        window.resize(400, 720);
        window.show();
        // Lets the pending layout finish; sizes read before this would not be final.
        QApplication::processEvents();

        HalvexPane* faces = panesOf[1];
        QWidget* bar = faces->header();
        // Measured while expanded and used as the reference for both states, so the bar must not
        // change height.
        const int barHeight = bar->height();
        ASSERT_GT(barHeight, 0);
        auto* title = bar->findChild<HalvexLabel*>();
        ASSERT_NE(title, nullptr);
        // Run after the collapse and after the expansion. It captures by reference and reads the
        // geometry at the time of the call.
        auto expectBarOnTop = [&] {
            EXPECT_EQ(bar->geometry(), QRect(0, 0, faces->width(), barHeight));
            EXPECT_TRUE(bar->rect().contains(title->geometry())) << "the title sits in the bar";
            EXPECT_EQ(title->text(), "Faces");
        };

        clickHeader(bar);
        // The click changes the state at once, but the new heights arrive with the layout events
        // handled here.
        QApplication::processEvents();
        EXPECT_FALSE(faces->isExpanded());
        expectBarOnTop();
        EXPECT_EQ(faces->height(), barHeight) << "nothing under the bar";
        EXPECT_EQ(panesOf[0]->height(), panesOf[0]->sizeHint().height()) << "the pane above keeps its size";
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a pane at 0
        // that is 180 high, bottom() is 179, and the next pane starts at 180 plus the spacing.
        EXPECT_EQ(panesOf[0]->geometry().bottom() + 1 + panes->layout()->spacing(), faces->y());

        clickHeader(bar);
        QApplication::processEvents();
        EXPECT_TRUE(faces->isExpanded());
        expectBarOnTop();
        EXPECT_TRUE(faces->body()->isVisible());
        // The body starts directly under the bar, with no gap or overlap.
        EXPECT_EQ(faces->body()->y(), barHeight);
        // Checked only in the growing layout; in the other one the last pane need not reach the
        // bottom.
        if (grow) {
            EXPECT_EQ(faces->geometry().bottom(), panes->height() - 1) << "the last pane reaches the bottom again";
        }
    }
}
