#pragma once

#include <atomic>

// Process-wide auto-develop values, owned by the develop assistance: set at start-up from the
// settings and by the Develop preferences and the aspect-ratio menu (GUI thread); develop
// records made afterwards take the amount and the aspect ratio, and the tone computations copy
// the biases. Pool threads read them while the GUI thread may write, hence atomics (each value
// on its own; no two are read as a pair).
extern std::atomic<float> gAutoDevelopDefaultAmount;     // 1.0 until set
extern std::atomic<float> gAutoDevelopContrastBias;      // 0 until set
extern std::atomic<float> gAutoDevelopTemperatureBias;   // 0 until set
extern std::atomic<float> gAutoDevelopVibranceBias;      // 0 until set
extern std::atomic<int> gCropAspectRatio;                // index of the crop ratio table; 0 until set
// The version of the auto tone and colour model in use: -1 until start-up asks the inference
// service for the latest one (KVComputeLAI::initializeModelVersion); the Develop pane's model
// list changes it.
extern std::atomic<int> gAutoDevelopModelVersion;

// The slider value that shows an amount or a bias (a fraction; 1.0 shows as 100): hundredths,
// truncated toward zero, after a thousandth of a step that takes up the float's error in the
// value / 100 a slider stored (0.53f is 52.99999... hundredths), so every value a slider stored
// shows again as itself while 0.555 still shows as 55. False, and outValue untouched, for a
// value that is no finite number.
bool KVSliderValueForAmount(double inAmount, int& outValue);
