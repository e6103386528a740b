/*
 * Defines the process-wide read-back switch, off until something sets it.
 */
#include "HXCoreTexture.h"

std::atomic<bool> HXCoreTexture::sExtractRGB16FAsRGBA{false};
