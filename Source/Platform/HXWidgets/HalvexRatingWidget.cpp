/*
 * Draws a row of five stars and turns mouse and key input into a rating. Painting and hit testing
 * both take their geometry from starRect, so a layout change there reaches both. Clicks and keys
 * end in setRating, which clamps, repaints and signals, while mouse moves change just mHover, a
 * preview that painting puts ahead of the stored rating.
 */
#include "HalvexRatingWidget.h"

#include "HalvexStyleTheme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const int kStarSize = 14;
const int kStarGap = 3;
const int kPadding = 2;

// Walks ten corners in 36 degree steps from the top, alternating outer and inner radius; for a 14
// px star these are 7 and 3.15. The lower tips reach less far from the centre than the top one, so
// the shape is shifted down a little, here by 0.42 px.
QPainterPath starPath(const QRectF& inRect)
{
    QPainterPath path;
    const QPointF c = inRect.center();
    const qreal outer = inRect.width() / 2.0;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 == 0) ? outer : inner;
        const qreal a = -M_PI / 2.0 + i * M_PI / 5.0;
        const QPointF p(c.x() + r * qCos(a), c.y() + r * qSin(a) + outer * 0.06);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

} // namespace

HalvexRatingWidget::HalvexRatingWidget(QWidget* inParent) : QWidget(inParent)
{
    // Without tracking, move events arrive only while a button is held, and the hover preview
    // would not follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HalvexRatingWidget::setRating(int inRating)
{
    const int rating = qBound(0, inRating, kMaximumRating);
    // An unchanged value sends no signal, so a slot that sets the same rating back can't loop.
    if (rating == mRating)
        return;
    mRating = rating;
    update();
    emit ratingChanged(mRating);
}

QSize HalvexRatingWidget::sizeHint() const
{
    // Gives 86 by 26 px: 4 + 5 * 14 + 4 * 3 wide and 14 + 4 + 8 high.
    return QSize(kPadding * 2 + kMaximumRating * kStarSize + (kMaximumRating - 1) * kStarGap, kStarSize + kPadding * 2 + 8);
}

QRectF HalvexRatingWidget::starRect(int inIndex) const
{
    const qreal top = (height() - kStarSize) / 2.0;
    return QRectF(kPadding + inIndex * (kStarSize + kStarGap), top, kStarSize, kStarSize);
}

int HalvexRatingWidget::starAt(const QPoint& inPos) const
{
    for (int i = 0; i < kMaximumRating; ++i) {
        // Half the gap on each side makes neighbouring areas meet: star 0 covers x from 0.5 to
        // 17.5 and star 1 starts at 17.5. Just x is tested, so the full widget height counts.
        const QRectF r = starRect(i).adjusted(-kStarGap / 2.0, -kPadding, kStarGap / 2.0, kPadding);
        if (inPos.x() >= r.left() && inPos.x() < r.right())
            return i + 1;
    }
    return 0;
}

void HalvexRatingWidget::paintEvent(QPaintEvent*)
{
    const HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled widget shows its stored rating even if a hover value is left over.
    const int shown = mHover > 0 && isEnabled() ? mHover : mRating;
    const QColor on = isEnabled() ? (mHover > 0 ? theme->color(kHalvexColorText) : QColor(0xf2, 0xc1, 0x4e))
                                  : theme->color(kHalvexColorTextDisabled);
    const QColor off = theme->color(kHalvexColorBorder);
    for (int i = 0; i < kMaximumRating; ++i) {
        const QPainterPath star = starPath(starRect(i));
        if (i < shown) {
            painter.fillPath(star, on);
        } else {
            painter.setPen(QPen(off, 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(star);
        }
    }
    if (hasFocus()) {
        painter.setPen(QPen(theme->accentColor(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}

void HalvexRatingWidget::mousePressEvent(QMouseEvent* inEvent)
{
    if (inEvent->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(inEvent);
        return;
    }
    const int star = starAt(inEvent->position().toPoint());
    if (star > 0)
        setRating(star == mRating ? 0 : star);
}

void HalvexRatingWidget::mouseMoveEvent(QMouseEvent* inEvent)
{
    const int star = starAt(inEvent->position().toPoint());
    if (star != mHover) {
        mHover = star;
        update();
    }
}

void HalvexRatingWidget::leaveEvent(QEvent* inEvent)
{
    mHover = 0;
    update();
    QWidget::leaveEvent(inEvent);
}

void HalvexRatingWidget::keyPressEvent(QKeyEvent* inEvent)
{
    const int key = inEvent->key();
    // The digit key codes are consecutive, so Key_3 - Key_0 gives 3.
    if (key >= Qt::Key_0 && key <= Qt::Key_0 + kMaximumRating)
        setRating(key - Qt::Key_0);
    else if (key == Qt::Key_Left || key == Qt::Key_Minus)
        setRating(mRating - 1);
    else if (key == Qt::Key_Right || key == Qt::Key_Plus)
        setRating(mRating + 1);
    else
        QWidget::keyPressEvent(inEvent);
}
