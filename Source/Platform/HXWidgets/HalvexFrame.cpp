/*
 * Paints the panel shapes of a frame as one outline path whose corners are rounded or square bit
 * by bit, and leaves the other shapes to QFrame. setCornerShape only stores the bits and schedules
 * a repaint; paintEvent reads them together with the frame's shape and shadow.
 */
#include "HalvexFrame.h"

#include "HalvexStyleTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const qreal kRadius = 5.0;
}

HalvexFrame::HalvexFrame(QWidget* inParent) : QFrame(inParent) {}

void HalvexFrame::setCornerShape(int inCorners)
{
    // Bits outside the four corners are dropped, so 17 is stored as 1.
    mCorners = inCorners & kHalvexCornerAll;
    update();
}

void HalvexFrame::paintEvent(QPaintEvent* inEvent)
{
    const Shape shape = frameShape();
    if (shape != StyledPanel && shape != Panel && shape != Box) {
        QFrame::paintEvent(inEvent);
        return;
    }
    const HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    // The half-pixel inset puts the 1-pixel pen on pixel centres, which keeps the antialiased
    // outline crisp and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    auto radius = [this](int inCorner) { return (mCorners & inCorner) ? kRadius : 0.0; };
    const qreal tl = radius(kHalvexCornerTopLeft), tr = radius(kHalvexCornerTopRight);
    const qreal bl = radius(kHalvexCornerBottomLeft), br = radius(kHalvexCornerBottomRight);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // With a radius of 0 the start, control and end points coincide, so a square corner needs no
    // branch.
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (frameShadow() == Sunken)
        painter.fillPath(path, theme->color(kHalvexColorField));
    else if (frameShadow() == Raised)
        painter.fillPath(path, theme->color(kHalvexColorControl));
    painter.setPen(QPen(theme->color(kHalvexColorBorder), 1.0));
    painter.drawPath(path);
}
