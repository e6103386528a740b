#pragma once

#include "KVPrefsView.h"

class HalvexHSliderEditWidget;

// The Develop page: the default amount of auto tone and white balance and the three biases of
// the auto develop calculation, as sliders in hundredths of the stored fractions. Saving also
// sets the process-wide values, so new develop records take them at once.
class KVPrefsViewDevelop : public KVPrefsView {
    Q_OBJECT
public:
    enum Slider : int { kAmount, kContrast, kTemperature, kVibrance, kSliderCount };

    KVPrefsViewDevelop();
    ~KVPrefsViewDevelop() override;

    // A stored value that is not a finite number (a hand-edited "nan") opens its slider at the
    // reset value and returns kHXStatusBadInput (logged); the other sliders still load.
    int load() override;
    int save() override;

    HalvexHSliderEditWidget* slider(Slider inSlider) const;

    // The slider value for a stored fraction (KVSliderValueForAmount): every saved slider value
    // reads back as saved. False for a value that is no finite number.
    static bool sliderValueForSetting(float inSetting, int& outValue);

private:
    struct Form;
    Form* const mForm;
};
