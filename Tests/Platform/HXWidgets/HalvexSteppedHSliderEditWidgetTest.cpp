/*
 * Tests the slider with a number field in two forms: one that moves over a list of uneven steps,
 * and the plain one with a continuous range. The tests act on the inner slider, line edit and
 * label as a user would, then read the result back from the outer widget. In stepped mode the
 * inner slider holds an index into the step list while value() holds the real number, so the two
 * are checked apart.
 */
#include "HXWidgets/HalvexGradientSteppedHSliderEditWidget.h"
#include "HXWidgets/HalvexHSliderEditWidget.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexLineEdit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSlider>
#include <QVector>

#include <gtest/gtest.h>

namespace {

// The time-between-photos steps: 0..60 by 1, 75..1785 by 15, 1860..3600 by 60.
QVector<int> timeSteps()
{
    // The three runs give 61 + 115 + 30 = 206 steps. The index equals the value only up to 60;
    // after that 75 is at 61, 90 at 62 and 105 at 63.
    QVector<int> steps;
    for (int s = 0; s <= 60; ++s) steps << s;
    for (int s = 75; s < 1800; s += 15) steps << s;
    for (int s = 1860; s <= 3600; s += 60) steps << s;
    return steps;
}

// Collects both signals in order of arrival. The lambdas hold this, so a Recorder must stay where
// it was built for as long as the slider can signal. Tests create it after their set-up calls to
// keep those out of the lists.
struct Recorder {
    explicit Recorder(HalvexHSliderEditWidget* inSlider)
    {
        QObject::connect(inSlider, &HalvexHSliderEditWidget::valueChanging, [this](int v) { changing << v; });
        QObject::connect(inSlider, &HalvexHSliderEditWidget::valueChanged, [this](int v) { changed << v; });
    }
    QVector<int> changing, changed;
};

// What a user's drag does: press, move to a position, release.
void drag(QSlider* inSlider, int inPosition)
{
    // inPosition is a position of the inner slider, which is not the value shown to the user.
    inSlider->setSliderDown(true);
    inSlider->setValue(inPosition);
    inSlider->setSliderDown(false);
}

} // namespace

TEST(HalvexSteppedHSliderEditWidgetTest, SetValueKeepsTheValueAndPlacesTheHandleOnTheNearestStep)
{
    HalvexGradientSteppedHSliderEditWidget slider;
    const QVector<int> steps = timeSteps();
    ASSERT_EQ(steps.size(), 206);
    slider.setSteppedValues(steps.data(), int(steps.size()));
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 3600);
    EXPECT_EQ(slider.slider()->maximum(), 205) << "one slider position per step";

    // The value is kept as set, within 0..3600, and just the handle snaps: 97 is 7 from 90 and 8
    // from 105, so it goes to 90, while 1830 is 45 from 1785 and 30 from 1860, so it goes to 1860.
    const struct { int set; int value; int step; } cases[] = {
        {60, 60, 60}, {75, 75, 75}, {100, 100, 105}, {97, 97, 90}, {1800, 1800, 1785}, {1830, 1830, 1860},
        {-5, 0, 0}, {5000, 3600, 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        slider.setValue(c.set);
        EXPECT_EQ(slider.value(), c.value);
        EXPECT_EQ(steps.at(slider.slider()->value()), c.step);
        EXPECT_EQ(slider.lineEdit()->text(), QString::number(c.value));
    }
}

TEST(HalvexSteppedHSliderEditWidgetTest, DraggingMovesOverTheStepsAndReportsChangingThenChanged)
{
    HalvexGradientSteppedHSliderEditWidget slider;
    const QVector<int> steps = timeSteps();
    slider.setSteppedValues(steps.data(), int(steps.size()));
    slider.setValueAndBlockSignals(100);
    Recorder rec(&slider);

    drag(slider.slider(), 61);   // the position after the one of 60
    EXPECT_EQ(slider.value(), 75);
    EXPECT_EQ(rec.changing, QVector<int>{75});
    EXPECT_EQ(rec.changed, QVector<int>{75});

    // No press or release surrounds this step, yet it must still end in valueChanged. It goes from
    // index 61 to 62, which is 90.
    slider.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);   // a key press
    EXPECT_EQ(slider.value(), 90);
    EXPECT_EQ(rec.changed, (QVector<int>{75, 90}));
}

TEST(HalvexSteppedHSliderEditWidgetTest, PlainSliderDefaultsRangeAndNotifications)
{
    HalvexHSliderEditWidget slider;
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 100);
    EXPECT_EQ(slider.value(), 0);
    Recorder rec(&slider);

    slider.setMaximum(200);
    EXPECT_EQ(slider.minimum(), 0) << "the minimum stays the default";
    slider.setValue(100);
    slider.setValue(100);   // every setValue reports: a label reset to the current value still applies
    slider.setValueAndBlockSignals(150);
    // The value is 150 by now, so it is cut to 20. The 150 itself is missing from the list because
    // its signals were blocked.
    slider.setRange(-20, 20);   // clamps the value and reports it
    EXPECT_EQ(slider.value(), 20);
    EXPECT_EQ(rec.changed, (QVector<int>{100, 100, 20}));
    EXPECT_TRUE(rec.changing.isEmpty());

    slider.lineEdit()->setText("-7");
    // QLineEdit does not send editingFinished for setText, so the test sends it itself.
    emit slider.lineEdit()->editingFinished();
    EXPECT_EQ(slider.value(), -7);
    // The inner slider counts from the minimum: -7 - (-20) = 13.
    EXPECT_EQ(slider.slider()->value(), 13);
}

TEST(HalvexSteppedHSliderEditWidgetTest, NumericFieldSitsInTheSlidersOwnRowAndTheCaptionReportsDoubleClicks)
{
    HalvexHSliderEditWidget slider;
    slider.setLabelText("Time Between Photos");
    slider.setLabelObjectName("mLabelTimeBetweenPhotos");
    EXPECT_EQ(slider.label()->objectName(), "mLabelTimeBetweenPhotos");
    auto* row = qobject_cast<QHBoxLayout*>(slider.layout());
    ASSERT_NE(row, nullptr);
    EXPECT_GE(row->indexOf(slider.lineEdit()), 0);
    EXPECT_EQ(slider.lineEdit()->parentWidget()->layout(), row);

    int doubleClicks = 0;
    QObject::connect(&slider, &HalvexHSliderEditWidget::labelDoubleClicked, [&] { ++doubleClicks; });
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider.label(), &dbl);
    EXPECT_EQ(doubleClicks, 1);
}
