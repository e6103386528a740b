#pragma once

#include "Common/App/KVView.h"

class HalvexPanes;
class KVPaneLooks;

// The Develop tab: the auto-develop and looks panes.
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
    KVPaneLooks* looksPane() const { return mPaneLooks; }

private:
    HalvexPanes* mPanes;       // owned through the layout
    KVPaneLooks* mPaneLooks;   // owned by its pane
};
