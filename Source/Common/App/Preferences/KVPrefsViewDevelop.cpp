/*
 * Presents four develop defaults as sliders, all driven by the kSliders table. The constructor
 * builds the widgets and their label resets from it, load turns each stored fraction into a slider
 * value, and save turns it back and writes both the settings and the process-wide variables. The
 * table, the Slider enum and the array in load are matched by index alone, so a new slider has to
 * take the same position in all three.
 */
#include "KVPrefsViewDevelop.h"

#include "Common/App/Support/KVDevelopDefaults.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexHSliderEditWidget.h"

#include <QVBoxLayout>

namespace {

// Slider steps per unit of the stored fraction: 115 is stored as 1.15, and -20 as -0.2.
const double kPercent = 100.0;

struct SliderInfo {
    const char* objectName;
    const char* labelText;
    const char* labelObjectName;
    bool hasMinimum;       // else the widget kit's default minimum stays
    // Unused where hasMinimum is false: the 0 in the Amount row is never given to its slider.
    int minimum;
    int maximum;
    int minimumWidth;
    KVSettingsKey setting;
    // Also the value load opens with when the stored one cannot be converted: 100 for Amount, 0
    // for the three biases.
    int resetValue;        // on a double click of the label
};

// In the page's order (KVPrefsViewDevelop::Slider).
const SliderInfo kSliders[] = {
    {"mSliderLAIAmount", QT_TRANSLATE_NOOP("KVPrefsViewDevelop", "Amount"), "mLabelAmount", false, 0, 200, 154,
     kKVSettingAutoDevelopDefaultAmount, 100},
    {"mSliderLAIContrast", QT_TRANSLATE_NOOP("KVPrefsViewDevelop", "Contrast"), "mLabelContrast", true, -20, 20, 154,
     kKVSettingAutoDevelopDefaultContrastBias, 0},
    {"mSliderLAITemperature", QT_TRANSLATE_NOOP("KVPrefsViewDevelop", "Temperature"), "mLabelTemperature", true, -20,
     20, 154, kKVSettingAutoDevelopDefaultTemperatureBias, 0},
    {"mSliderLAIVibrance", QT_TRANSLATE_NOOP("KVPrefsViewDevelop", "Vibrance"), "mLabelVibrance", true, -20, 20, 300,
     kKVSettingAutoDevelopDefaultVibranceBias, 0},
};
// Catches a missing or surplus row, but not two rows in the wrong order.
static_assert(sizeof(kSliders) / sizeof(kSliders[0]) == KVPrefsViewDevelop::kSliderCount, "one row per slider");

const int kAmountInitialValue = 100;

} // namespace

struct KVPrefsViewDevelop::Form {
    QVBoxLayout* verticalLayout = nullptr;
    HalvexHSliderEditWidget* sliders[kSliderCount] = {};

    // The widgets become children of the page, which deletes them; the form keeps plain pointers
    // to them.
    void setupUi(QWidget* inPage)
    {
        if (inPage->objectName().isEmpty())
            inPage->setObjectName(QStringLiteral("KVPrefsViewDevelop"));
        inPage->resize(395, 180);

        verticalLayout = new QVBoxLayout(inPage);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        for (int i = 0; i < kSliderCount; ++i) {
            const SliderInfo& info = kSliders[i];
            auto* slider = new HalvexHSliderEditWidget(inPage);
            slider->setObjectName(QLatin1String(info.objectName));
            slider->setMinimumSize(info.minimumWidth, 0);
            if (info.hasMinimum)
                slider->setMinimum(info.minimum);
            slider->setMaximum(info.maximum);
            // The table only marks its texts for translation; the lookup happens here, in the same
            // context, when the page is built.
            slider->setLabelText(KVPrefsViewDevelop::tr(info.labelText));
            slider->setLabelObjectName(QLatin1String(info.labelObjectName));
            verticalLayout->addWidget(slider);
            sliders[i] = slider;
        }
        sliders[kAmount]->setValue(kAmountInitialValue);
    }
};

KVPrefsViewDevelop::KVPrefsViewDevelop() : KVPrefsView(nullptr), mForm(new Form)
{
    mForm->setupUi(this);
    for (int i = 0; i < kSliderCount; ++i) {
        HalvexHSliderEditWidget* slider = mForm->sliders[i];
        const int resetValue = kSliders[i].resetValue;
        // The pointer and the number are captured by value, since the loop variables are gone when
        // the signal arrives. The reset moves only the slider; nothing is stored until save.
        connect(slider, &HalvexHSliderEditWidget::labelDoubleClicked, this,
                [slider, resetValue] { slider->setValue(resetValue); });
    }
}

KVPrefsViewDevelop::~KVPrefsViewDevelop()
{
    // Frees the struct alone; the sliders go later, with the page's other children.
    delete mForm;
}

HalvexHSliderEditWidget* KVPrefsViewDevelop::slider(Slider inSlider) const
{
    return mForm->sliders[inSlider];
}

bool KVPrefsViewDevelop::sliderValueForSetting(float inSetting, int& outValue)
{
    return KVSliderValueForAmount(inSetting, outValue);
}

int KVPrefsViewDevelop::load()
{
    KVSettings* settings = KVSettings::sharedInstance();
    // In the order of the Slider enum, because the loop pairs these values with sliders and table
    // rows by index.
    const float stored[kSliderCount] = {settings->autoDevelopDefaultAmount(),
                                        settings->autoDevelopDefaultContrastBias(),
                                        settings->autoDevelopDefaultTemperatureBias(),
                                        settings->autoDevelopDefaultVibranceBias()};
    int result = kHXStatusOK;
    for (int i = 0; i < kSliderCount; ++i) {
        // Set beforehand so that a value that cannot be converted still leaves the slider
        // something to open at.
        int value = kSliders[i].resetValue;
        if (!sliderValueForSetting(stored[i], value)) {
            HXLog(HXLogLevel::Error, QStringLiteral("The setting %1 is no number; %2 opens at %3")
                                         .arg(KVSettings::key(kSliders[i].setting), QLatin1String(kSliders[i].objectName))
                                         .arg(value));
            HX_LOG_STATUS(kHXStatusBadInput);
            // Remembered rather than returned at once, so the remaining sliders still load.
            result = kHXStatusBadInput;
        }
        mForm->sliders[i]->setValue(value);
    }
    return result;
}

int KVPrefsViewDevelop::save()
{
    float values[kSliderCount];
    KVSettings* settings = KVSettings::sharedInstance();
    for (int i = 0; i < kSliderCount; ++i) {
        values[i] = float(mForm->sliders[i]->value()) / float(kPercent);
        settings->setValue(kSliders[i].setting, values[i]);
    }
    // The same floats that went into the settings, so the running process and the stored values
    // agree.
    gAutoDevelopDefaultAmount = values[kAmount];
    gAutoDevelopContrastBias = values[kContrast];
    gAutoDevelopTemperatureBias = values[kTemperature];
    gAutoDevelopVibranceBias = values[kVibrance];
    return kHXStatusOK;
}
