/*
 * Turns a style number into a font and a palette, and shortens the text when an elide mode is set.
 * setLabelStyle resolves font and colours at the time of the call, so a later change of text size
 * shows only after the style is set again. With eliding on, minimumSizeHint lets the layout
 * squeeze the label and paintEvent fits the text to the width it got.
 */
#include "HalvexLabel.h"

#include "HalvexFont.h"
#include "HalvexStyleTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

HalvexLabel::HalvexLabel(QWidget* inParent) : QLabel(inParent)
{
    setLabelStyle(kHalvexLabelStyleNormal);
}

HalvexLabel::HalvexLabel(const QString& inText, QWidget* inParent) : HalvexLabel(inParent)
{
    setText(inText);
}

void HalvexLabel::setLabelStyle(int inStyle)
{
    mLabelStyle = inStyle;
    const HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    int colorRole = kHalvexColorText;
    HalvexFontStyle fontStyle = kHalvexFontMain;
    switch (inStyle) {
    case kHalvexLabelStyleSecondary: fontStyle = kHalvexFontSmall; colorRole = kHalvexColorTextSecondary; break;
    case kHalvexLabelStyleBold: fontStyle = kHalvexFontBold; break;
    case kHalvexLabelStylePlaceholder: fontStyle = kHalvexFontExtraLarge; colorRole = kHalvexColorTextSecondary; break;
    case kHalvexLabelStyleHeader: fontStyle = kHalvexFontHeader; colorRole = kHalvexColorTextSecondary; break;
    case kHalvexLabelStyleTitle: fontStyle = kHalvexFontLarge; break;
    case kHalvexLabelStyleValue: fontStyle = kHalvexFontSmall; break;
    case kHalvexLabelStyleWarning: colorRole = kHalvexColorWarning; break;
    // An unknown number looks like the normal style, though labelStyle() still returns it as
    // given.
    default: break;
    }
    QFont f = HalvexFont::font(fontStyle);
    // The large font has no weight of its own in the type scale, so the title adds it here.
    if (inStyle == kHalvexLabelStyleTitle)
        f.setWeight(QFont::DemiBold);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::WindowText, theme->color(colorRole));
    p.setColor(QPalette::Inactive, QPalette::WindowText, theme->color(colorRole));
    p.setColor(QPalette::Disabled, QPalette::WindowText, theme->color(kHalvexColorTextDisabled));
    setPalette(p);
}

void HalvexLabel::setElideMode(Qt::TextElideMode inMode)
{
    mElideMode = inMode;
    // minimumSizeHint depends on the mode, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize HalvexLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    // The label may shrink to the width of four ellipses; a text narrower than that keeps its own
    // smaller hint.
    if (mElideMode != Qt::ElideNone)
        size.setWidth(qMin(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 4));
    return size;
}

void HalvexLabel::paintEvent(QPaintEvent* inEvent)
{
    // elidedText works on a single plain line, so rich and wrapped text is left whole to the base
    // class.
    if (mElideMode == Qt::ElideNone || textFormat() == Qt::RichText || wordWrap()) {
        QLabel::paintEvent(inEvent);
        return;
    }
    QPainter painter(this);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), mElideMode, r.width());
    style()->drawItemText(&painter, r, QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
                          shown, foregroundRole());
}

void HalvexLabel::mouseDoubleClickEvent(QMouseEvent* inEvent)
{
    QLabel::mouseDoubleClickEvent(inEvent);
    if (inEvent->button() == Qt::LeftButton)
        emit doubleClicked();
}

