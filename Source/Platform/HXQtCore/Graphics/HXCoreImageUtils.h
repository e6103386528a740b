#pragma once

// Figures the image pipeline sizes its caches by. Any thread.
class HXCoreImageUtils {
public:
    // The graphics card's own memory in MB, as start-up measured it (0: none of its own).
    static void setPhysicalVRAMInMegabytes(int inMegabytes);
    static int physicalVRAMInMegabytes();
    // Whether documents keep their base pixels as textures of the graphics card: never on this
    // platform, which renders on the CPU.
    static bool useBasePixelTextures() { return false; }
};
