/*
 * Answers the memory and card-name queries from the graphics engine and the hardware check.
 */
#include "HXUtilsGraphics.h"

#include "HXCoreGraphicsEngine.h"
#include "HXCoreImageHardwareInfo.h"

int HXUtilsGetVRAMDedicatedVideoMemoryInMB()
{
    // Bytes to whole megabytes, rounded down: 1,572,864 >> 20 is 1.
    return static_cast<int>(HXCoreGraphicsEngine::dedicatedVRAMInBytes() >> 20);
}

int HXUtilsGetVRAMDedicatedSystemMemoryInMB()
{
    return 0;
}

int HXUtilsGetVRAMSharedSystemMemoryInMB()
{
    return 0;
}

CFStringRef HXUtilsGetVideoCardCopy()
{
    const QString renderer = HXCoreImageHardwareInfo::openGLRenderer();
    return renderer.isEmpty() ? nullptr : HXCFStringCreate(renderer);
}
