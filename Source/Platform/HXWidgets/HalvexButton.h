#pragma once

#include <QPushButton>

// The kit's button styles. Values are part of the kit's interface (forms pass the number);
// HalvexPopupMenuButton takes the same values as its background style.
enum HalvexButtonStyle : int {
    kHalvexButtonStyleDefault = 0,      // raised grey
    kHalvexButtonStyleFlat = 1,         // no fill until hovered
    kHalvexButtonStylePrimary = 2,      // accent fill: the one main action of a view
    kHalvexButtonStyleDestructive = 3,  // error colour
    kHalvexButtonStyleSegment = 4,      // compact, for rows of toggles
    kHalvexButtonStyleField = 5,        // recessed like a field, accent border on hover: selectors, secondary actions
};

// A QPushButton with the kit's styles and an optional background role: a colour of the kit's
// palette (HalvexColorRole) shown as a key under the text and as the fill while checked.
class HalvexButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(int halvexButtonStyle READ buttonStyle WRITE setButtonStyle)
    Q_PROPERTY(int halvexButtonRole READ backgroundButtonRole WRITE setBackgroundButtonRole)
public:
    explicit HalvexButton(QWidget* inParent = nullptr);
    explicit HalvexButton(const QString& inText, QWidget* inParent = nullptr);

    void setButtonStyle(int inStyle);
    int buttonStyle() const { return mButtonStyle; }
    // -1 (the default) for none.
    void setBackgroundButtonRole(int inRole);
    int backgroundButtonRole() const { return mBackgroundRole; }

private:
    int mButtonStyle = kHalvexButtonStyleDefault;
    int mBackgroundRole = -1;
};
