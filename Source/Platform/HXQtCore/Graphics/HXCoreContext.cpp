/*
 * Defines the two atomic rendering switches, both off until set.
 */
#include "HXCoreContext.h"

std::atomic<bool> HXCoreContext::sGPUCompatibilityMode{false};
std::atomic<bool> HXCoreContext::sATIExtraFlush{false};
