#pragma once

#include <QLabel>

// The kit's label styles. Values are part of the kit's interface (forms pass the number).
enum HalvexLabelStyle : int {
    kHalvexLabelStyleNormal = 0,       // main font, text colour
    kHalvexLabelStyleSecondary = 1,    // small font, secondary colour: hints and captions
    kHalvexLabelStyleBold = 2,         // main font semibold
    kHalvexLabelStylePlaceholder = 3,  // large light font, secondary colour: empty-state messages
    kHalvexLabelStyleHeader = 4,       // small caps bold, secondary colour: section titles
    kHalvexLabelStyleTitle = 5,        // large semibold
    kHalvexLabelStyleValue = 6,        // small font, text colour: numbers beside controls
    kHalvexLabelStyleWarning = 7,      // main font, warning colour
};

// A QLabel in the kit's type scale that can elide its text (for paths) and reports double
// clicks (slider captions reset their slider on it).
class HalvexLabel : public QLabel {
    Q_OBJECT
public:
    explicit HalvexLabel(QWidget* inParent = nullptr);
    explicit HalvexLabel(const QString& inText, QWidget* inParent = nullptr);

    void setLabelStyle(int inStyle);
    int labelStyle() const { return mLabelStyle; }

    // Qt::ElideNone (the default) shows the whole text; any other mode elides it to the width
    // the layout gives the label, which may then shrink below the text's width.
    void setElideMode(Qt::TextElideMode inMode);
    Qt::TextElideMode elideMode() const { return mElideMode; }

    QSize minimumSizeHint() const override;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* inEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* inEvent) override;

private:
    int mLabelStyle = kHalvexLabelStyleNormal;
    Qt::TextElideMode mElideMode = Qt::ElideNone;
};
