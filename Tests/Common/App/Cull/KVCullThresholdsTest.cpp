/*
 * Checks that the threshold widget keeps its two sliders, their help texts and the clock text in
 * step. The fixture builds a fresh widget under a parent for each test and reads the texts back
 * through the form. Tests drive the similarity slider by level, and the time slider either by step
 * position or through setTimeBetweenPhotos, which takes seconds. Both ways must end in the same
 * clock and help text, and the static step table links positions to seconds.
 */
#include "Common/App/Cull/KVCullThresholds.h"

#include "HXWidgets/HalvexGradientSteppedHSliderEditWidget.h"
#include "HXWidgets/HalvexHSliderEditWidget.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexLineEdit.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

class KVCullThresholdsTest : public ::testing::Test {
protected:
    // SetUp runs after mWidget is built, so the C locale governs QLocale objects
    // default-constructed from here on, not those made in the widget's constructor.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }

    QString visualHelp() const { return mWidget.form().mLabelVisualSimilarityHelp->text(); }
    QString timeHelp() const { return mWidget.form().mLabelTimeBetweenPhotosHelp->text(); }
    QString timeText() const { return mWidget.timeLabel()->text(); }

    QWidget mParent;
    // Declared after mParent so that it is destroyed first and leaves the parent's child list. In
    // the other order the parent would delete a child that is not on the heap.
    KVCullThresholds mWidget{&mParent};
};

} // namespace

