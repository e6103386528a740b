#pragma once

#include "Common/App/KVView.h"

class HalvexPanes;
class KVPaneCulling;
class KVPaneFaces;
class QVBoxLayout;

// The Cull tab: the "Culling" and "Faces" panes in a stack, bound to the cull controller,
// which it tells when the tab shows, since faces are looked for only then. GUI thread only.
class KVViewCull : public KVView {
    Q_OBJECT
public:
    KVViewCull();
    ~KVViewCull() override;

    // Wires the panes to the cull controller; the Culling pane's status.
    int initialize() override;

    HalvexPanes* panes() const { return mPanes; }
    KVPaneCulling* paneCulling() const { return mPaneCulling; }
    KVPaneFaces* paneFaces() const { return mPaneFaces; }

protected:
    void showEvent(QShowEvent* inEvent) override;
    void hideEvent(QHideEvent* inEvent) override;

private:
    QVBoxLayout* mLayout;
    HalvexPanes* mPanes;            // owned through the layout
    KVPaneCulling* mPaneCulling;    // owned through its pane
    KVPaneFaces* mPaneFaces;
};
