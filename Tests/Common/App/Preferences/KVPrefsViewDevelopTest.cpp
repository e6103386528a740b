/*
 * Covers the Develop page, whose four sliders hold whole numbers while the store and the
 * process-wide defaults hold the same values as fractions, 100 on a slider being 1.0. Loading
 * turns fractions into slider positions and saving does the reverse, also updating the
 * process-wide values. Most of the care goes into the conversion: each position must survive a
 * save and a load, stored fractions are cut toward zero, and a value that is not finite falls back
 * to the slider's reset value.
 */
#include "Common/App/Preferences/KVPrefsViewDevelop.h"

#include "Common/App/Support/KVDevelopDefaults.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexHSliderEditWidget.h"
#include "HXWidgets/HalvexLabel.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Indexed by KVPrefsViewDevelop::Slider, so the order must stay amount, contrast, temperature,
// vibrance.
const KVSettingsKey kKeys[KVPrefsViewDevelop::kSliderCount] = {
    kKVSettingAutoDevelopDefaultAmount, kKVSettingAutoDevelopDefaultContrastBias,
    kKVSettingAutoDevelopDefaultTemperatureBias, kKVSettingAutoDevelopDefaultVibranceBias};

class KVPrefsViewDevelopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSettings = KVSettings::sharedInstance();
        mSettings->mSettings->clear();
    }
    void TearDown() override
    {
        mSettings->mSettings->clear();
        // Saving a page changes these globals, so they are put back to their neutral values: an
        // amount of 1 and no bias.
        gAutoDevelopDefaultAmount = 1.0f;
        gAutoDevelopContrastBias = 0.0f;
        gAutoDevelopTemperatureBias = 0.0f;
        gAutoDevelopVibranceBias = 0.0f;
    }
    // A page opened on what the store holds now (through the file, as a new run would).
    static int openedValue(KVPrefsViewDevelop::Slider inSlider)
    {
        // Syncs before the page is made, so pending changes are written out and the page loads the
        // current values. The status of load() is not looked at; callers compare just the slider's
        // value.
        KVSettings::sharedInstance()->sync();
        KVPrefsViewDevelop page;
        page.load();
        return page.slider(inSlider)->value();
    }

    KVSettings* mSettings = nullptr;
};

} // namespace

TEST_F(KVPrefsViewDevelopTest, FourSlidersWithTheirLabelsRangesAndDefaults)
{
    const struct { const char* name; const char* label; const char* labelName; int min; int max; int width; } table[] = {
        {"mSliderLAIAmount", "Amount", "mLabelAmount", 0, 200, 154},
        {"mSliderLAIContrast", "Contrast", "mLabelContrast", -20, 20, 154},
        {"mSliderLAITemperature", "Temperature", "mLabelTemperature", -20, 20, 154},
        {"mSliderLAIVibrance", "Vibrance", "mLabelVibrance", -20, 20, 300},
    };
    KVPrefsViewDevelop page;
    EXPECT_EQ(page.objectName(), QStringLiteral("KVPrefsViewDevelop"));
    // The amount already stands at 100 before load(), and the default setting of 1.0 gives 100 as
    // well.
    EXPECT_EQ(page.slider(KVPrefsViewDevelop::kAmount)->value(), 100) << "the form's value before load";
    EXPECT_EQ(page.load(), kHXStatusOK);
    for (int i = 0; i < KVPrefsViewDevelop::kSliderCount; ++i) {
        SCOPED_TRACE(table[i].name);
        HalvexHSliderEditWidget* slider = page.slider(KVPrefsViewDevelop::Slider(i));
        EXPECT_EQ(slider->objectName(), QLatin1String(table[i].name));
        // The enum value doubles as the position in the layout, so reordering one without the
        // other fails here.
        EXPECT_EQ(page.layout()->indexOf(slider), i);
        EXPECT_EQ(slider->labelText(), QLatin1String(table[i].label));
        EXPECT_EQ(slider->label()->objectName(), QLatin1String(table[i].labelName));
        EXPECT_EQ(slider->minimum(), table[i].min);
        EXPECT_EQ(slider->maximum(), table[i].max);
        EXPECT_EQ(slider->minimumSize(), QSize(table[i].width, 0));
        EXPECT_EQ(slider->value(), i == 0 ? 100 : 0) << "the settings' defaults";
    }
}

TEST_F(KVPrefsViewDevelopTest, EveryValueOfEverySliderReadsBackAsSaved)
{
    for (int i = 0; i < KVPrefsViewDevelop::kSliderCount; ++i) {
        const auto which = KVPrefsViewDevelop::Slider(i);
        KVPrefsViewDevelop page;
        page.load();
        HalvexHSliderEditWidget* slider = page.slider(which);
        // Tries each position, 201 for the amount and 41 for each bias, because most hundredths
        // have no exact float form. 53 is stored as a float slightly below 0.53, so plain
        // truncation of the product could give 52 and the slider would creep down with each save.
        for (int value = slider->minimum(); value <= slider->maximum(); ++value) {
            slider->setValue(value);
            page.save();
            // The stored text, read back as the next run's store reads it.
            mSettings->sync();
            const QSettings file(mSettings->mSettings->fileName(), QSettings::IniFormat);
            int opened = 0;
            // Uses the page's own conversion directly, which avoids building a new page for each
            // value. It returns whether the setting was usable and hands the position back through
            // the second argument.
            ASSERT_TRUE(KVPrefsViewDevelop::sliderValueForSetting(file.value(KVSettings::key(kKeys[i])).toFloat(), opened));
            EXPECT_EQ(opened, value) << slider->objectName().toStdString();
        }
        // And once through the file and a whole page.
        EXPECT_EQ(openedValue(which), slider->maximum());
    }
}

