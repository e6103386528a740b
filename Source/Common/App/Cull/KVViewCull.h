#pragma once

#include "Common/App/KVView.h"

class HalvexPanes;

// The Cull tab: the stack of Cull panes over the cull controller.
class KVViewCull : public KVView {
    Q_OBJECT
public:
    KVViewCull();
    ~KVViewCull() override;

    // Wires the panes to the cull controller; the panes' status.
    int initialize() override;

    HalvexPanes* panes() const { return mPanes; }

private:
    HalvexPanes* mPanes;   // owned through the layout; the Cull panes join it
};
