/*
 * Wraps the Fusion style and replaces a few parts of it: the palette, arrows, check box marks,
 * some sizes and hints. Colours are read from the HalvexStyleTheme singleton at the time of each
 * call, so the style keeps no colours of its own. What the switches don't handle falls through to
 * QProxyStyle and from there to Fusion.
 */
#include "HalvexStyle.h"

#include "HalvexStyleTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

// The proxy takes ownership of the Fusion style created here.
HalvexStyle::HalvexStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("HalvexStyle"));
}

QPalette HalvexStyle::standardPalette() const
{
    return HalvexStyleTheme::instance()->palette();
}

void HalvexStyle::polish(QPalette& ioPalette)
{
    // The incoming palette is replaced as a whole, so colours a caller put into it don't survive.
    ioPalette = standardPalette();
}

void HalvexStyle::polish(QApplication* inApp)
{
    QProxyStyle::polish(inApp);
    // An application that already has a sheet keeps it; HalvexStyleTheme::apply sets the sheet
    // itself afterwards and so replaces it in either case.
    if (inApp && inApp->styleSheet().isEmpty())
        inApp->setStyleSheet(HalvexStyleTheme::instance()->styleSheet());
}

void HalvexStyle::polish(QWidget* inWidget)
{
    QProxyStyle::polish(inWidget);
    // Hover looks need hover events on the controls that change with them.
    if (qobject_cast<QAbstractButton*>(inWidget) || qobject_cast<QComboBox*>(inWidget) ||
        qobject_cast<QSlider*>(inWidget) || qobject_cast<QTabBar*>(inWidget))
        inWidget->setAttribute(Qt::WA_Hover);
}

// Draws an open line through three points, inSize long and half as deep. At size 8 the down arrow
// runs from (-4, -2) through (0, 2) to (4, -2), relative to the centre of the rectangle.
// Unsupported directions return before save, so save and restore stay paired and the caller's
// painter state is kept.
void HalvexStyle::drawChevron(QPainter* inPainter, const QRectF& inRect, Qt::ArrowType inDirection,
                              const QColor& inColor, qreal inSize)
{
    if (inDirection == Qt::NoArrow)
        return;
    const QPointF c = inRect.center();
    const qreal h = inSize / 2.0;
    const qreal q = inSize / 4.0;
    QPolygonF line;
    switch (inDirection) {
    case Qt::DownArrow: line << QPointF(c.x() - h, c.y() - q) << QPointF(c.x(), c.y() + q) << QPointF(c.x() + h, c.y() - q); break;
    case Qt::UpArrow: line << QPointF(c.x() - h, c.y() + q) << QPointF(c.x(), c.y() - q) << QPointF(c.x() + h, c.y() + q); break;
    case Qt::LeftArrow: line << QPointF(c.x() + q, c.y() - h) << QPointF(c.x() - q, c.y()) << QPointF(c.x() + q, c.y() + h); break;
    case Qt::RightArrow: line << QPointF(c.x() - q, c.y() - h) << QPointF(c.x() + q, c.y()) << QPointF(c.x() - q, c.y() + h); break;
    default: return;
    }
    inPainter->save();
    inPainter->setRenderHint(QPainter::Antialiasing);
    inPainter->setPen(QPen(inColor, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    inPainter->setBrush(Qt::NoBrush);
    inPainter->drawPolyline(line);
    inPainter->restore();
}

void HalvexStyle::drawPrimitive(PrimitiveElement inElement, const QStyleOption* inOption, QPainter* inPainter,
                                const QWidget* inWidget) const
{
    const HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    const bool enabled = inOption->state & State_Enabled;
    switch (inElement) {
    case PE_FrameFocusRect:
        return;  // focus shows as the accent border of fields, not as dotted rectangles
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowUp:
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight: {
        const Qt::ArrowType dir = inElement == PE_IndicatorArrowDown ? Qt::DownArrow
                                  : inElement == PE_IndicatorArrowUp ? Qt::UpArrow
                                  : inElement == PE_IndicatorArrowLeft ? Qt::LeftArrow
                                                                       : Qt::RightArrow;
        const QColor color = theme->color(kHalvexColorText, enabled ? QPalette::Active : QPalette::Disabled);
        // At most 8 px, less where the rectangle is smaller: 12 by 5 gives a chevron of size 5.
        drawChevron(inPainter, inOption->rect, dir, color, qMin(8, qMin(inOption->rect.width(), inOption->rect.height())));
        return;
    }
    case PE_IndicatorCheckBox: {
        inPainter->save();
        inPainter->setRenderHint(QPainter::Antialiasing);
        // Moving the edges in by half a pixel puts the 1 px outline on whole pixels and keeps it
        // inside the rectangle. A 14 px indicator leaves a 13 px box.
        const QRectF box = QRectF(inOption->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = inOption->state & State_On;
        const bool partial = inOption->state & State_NoChange;
        const bool hover = inOption->state & State_MouseOver;
        QColor fill = theme->color(kHalvexColorField);
        QColor border = hover && enabled ? theme->accentColor() : theme->color(kHalvexColorBorder).lighter(125);
        // A checked or partial box gives its border the fill colour, so the hover border shows on
        // unchecked boxes alone.
        if (on || partial) {
            fill = enabled ? theme->accentColor() : theme->color(kHalvexColorControl);
            border = fill;
        }
        inPainter->setPen(QPen(border, 1.0));
        inPainter->setBrush(fill);
        inPainter->drawRoundedRect(box, 3, 3);
        const QColor mark = enabled ? QColor(Qt::white) : theme->color(kHalvexColorTextDisabled);
        inPainter->setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Partial is tested before checked, so an option with both states gets the dash. It leaves
        // 28% of the width free on each side.
        if (partial) {
            inPainter->drawLine(QPointF(box.left() + box.width() * 0.28, box.center().y()),
                                QPointF(box.right() - box.width() * 0.28, box.center().y()));
        } else if (on) {
            QPolygonF tick;
            // The corners are fractions of the box, so the tick scales with it; its lowest point
            // is at 43% of the width and 70% of the height.
            tick << QPointF(box.left() + box.width() * 0.25, box.top() + box.height() * 0.52)
                 << QPointF(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70)
                 << QPointF(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
            inPainter->drawPolyline(tick);
        }
        inPainter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(inElement, inOption, inPainter, inWidget);
}

int HalvexStyle::pixelMetric(PixelMetric inMetric, const QStyleOption* inOption, const QWidget* inWidget) const
{
    switch (inMetric) {
    // Check boxes and radio buttons share one size, which keeps their labels aligned when they are
    // mixed in a column.
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return 14;
    case PM_CheckBoxLabelSpacing:
        return 7;
    case PM_SmallIconSize:
        return 16;
    case PM_LayoutHorizontalSpacing:
    case PM_LayoutVerticalSpacing:
        return 6;
    default:
        return QProxyStyle::pixelMetric(inMetric, inOption, inWidget);
    }
}

int HalvexStyle::styleHint(StyleHint inHint, const QStyleOption* inOption, const QWidget* inWidget,
                           QStyleHintReturn* outReturn) const
{
    switch (inHint) {
    // Zero turns both off: no icons on dialog box buttons and no underlined shortcut letters.
    case SH_DialogButtonBox_ButtonsHaveIcons:
    case SH_UnderlineShortcut:
        return 0;
    case SH_ToolTip_WakeUpDelay:
        // In milliseconds.
        return 500;
    default:
        return QProxyStyle::styleHint(inHint, inOption, inWidget, outReturn);
    }
}
