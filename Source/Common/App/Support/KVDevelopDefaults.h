#pragma once

// Process-wide auto-develop defaults, owned by the develop assistance: set at start-up from
// the settings and by the Develop preferences; develop records made afterwards take them.
// Defined in the frame library because the service start-up (below the develop library)
// writes them. GUI thread.
extern float gAutoDevelopDefaultAmount;       // 1.0 until set
extern float gAutoDevelopContrastBias;        // 0 until set
extern float gAutoDevelopTemperatureBias;     // 0 until set
extern float gAutoDevelopVibranceBias;        // 0 until set
extern int gCropAspectRatio;                  // index 0 to 4; 0 until set
