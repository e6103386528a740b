#pragma once

#include <atomic>

// Process-wide switches of the image pipeline's textures.
class HXCoreTexture {
public:
    // Reads back half-float RGB textures as RGBA, which Intel drivers need.
    static std::atomic<bool> sExtractRGB16FAsRGBA;
};
