#include "KVDevelopDefaults.h"

float gAutoDevelopDefaultAmount = 1.0f;
float gAutoDevelopContrastBias = 0.0f;
float gAutoDevelopTemperatureBias = 0.0f;
float gAutoDevelopVibranceBias = 0.0f;
int gCropAspectRatio = 0;