TEST_F(KVPrefsViewDevelopTest, StoredFractionsOpenTruncatedTowardZero)
{
    // Amount 0.555 is 55.5 hundredths and opens at 55; contrast -0.155 opens at -15, not -16.
    // Vibrance 3.0 would be 300 and is held at the upper end, 20. The text "abc" converts to 0,
    // which is a finite number and so opens at 0 instead of the reset value 100.
    const struct { KVPrefsViewDevelop::Slider slider; QVariant stored; int opened; } cases[] = {
        {KVPrefsViewDevelop::kAmount, 0.555, 55},       // truncated, not rounded
        {KVPrefsViewDevelop::kAmount, 1.3f, 130},
        {KVPrefsViewDevelop::kAmount, 0.53f, 53},       // 52.99999... in single precision
        {KVPrefsViewDevelop::kContrast, -0.2, -20},
        {KVPrefsViewDevelop::kContrast, -0.155, -15},   // toward zero on the negative side too
        {KVPrefsViewDevelop::kTemperature, -0.07f, -7},
        {KVPrefsViewDevelop::kVibrance, 3.0, 20},       // outside the range: the slider's end
        {KVPrefsViewDevelop::kAmount, QStringLiteral("abc"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        mSettings->mSettings->clear();
        mSettings->setValue(kKeys[c.slider], c.stored);
        EXPECT_EQ(openedValue(c.slider), c.opened);
    }
}

TEST_F(KVPrefsViewDevelopTest, ValueThatIsNoFiniteNumberOpensAtTheResetValueAndIsReported)
{
    // Qt parses "nan" and "inf" as real floating-point values, unlike "abc", so these reach the
    // check for finite numbers.
    mSettings->setValue(kKVSettingAutoDevelopDefaultAmount, QStringLiteral("nan"));
    mSettings->setValue(kKVSettingAutoDevelopDefaultContrastBias, QStringLiteral("inf"));
    mSettings->setValue(kKVSettingAutoDevelopDefaultVibranceBias, -0.1);
    // Must exist before load() so that it catches what loading logs.
    HXLogCapture log;
    KVPrefsViewDevelop page;
    // The error is returned after the remaining sliders have been handled; it doesn't stop the
    // load.
    EXPECT_EQ(page.load(), kHXStatusBadInput);
    // One entry for each of the two bad settings; the valid vibrance adds none.
    EXPECT_EQ(log.countStatus(kHXStatusBadInput), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("AutoDevelopDefaultAmount")));
    EXPECT_EQ(page.slider(KVPrefsViewDevelop::kAmount)->value(), 100);
    EXPECT_EQ(page.slider(KVPrefsViewDevelop::kContrast)->value(), 0);
    EXPECT_EQ(page.slider(KVPrefsViewDevelop::kVibrance)->value(), -10) << "the other sliders still load";
}

TEST_F(KVPrefsViewDevelopTest, SaveStoresFractionsAndSetsTheProcessWideValuesAtOnce)
{
    KVPrefsViewDevelop page;
    page.load();
    // In slider order, with a different value for each, so two settings swapped by mistake would
    // show. Divided by 100 they give the fractions expected below.
    const int values[] = {130, -20, 7, 20};
    for (int i = 0; i < KVPrefsViewDevelop::kSliderCount; ++i)
        page.slider(KVPrefsViewDevelop::Slider(i))->setValue(values[i]);
    EXPECT_EQ(page.save(), kHXStatusOK);
    const float expected[] = {1.3f, -0.2f, 0.07f, 0.2f};
    for (int i = 0; i < KVPrefsViewDevelop::kSliderCount; ++i)
        EXPECT_FLOAT_EQ(mSettings->value(kKeys[i]).toFloat(), expected[i]) << i;
    // Copied after save() and without another load, which shows that saving itself updates the
    // globals.
    const float now[] = {gAutoDevelopDefaultAmount, gAutoDevelopContrastBias, gAutoDevelopTemperatureBias,
                         gAutoDevelopVibranceBias};
    for (int i = 0; i < KVPrefsViewDevelop::kSliderCount; ++i)
        EXPECT_FLOAT_EQ(now[i], expected[i]) << i;
}

TEST_F(KVPrefsViewDevelopTest, DoubleClickOnALabelResetsItsSlider)
{
    KVPrefsViewDevelop page;
    page.load();
    for (int i = 0; i < KVPrefsViewDevelop::kSliderCount; ++i) {
        SCOPED_TRACE(i);
        HalvexHSliderEditWidget* slider = page.slider(KVPrefsViewDevelop::Slider(i));
        // Moves the slider off its reset value first. -7 lies within the range of the biases but
        // below the amount's minimum of 0, and either way the amount is not at 100 when the double
        // click arrives.
        slider->setValue(-7);
        HalvexLabel* label = slider->label();
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns and doesn't take ownership, so the event
        // can live on the stack and the value can be checked right away.
        QCoreApplication::sendEvent(label, &click);
        EXPECT_EQ(slider->value(), i == KVPrefsViewDevelop::kAmount ? 100 : 0);
    }
}
