#pragma once

#include <QPointer>
#include <QWidget>

class HalvexLabel;
class HalvexPaneControlsWidget;
class HalvexPanes;
class HalvexSubPane;
class HalvexToolButton;
class IHalvexPanePreferences;
class QCheckBox;
class QHBoxLayout;
class QMenu;
class QVBoxLayout;

// One pane of a HalvexPanes stack: a header (chevron, title, the body's header widget, an
// on/off switch and the overflow button) over its body. Clicking the header expands or
// collapses the body.
//
// State kept in the stack's preferences under paneName(): whether the user hid the pane
// (selectable panes only, since only those can be hidden from the stack's menu), the body's
// expanded state (sub-pane name "Body") and each named section's expanded state. What the
// code sets before the stack first shows is the default; the stored state replaces it then,
// and every later change is stored.
class HalvexPane : public QWidget {
    Q_OBJECT
public:
    // The sub-pane name under which the body's own expanded state is stored.
    static const char* const kBodyKey;

    explicit HalvexPane(QWidget* inParent = nullptr);
    ~HalvexPane() override;

    // The pane takes ownership of the body; a previous body is deleted.
    void setBody(HalvexPaneControlsWidget* inBody);
    HalvexPaneControlsWidget* body() const { return mBody; }

    // Selectable panes are listed in the stack's menu, where the user can hide them.
    void setSelectable(bool inSelectable) { mSelectable = inSelectable; }
    bool isSelectable() const { return mSelectable; }
    // Movable panes offer "Move Up" and "Move Down" in the stack's menu.
    void setMoveable(bool inMoveable) { mMoveable = inMoveable; }
    bool isMoveable() const { return mMoveable; }
    // Forwarded to the body.
    void setOverflowMenuVisible(bool inVisible);
    bool isOverflowMenuVisible() const;
    void setExpanded(bool inExpanded);
    bool isExpanded() const;

    // The key of the pane's preferences: the pane's object name, else the body's, else the
    // body's header name.
    QString paneName() const;

    // Hidden by the user (stored); a selectable pane only.
    void setUserHidden(bool inHidden);
    bool isUserHidden() const { return mUserHidden; }

    HalvexPanes* panes() const;
    // The pane that holds a widget (the widget itself or an ancestor); null when none.
    static HalvexPane* paneOf(QWidget* inWidget);

    // The header bar (chevron, title and the header's controls); a click on it expands or
    // collapses the body.
    QWidget* header() const { return mHeader; }

    // Fills inMenu the way the overflow button does (the body's populateOverflowMenu).
    void buildOverflowMenu(QMenu* inMenu);

    // Called by HalvexPanes: applies the stored state and starts storing changes.
    void restoreState(IHalvexPanePreferences* inPreferences);
    // Called by the sections of the body when their expanded state changes.
    void subPaneExpandedChanged(HalvexSubPane* inSubPane);

protected:
    bool eventFilter(QObject* inWatched, QEvent* inEvent) override;
    void paintEvent(QPaintEvent* inEvent) override;

private:
    void updateHeader();
    int bodyStretch() const;
    void onBodyExpandedChanged(bool inExpanded);
    void showOverflowMenu();
    IHalvexPanePreferences* storingPreferences() const;

    QWidget* mHeader;
    QHBoxLayout* mHeaderLayout;
    HalvexLabel* mTitle;
    QWidget* mHeaderExtra = nullptr;
    QCheckBox* mOnOff;
    HalvexToolButton* mOverflowButton;
    QVBoxLayout* mLayout;
    HalvexPaneControlsWidget* mBody = nullptr;
    bool mSelectable = true;
    bool mMoveable = true;
    bool mUserHidden = false;
    bool mRestored = false;
};
