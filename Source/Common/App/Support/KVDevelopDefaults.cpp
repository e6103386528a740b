/*
 * Defines the single shared copy of each auto-develop value; constant initialisation makes them
 * readable from any static initialiser.
 */
#include "KVDevelopDefaults.h"

std::atomic<float> gAutoDevelopDefaultAmount{1.0f};
std::atomic<float> gAutoDevelopContrastBias{0.0f};
std::atomic<float> gAutoDevelopTemperatureBias{0.0f};
std::atomic<float> gAutoDevelopVibranceBias{0.0f};
std::atomic<int> gCropAspectRatio{0};
std::atomic<int> gAutoDevelopModelVersion{-1};
