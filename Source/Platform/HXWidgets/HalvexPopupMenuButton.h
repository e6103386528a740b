#pragma once

#include "HalvexToolButton.h"

// A selector that opens its menu: the text of the current choice, a chevron at the right.
// Background styles are HalvexButtonStyle values (5, the field look, is the usual one).
class HalvexPopupMenuButton : public HalvexToolButton {
    Q_OBJECT
    Q_PROPERTY(bool halvexPopup READ isPopup)
public:
    explicit HalvexPopupMenuButton(QWidget* inParent = nullptr);

    void setBackgroundStyle(int inStyle) { setButtonStyle(inStyle); }
    int backgroundStyle() const { return buttonStyle(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // When set (the default), a triggered action of the menu becomes the button's text.
    // Owners that name the choice themselves clear it.
    bool mSyncTextWithTriggeredAction = true;

protected:
    void paintEvent(QPaintEvent* inEvent) override;

private:
    bool isPopup() const { return true; }
    void onTriggered(QAction* inAction);
};
