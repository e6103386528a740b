#pragma once

#include <QWidget>

class HalvexCheckBox;
class HalvexLabel;
class QHBoxLayout;
class QVBoxLayout;

// A collapsible section inside a pane body: a slim header (chevron, title, optional on/off
// switch and a right-hand widget) over a controls widget. Without a title the header is not
// shown and the controls always are. A section with an object name keeps its expanded state
// in the pane stack's preferences, under its pane's name.
class HalvexSubPane : public QWidget {
    Q_OBJECT
public:
    explicit HalvexSubPane(QWidget* inParent = nullptr);
    ~HalvexSubPane() override;

    void setHeaderTitle(const QString& inTitle);
    QString headerTitle() const { return mTitle; }

    // The section's content; the section takes ownership. A previous controls widget is
    // deleted.
    void setControls(QWidget* inControls);
    QWidget* controls() const { return mControls; }

    // Indents the controls by 14 pixels per level (0: aligned with the header's title).
    void setBodyIndentationLevel(int inLevel);
    int bodyIndentationLevel() const { return mIndentation; }
    // The first section draws no separator above it; the last one takes the body's spare
    // height.
    void setFirstPane(bool inFirst);
    bool isFirstPane() const { return mFirst; }
    void setLastPane(bool inLast);
    bool isLastPane() const { return mLast; }

    void setExpanded(bool inExpanded);
    bool isExpanded() const { return mExpanded; }

    // A widget at the right end of the header (a toggle button, say); owned by the section.
    void setHeaderWidget(QWidget* inWidget);
    QWidget* headerWidget() const { return mHeaderWidget; }

    // The header's on/off switch: hidden by default; a disabled switch shows but does not
    // change.
    void setOnOffVisible(bool inVisible);
    void setOnOffEnabled(bool inEnabled);
    bool isOnOffEnabled() const;
    void setOn(bool inOn);
    bool isOn() const;

signals:
    void expandedChanged(bool inExpanded);
    void onOffChanged(bool inOn);

protected:
    void paintEvent(QPaintEvent* inEvent) override;
    bool eventFilter(QObject* inWatched, QEvent* inEvent) override;

private:
    void updateMargins();
    void updateVisibility();

    QString mTitle;
    QWidget* mHeader;
    QHBoxLayout* mHeaderLayout;
    HalvexLabel* mTitleLabel;
    HalvexCheckBox* mOnOff;
    QWidget* mHeaderWidget = nullptr;
    QWidget* mControls = nullptr;
    QWidget* mControlsHost;
    QVBoxLayout* mControlsLayout;
    int mIndentation = 0;
    bool mFirst = false;
    bool mLast = false;
    bool mExpanded = true;
};
