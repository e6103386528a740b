#pragma once

#include "HXCore/CBaseCore.h"
#include "HXCoreImage.h"

// A filter that turns its input image about the image's centre (HXCoreImage::rotatedImage).
// One filter may serve many images: set the input and the angle, take the output, repeat.
// One thread at a time.
class HXCoreFilterRotationTransform {
public:
    HXCoreFilterRotationTransform() = default;
    HXCoreFilterRotationTransform(const HXCoreFilterRotationTransform&) = delete;
    HXCoreFilterRotationTransform& operator=(const HXCoreFilterRotationTransform&) = delete;

    // The filter holds its own reference on the input.
    void setInputImage(HXCoreImage* inImage) { mInput = HXRef<HXCoreImage>::retain(inImage); }
    // Degrees; positive turns clockwise on the screen.
    void setAngle(float inDegrees) { mAngle = inDegrees; }
    // A new image (the caller releases it) of the input turned by the angle; null without input.
    HXCoreImage* outputImage() const { return HXCoreImage::rotatedImage(mInput.get(), mAngle); }

private:
    HXRef<HXCoreImage> mInput;
    float mAngle = 0.0f;
};
