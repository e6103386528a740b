#pragma once

#include <QWidget>

class HalvexPane;
class QMenu;

// Base of a side pane's body: the content that a HalvexPane shows under its header. The body
// holds the pane's state (header name, expanded, which header controls show); the pane that
// wraps it draws the header and keeps the state in the stack's preferences.
class HalvexPaneControlsWidget : public QWidget {
    Q_OBJECT
public:
    explicit HalvexPaneControlsWidget(QWidget* inParent = nullptr);
    ~HalvexPaneControlsWidget() override;

    void setHeaderName(const QString& inName);
    QString headerName() const { return mHeaderName; }

    // Expanded shows the body under the header; collapsed shows the header alone. New bodies
    // are expanded.
    void setExpanded(bool inExpanded);
    bool isExpanded() const { return mExpanded; }

    // The header's "more" button that opens the overflow menu; hidden by default.
    void setOverflowMenuVisible(bool inVisible);
    bool isOverflowMenuVisible() const { return mOverflowMenuVisible; }
    // The header's on/off switch; hidden by default, on by default.
    void setOnOffVisible(bool inVisible);
    bool isOnOffVisible() const { return mOnOffVisible; }
    void setOn(bool inOn);
    bool isOn() const { return mOn; }

    // The pane this body is set into; null before.
    HalvexPane* pane() const;

    // Fills the overflow menu each time it opens. The base adds "Expand All Sections" and
    // "Collapse All Sections" when the body has sections (HalvexSubPane with a title);
    // overrides call it first, then add their own entries.
    virtual void populateOverflowMenu(QMenu* inMenu);
    // A widget for the header's right side (beside the overflow button), made once when the
    // body is set into its pane; the pane owns it. None by default.
    virtual QWidget* createHeader();

signals:
    void expandedChanged(bool inExpanded);
    void headerNameChanged(const QString& inName);
    void onOffChanged(bool inOn);
    // The overflow button or the on/off switch was shown or hidden.
    void headerDecorationChanged();

private:
    QString mHeaderName;
    bool mExpanded = true;
    bool mOverflowMenuVisible = false;
    bool mOnOffVisible = false;
    bool mOn = true;
};
