#include "KVDevelopDefaults.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const double kHundredths = 100.0;
// A thousandth of a slider step: far above a float's error at these magnitudes, far below
// anything a stored value means.
const double kRoundTripTolerance = 1e-3;

} // namespace

std::atomic<float> gAutoDevelopDefaultAmount{1.0f};
std::atomic<float> gAutoDevelopContrastBias{0.0f};
std::atomic<float> gAutoDevelopTemperatureBias{0.0f};
std::atomic<float> gAutoDevelopVibranceBias{0.0f};
std::atomic<int> gCropAspectRatio{0};
std::atomic<int> gAutoDevelopModelVersion{-1};

bool KVSliderValueForAmount(double inAmount, int& outValue)
{
    const double scaled = inAmount * kHundredths;
    if (!std::isfinite(scaled))
        return false;
    const double nudged = scaled < 0 ? scaled - kRoundTripTolerance : scaled + kRoundTripTolerance;
    // Far outside every slider's range either way; the slider clamps what is left.
    outValue = int(std::trunc(std::clamp(nudged, double(INT_MIN / 2), double(INT_MAX / 2))));
    return true;
}
