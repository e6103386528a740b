#pragma once

#include "HXCore/CBaseCore.h"

#include <QList>
#include <QWidget>

class HalvexPane;
class IHalvexPanePreferences;
class QMenu;
class QSpacerItem;
class QVBoxLayout;

// A vertical stack of panes (the side column of a tab). With a preferences store it keeps each
// pane's hidden and expanded state between runs: the stored state is applied when the stack is
// first shown (or when the store is given to a stack already on screen), and every later change
// is written at once. Right-clicking a pane header opens the stack's menu: the selectable panes
// with a check mark each (untick to hide), and Move Up / Move Down for a movable pane.
class HalvexPanes : public QWidget {
    Q_OBJECT
public:
    explicit HalvexPanes(QWidget* inParent = nullptr);
    ~HalvexPanes() override;

    // Takes a reference to the store for as long as the stack uses it; null detaches.
    void setPreferences(IHalvexPanePreferences* inPreferences);
    IHalvexPanePreferences* preferences() const { return mPreferences.get(); }

    // The stack takes ownership of the pane.
    void addPane(HalvexPane* inPane);
    void insertPane(int inIndex, HalvexPane* inPane);
    QList<HalvexPane*> panes() const { return mPanes; }
    // Moves a pane up (negative) or down (positive) among the others.
    void movePane(HalvexPane* inPane, int inDelta);

    // The last visible, expanded pane grows to the bottom of the stack instead of leaving
    // empty space under it.
    void setSizeLastPaneToBottom(bool inSize);
    bool sizeLastPaneToBottom() const { return mSizeLastPaneToBottom; }

    // Applies the stored state to every pane now (normally done on first show).
    void restoreState();
    bool isStateRestored() const { return mStateRestored; }

    // The stack's menu for a right click on inPane's header.
    void populatePanesMenu(QMenu* inMenu, HalvexPane* inPane);

    // Called by the panes when one was hidden, shown, expanded or collapsed.
    void paneVisibilityChanged();

protected:
    void showEvent(QShowEvent* inEvent) override;

private:
    void rebuildLayout();

    HXRef<IHalvexPanePreferences> mPreferences;
    QList<HalvexPane*> mPanes;
    QVBoxLayout* mLayout;
    QSpacerItem* mTrailing = nullptr;
    bool mSizeLastPaneToBottom = false;
    bool mStateRestored = false;
};