TEST_F(KVCullThresholdsTest, StartsOffWithTheClockInPlaceOfTheTimeNumber)
{
    const KVCullThresholds::Form& form = mWidget.form();
    EXPECT_EQ(mWidget.parentWidget(), &mParent);
    EXPECT_EQ(mWidget.objectName(), QStringLiteral("KVCullThresholds"));
    EXPECT_EQ(form.mSliderVisualSimilarity->value(), 0);
    EXPECT_EQ(form.mSliderVisualSimilarity->minimum(), 0);
    EXPECT_EQ(form.mSliderVisualSimilarity->maximum(), 4);
    EXPECT_EQ(form.mSliderTimeBetweenPhotos->value(), 0);
    EXPECT_EQ(visualHelp(), QStringLiteral("Off"));
    EXPECT_EQ(timeHelp(), QStringLiteral("Off"));
    EXPECT_EQ(timeText(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(form.mLabelVisualSimilarityHelp->font().italic());
    EXPECT_TRUE(form.mLabelTimeBetweenPhotosHelp->font().italic());
    EXPECT_EQ(form.mSliderVisualSimilarity->labelText(), QStringLiteral("Visual similarity"));
    EXPECT_EQ(form.mSliderTimeBetweenPhotos->labelText(), QStringLiteral("Time Between Photos"));
    EXPECT_NE(mWidget.findChild<HalvexLabel*>(QStringLiteral("mLabelTimeBetweenPhotos")), nullptr);

    // The clock text sits where the slider's number was, which is hidden.
    QHBoxLayout* row = form.mSliderTimeBetweenPhotos->rowLayout();
    EXPECT_EQ(row->indexOf(mWidget.timeLabel()) + 1, row->indexOf(form.mSliderTimeBetweenPhotos->lineEdit()));
    // The window is never shown, so isVisible() would be false for both widgets. isHidden() tells
    // an explicitly hidden widget from one that would appear with its parent.
    EXPECT_TRUE(form.mSliderTimeBetweenPhotos->lineEdit()->isHidden());
    EXPECT_FALSE(mWidget.timeLabel()->isHidden());
}

TEST_F(KVCullThresholdsTest, TimeStepsRunBySecondsQuarterMinutesThenMinutes)
{
    const QVector<int> steps = KVCullThresholds::timeSteps();
    // Seconds 0 to 60 give 61 steps, quarter minutes 75 to 1785 give 115 and minutes 1860 to 3600
    // give 30: 206 in all.
    ASSERT_EQ(steps.size(), 206);
    EXPECT_EQ(steps.first(), 0);
    EXPECT_EQ(steps.last(), 3600);
    EXPECT_EQ(steps.at(steps.indexOf(60) + 1), 75);
    EXPECT_EQ(steps.at(steps.indexOf(1785) + 1), 1860);
    EXPECT_FALSE(steps.contains(1800));
    EXPECT_EQ(mWidget.form().mSliderTimeBetweenPhotos->steppedValues(), steps);
}

TEST_F(KVCullThresholdsTest, HelpTextsFollowTheSlidersInOppositeDirections)
{
    // A higher level means smaller stacks, while a longer time means larger ones. The last row
    // goes back to 0 to show that Off returns after use.
    const struct { int level; const char* text; } visual[] = {
        {1, "Larger Stacks"}, {2, "Average Stacks"}, {3, "Smaller Stacks"}, {4, "Smaller Stacks"}, {0, "Off"}};
    for (const auto& c : visual) {
        SCOPED_TRACE(c.level);
        mWidget.form().mSliderVisualSimilarity->setValue(c.level);
        EXPECT_EQ(visualHelp(), QLatin1String(c.text));
    }

    // Through the slider's notifications (the user moving it) and through the owner's setter.
    const struct { int seconds; const char* clock; const char* text; } times[] = {
        {30, "00:00:30", "Smaller Stacks"}, {31, "00:00:31", "Average Stacks"}, {60, "00:01:00", "Average Stacks"},
        {75, "00:01:15", "Average Stacks"}, {105, "00:01:45", "Average Stacks"}, {120, "00:02:00", "Larger Stacks"},
        {3600, "01:00:00", "Larger Stacks"}, {0, "00:00:00", "Off"}};
    // The rows pin the edges: 30 s is still Smaller, 31 s already Average, 105 s still Average and
    // 120 s Larger.
    for (const auto& c : times) {
        SCOPED_TRACE(c.seconds);
        QSlider* slider = mWidget.form().mSliderTimeBetweenPhotos->slider();
        // The inner slider holds a position in the step table, not seconds: 75 s is position 61,
        // because 0 to 60 fill the first 61 places.
        slider->setValue(int(KVCullThresholds::timeSteps().indexOf(c.seconds)));
        EXPECT_EQ(mWidget.form().mSliderTimeBetweenPhotos->value(), c.seconds);
        EXPECT_EQ(timeText(), QLatin1String(c.clock));
        EXPECT_EQ(timeHelp(), QLatin1String(c.text));
        // Going through 0 first wipes the texts left by the slider, so the checks below prove that
        // the setter writes them itself.
        mWidget.setTimeBetweenPhotos(0);
        mWidget.setTimeBetweenPhotos(c.seconds);
        EXPECT_EQ(timeText(), QLatin1String(c.clock));
        EXPECT_EQ(timeHelp(), QLatin1String(c.text));
    }
}

TEST_F(KVCullThresholdsTest, SetTimeShowsTheGivenSecondsWhateverTheSliderTakes)
{
    mWidget.setTimeBetweenPhotos(100);   // between the steps 90 and 105
    EXPECT_EQ(timeText(), QStringLiteral("00:01:40"));
    EXPECT_EQ(timeHelp(), QStringLiteral("Average Stacks"));
    EXPECT_EQ(mWidget.form().mSliderTimeBetweenPhotos->value(), 100) << "a stored time that is no step reads back";

    // A negative time has no clock text, yet the help still reads Off as it does for 0.
    mWidget.setTimeBetweenPhotos(-5);
    EXPECT_EQ(timeText(), QString());
    EXPECT_EQ(timeHelp(), QStringLiteral("Off"));

    // 23 * 3600 + 59 * 60 + 59 = 86399 is the last second that still has a clock text.
    EXPECT_EQ(KVCullThresholds::timeText(86399), QStringLiteral("23:59:59"));
    EXPECT_EQ(KVCullThresholds::timeText(86400), QString()) << "a day is no clock time";
}
