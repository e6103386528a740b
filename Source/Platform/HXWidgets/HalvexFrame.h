#pragma once

#include <QFrame>

// Which corners of a HalvexFrame are rounded (bits; 15 rounds all four).
enum HalvexCornerShape : int {
    kHalvexCornerTopLeft = 1,
    kHalvexCornerTopRight = 2,
    kHalvexCornerBottomLeft = 4,
    kHalvexCornerBottomRight = 8,
    kHalvexCornerAll = 15,
};

// A QFrame whose panel shapes (StyledPanel, Panel, Box) draw as a rounded group: a sunken
// shadow gives the recessed field colour, raised the control colour, plain only the outline.
// Used to hold a row of tool buttons as one control.
class HalvexFrame : public QFrame {
    Q_OBJECT
public:
    explicit HalvexFrame(QWidget* inParent = nullptr);

    void setCornerShape(int inCorners);
    int cornerShape() const { return mCorners; }

protected:
    void paintEvent(QPaintEvent* inEvent) override;

private:
    int mCorners = 0;
};
