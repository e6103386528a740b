#pragma once

#include "HXCore/CBaseCore.h"
#include "HXCore/HXImage.h"
#include "HXCoreImage.h"

// One render of an HXCoreImage into pixels, run by HXCorePixelCreator. Filled by one thread;
// the pixels are there after a successful render.
class HXCorePixelJob : public CBaseCore {
public:
    HXCorePixelJob() = default;
    ~HXCorePixelJob() override;
    HXCorePixelJob(const HXCorePixelJob&) = delete;
    HXCorePixelJob& operator=(const HXCorePixelJob&) = delete;

    // The job holds its own reference on the image.
    void setImage(HXCoreImage* inImage) { mImage = HXRef<HXCoreImage>::retain(inImage); }
    HXCoreImage* image() const { return mImage.get(); }
    // Whether the render may run on the graphics card, and whether it must. This platform
    // renders on the CPU: a render that requires the card is refused.
    void setUseGPU(bool inUseGPU, bool inRequireGPU)
    {
        mUseGPU = inUseGPU;
        mRequireGPU = inRequireGPU;
    }
    bool requiresGPU() const { return mRequireGPU; }
    // Whether the result's pixel grid starts at (0, 0) rather than at the image's own origin.
    // Rendered images here always start at the origin, so either value gives the same pixels.
    void setPixelOriginToZero(bool inZero) { mOriginToZero = inZero; }

    // The rendered pixels, borrowed (retain them to keep them); null before a successful render.
    HXImageRef pixels() const { return mPixels; }
    void setPixels(HXImageRef inPixels);   // the creator's: takes a reference of its own

private:
    HXRef<HXCoreImage> mImage;
    HXImageRef mPixels = nullptr;
    bool mUseGPU = false;
    bool mRequireGPU = false;
    bool mOriginToZero = false;
};
