/*
 * Keeps an ordered list of panes and derives the whole vertical layout from it. Code that changes
 * the order, the restored state or the growing rule edits its own data first and then calls
 * rebuildLayout, which empties the layout and fills it again. Stored pane state is applied in one
 * pass on the first show; from then on mStateRestored makes insertPane restore each newcomer by
 * itself. The menu actions act on the panes through guarded pointers.
 */
#include "HalvexPanes.h"

#include "HalvexPane.h"
#include "HalvexPaneControlsWidget.h"
#include "HalvexStyleTheme.h"
#include "IHalvexPanePreferences.h"

#include <QMenu>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>

HalvexPanes::HalvexPanes(QWidget* inParent) : QWidget(inParent), mLayout(new QVBoxLayout(this))
{
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(1);
    // The one-pixel spacing lets this background show as a thin line between panes.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, HalvexStyleTheme::instance()->color(kHalvexColorWindow));
    setPalette(p);
    rebuildLayout();
}

HalvexPanes::~HalvexPanes()
{
    // The panes die with the QWidget base, after this object's members.
    for (HalvexPane* pane : mPanes)
        disconnect(pane, nullptr, this, nullptr);
}

void HalvexPanes::setPreferences(IHalvexPanePreferences* inPreferences)
{
    mPreferences = HXRef<IHalvexPanePreferences>::retain(inPreferences);
    // Before the first show the store is only kept, and showEvent applies it later.
    if (mStateRestored || isVisible())
        restoreState();
}

void HalvexPanes::addPane(HalvexPane* inPane)
{
    insertPane(int(mPanes.size()), inPane);
}

void HalvexPanes::insertPane(int inIndex, HalvexPane* inPane)
{
    if (!inPane || mPanes.contains(inPane))
        return;
    inPane->setParent(this);
    // An index out of range is clamped: -1 inserts at the top, 99 appends.
    mPanes.insert(qBound(0, inIndex, int(mPanes.size())), inPane);
    // The dying pane serves only as a key here, and it must leave the list before rebuildLayout
    // calls methods on the entries.
    connect(inPane, &QObject::destroyed, this, [this, inPane] {
        mPanes.removeAll(inPane);
        rebuildLayout();
    });
    rebuildLayout();
    if (mStateRestored)
        inPane->restoreState(mPreferences.get());
    // Comes after the restore, so that a stored hidden flag decides whether the pane appears.
    inPane->setVisible(!inPane->isUserHidden());
}

void HalvexPanes::movePane(HalvexPane* inPane, int inDelta)
{
    const int from = int(mPanes.indexOf(inPane));
    if (from < 0)
        return;
    // With three panes, moving index 0 by 5 lands on 2, while moving index 2 by 1 stays at 2 and
    // changes nothing.
    const int to = qBound(0, from + inDelta, int(mPanes.size()) - 1);
    if (to == from)
        return;
    mPanes.move(from, to);
    rebuildLayout();
}

void HalvexPanes::setSizeLastPaneToBottom(bool inSize)
{
    mSizeLastPaneToBottom = inSize;
    rebuildLayout();
}

void HalvexPanes::restoreState()
{
    for (HalvexPane* pane : mPanes)
        pane->restoreState(mPreferences.get());
    mStateRestored = true;
    rebuildLayout();
}

void HalvexPanes::populatePanesMenu(QMenu* inMenu, HalvexPane* inPane)
{
    if (!inMenu)
        return;
    for (HalvexPane* pane : mPanes) {
        if (!pane->isSelectable() || !pane->body())
            continue;
        QAction* action = inMenu->addAction(pane->body()->headerName());
        action->setCheckable(true);
        // Set before toggled is connected, so that building the menu does not itself call
        // setUserHidden.
        action->setChecked(!pane->isUserHidden());
        QPointer<HalvexPane> guard(pane);
        connect(action, &QAction::toggled, this, [guard](bool inShown) {
            if (guard)
                guard->setUserHidden(!inShown);
        });
    }
    if (inPane && inPane->isMoveable() && mPanes.size() > 1) {
        if (!inMenu->isEmpty())
            inMenu->addSeparator();
        // The index is -1 for a pane outside this stack, which leaves both entries disabled.
        const int index = int(mPanes.indexOf(inPane));
        QPointer<HalvexPane> guard(inPane);
        QAction* up = inMenu->addAction(tr("Move Up"), this, [this, guard] { if (guard) movePane(guard, -1); });
        up->setEnabled(index > 0);
        QAction* down = inMenu->addAction(tr("Move Down"), this, [this, guard] { if (guard) movePane(guard, 1); });
        down->setEnabled(index >= 0 && index < mPanes.size() - 1);
    }
}

void HalvexPanes::paneVisibilityChanged()
{
    rebuildLayout();
}

void HalvexPanes::showEvent(QShowEvent* inEvent)
{
    if (!mStateRestored)
        restoreState();
    QWidget::showEvent(inEvent);
}

void HalvexPanes::rebuildLayout()
{
    // takeAt hands over the item, so it must be deleted here; this also frees the old spacer that
    // mTrailing pointed to.
    while (mLayout->count() > 0)
        delete mLayout->takeAt(0);  // items only; the panes stay children of the stack
    mTrailing = nullptr;
    HalvexPane* grower = nullptr;
    if (mSizeLastPaneToBottom) {
        for (auto it = mPanes.crbegin(); it != mPanes.crend(); ++it) {
            if (!(*it)->isUserHidden()) {
                // The search stops at the lowest pane not hidden, even a collapsed one. With A
                // expanded, B collapsed and C hidden, it ends at B with no grower, and A does not
                // stretch.
                grower = (*it)->isExpanded() ? *it : nullptr;
                break;
            }
        }
    }
    for (HalvexPane* pane : mPanes) {
        // Only the grower takes the room left under the panes; the others keep to their size
        // (a pane whose body holds an expanding view would otherwise share the room with the
        // spacer below, spreading its controls apart).
        QSizePolicy policy = pane->sizePolicy();
        policy.setVerticalPolicy(pane == grower ? QSizePolicy::Preferred : QSizePolicy::Maximum);
        pane->setSizePolicy(policy);
        mLayout->addWidget(pane, pane == grower ? 1 : 0);
    }
    // Without a grower, the spacer takes the spare height and keeps the panes packed at the top.
    if (!grower) {
        mTrailing = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
        mLayout->addItem(mTrailing);
    }
}
