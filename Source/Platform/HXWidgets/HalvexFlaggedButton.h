#pragma once

#include "HalvexToolButton.h"

// A three-state pick flag: 0 unflagged, 1 rejected, 2 flagged. Each click advances the state
// (0 -> 1 -> 2 -> 0) and emits checkStateChanged with the new one. Owners that set the state
// write mCheckState and call updateIcon; that emits nothing.
class HalvexFlaggedButton : public HalvexToolButton {
    Q_OBJECT
public:
    enum State : int { kUnflagged = 0, kRejected = 1, kFlagged = 2 };

    explicit HalvexFlaggedButton(QWidget* inParent = nullptr);
    ~HalvexFlaggedButton() override;

    // Shows the current state's icon and tool tip. The icons are the program's resources
    // ":/Kavora/flag-unflagged.png", "flag-reject.png" and "flag-flagged.png" (a program
    // without them shows the tool tip alone).
    void updateIcon();

    // The current state (State); see the class comment for who writes it.
    int mCheckState = kUnflagged;

signals:
    void checkStateChanged(int inState);

public slots:
    void onClicked();
};
