#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QtGlobal>

// The rendering engine the image pipeline uses: 0 Vulkan, 1 OpenGL (the default). Only OpenGL
// exists in this build; the Vulkan calls succeed without doing anything so start-up reads the
// same on every platform. GUI thread for the setters; the getters from any thread.
class HXCoreGraphicsEngine {
public:
    enum Type : int { kVulkan = 0, kOpenGL = 1 };

    static void setGraphicsEngine(int inType);
    static int graphicsEngine();
    // Counts every setGraphicsEngine call (tests tell "not called" from "called with 1").
    static int setGraphicsEngineCallCount();

    // No Vulkan loader is used here: always 0.
    static int initializeVulkan(CFStringRef inProductKey);
    // The graphics card's own memory in bytes as the kernel driver reports it (amdgpu's
    // mem_info_vram_total); 0 when no driver reports one (integrated and software renderers).
    static qint64 dedicatedVRAMInBytes();
};
