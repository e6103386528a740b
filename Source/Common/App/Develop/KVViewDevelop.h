#pragma once

#include "Common/App/KVView.h"

class HalvexPaneControlsWidget;
class HalvexPanes;
class HalvexScrollArea;
class KVPaneLAI;
class KVPaneLooks;
class QHideEvent;

// The Develop tab: a scrolling stack of the "Auto Develop AI" pane and the "Looks" pane. Hiding
// the tab drops the auto-develop controller's target photo; the host's next target report in
// its develop module brings it back.
class KVViewDevelop : public KVView {
    Q_OBJECT
public:
    KVViewDevelop();
    ~KVViewDevelop() override;

    // Initialises the panes in order; the first non-zero status.
    int initialize() override;
    // Asks Lightroom to show its develop module while the link is connected.
    int activateModule() override;

    HalvexPanes* panes() const { return mPanes; }
    HalvexScrollArea* scrollArea() const { return mScrollArea; }
    KVPaneLAI* autoDevelopPane() const { return mPaneLAI; }
    KVPaneLooks* looksPane() const { return mPaneLooks; }

protected:
    void hideEvent(QHideEvent* inEvent) override;

private:
    // A fixed pane of the stack (neither selectable nor movable, overflow menu shown),
    // expanded, under inHeaderName.
    void addPane(HalvexPaneControlsWidget* inBody, const QString& inHeaderName);

    HalvexScrollArea* mScrollArea;   // owned through the layout
    HalvexPanes* mPanes;             // owned by the scroll area
    KVPaneLAI* mPaneLAI;             // owned by its pane
    KVPaneLooks* mPaneLooks;         // owned by its pane
};
