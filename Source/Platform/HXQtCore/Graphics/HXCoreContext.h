#pragma once

#include <atomic>

// Process-wide switches of the OpenGL rendering contexts, set once by start-up's graphics
// check from what the driver reported.
class HXCoreContext {
public:
    // An extra glFlush after each pass, which older ATI drivers need.
    static void setATIExtraFlush(bool inEnabled) { sATIExtraFlush.store(inEnabled); }
    static bool atiExtraFlush() { return sATIExtraFlush.load(); }
    // Keeps to the features every 3.3 core driver has.
    static std::atomic<bool> sGPUCompatibilityMode;

private:
    static std::atomic<bool> sATIExtraFlush;
};
