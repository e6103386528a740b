/*
 * Manages the job's counted reference on its pixels.
 */
#include "HXCorePixelJob.h"

HXCorePixelJob::~HXCorePixelJob()
{
    HXImageRelease(mPixels);
}

void HXCorePixelJob::setPixels(HXImageRef inPixels)
{
    // Retained first, in case inPixels already is mPixels.
    HXImageRetain(inPixels);
    HXImageRelease(mPixels);
    mPixels = inPixels;
}
