/*
 * Drives the rating widget through its setter, synthetic mouse presses and a key press, then
 * compares the whole run of ratingChanged values at the end, so that a missing, extra or
 * misordered signal fails the test.
 */
#include "HXWidgets/HalvexRatingWidget.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVector>

#include <gtest/gtest.h>

namespace {

// Stars count from 1: star 3 is pressed at x = 2 + 2 * 17 + 7 = 43, the middle of the span 36 to
// 50.
void clickStar(HalvexRatingWidget& inWidget, int inStar)
{
    // Stars are 14 px wide with 3 px gaps after a 2 px margin.
    const QPointF pos(2 + (inStar - 1) * 17 + 7, inWidget.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, pos, inWidget.mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&inWidget, &press);
}

} // namespace

TEST(HalvexRatingWidgetTest, ClicksKeysAndSettersStayInRange)
{
    HalvexRatingWidget widget;
    // Sized by hand because the widget is never shown, and clickStar takes its y from the height.
    widget.resize(widget.sizeHint());
    QVector<int> seen;
    QObject::connect(&widget, &HalvexRatingWidget::ratingChanged, [&](int inRating) { seen << inRating; });

    widget.setRating(4);
    widget.setRating(9);     // clamped to 5
    widget.setRating(-1);    // clamped to 0
    clickStar(widget, 3);
    clickStar(widget, 3);    // the current rating's star clears it
    QKeyEvent key(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2");
    QCoreApplication::sendEvent(&widget, &key);

    EXPECT_EQ(seen, (QVector<int>{4, 5, 0, 3, 0, 2}));
    EXPECT_EQ(widget.rating(), 2);
}
