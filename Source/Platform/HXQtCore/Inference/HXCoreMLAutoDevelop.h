#pragma once

#include "HXCore/HXColorProfile.h"
#include "HXCore/HXImage.h"
#include "IHXCoreMLFeatureProvider.h"

// Auto tone and colour ("auto-develop-acr") of one rendition of a photo, by a deterministic
// classical method: statistics of the luminance histogram for the tone values and of the
// chroma distribution for vibrance and saturation; for the white balance, the light under which
// the largest group of the pixels is grey (a scene's saturated colours take no part), trusted as
// far as that group is large, with a little of the grey edge where it is not. No trained model is
// involved.
//
// The outputs are in the host's terms before any amount is applied: exposure in EV (within
// -5..5); contrast, highlights, shadows, whites, blacks, vibrance and saturation as fractions
// of the host's slider range (-1..1, the host's -100..100 divided by 100); temperature in
// kelvin and tint as absolute values that correct the light's colour relative to the as-shot
// white balance given as input: light that exists, 2500..12000 K and tint -40..40 (widened to take
// in an as-shot value outside them), and the as-shot values when the photo shows nothing to tell
// the light by.
//
// The rendition is read as 8-bit sRGB; at most about a quarter of a million pixels of it, on an
// even grid, enter the statistics.
class HXCoreMLAutoDevelop : public IHXCoreMLFeatureProvider {
public:
    HXCoreMLAutoDevelop() = default;
    ~HXCoreMLAutoDevelop() override;
    HXCoreMLAutoDevelop(const HXCoreMLAutoDevelop&) = delete;
    HXCoreMLAutoDevelop& operator=(const HXCoreMLAutoDevelop&) = delete;

    CFStringRef problem() const override { return kHXCoreMLProblemAutoDevelop; }
    int evaluate(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress) override;

    // Inputs. The provider holds its own references on the image and the profile; a profile
    // other than sRGB is refused by evaluate (kHXStatusNotSupported), none means sRGB.
    void setInputImage(HXImageRef inImage);
    void setInputColorProfile(HXColorProfileRef inProfile);
    // The photo's as-shot white balance; a temperature of 0 or less stands for daylight (5500 K).
    void setTemperature(float inKelvin) { mAsShotTemperature = inKelvin; }
    void setTint(float inTint) { mAsShotTint = inTint; }

    // Outputs, valid after evaluate returned 0.
    float exposure() const { return mExposure; }
    float contrast() const { return mContrast; }
    float highlights() const { return mHighlights; }
    float shadows() const { return mShadows; }
    float whites() const { return mWhites; }
    float blacks() const { return mBlacks; }
    float temperature() const { return mTemperature; }
    float tint() const { return mTint; }
    float vibrance() const { return mVibrance; }
    float saturation() const { return mSaturation; }

private:
    HXImageRef mImage = nullptr;
    HXColorProfileRef mProfile = nullptr;
    float mAsShotTemperature = 0.0f;
    float mAsShotTint = 0.0f;

    float mExposure = 0.0f;
    float mContrast = 0.0f;
    float mHighlights = 0.0f;
    float mShadows = 0.0f;
    float mWhites = 0.0f;
    float mBlacks = 0.0f;
    float mTemperature = 0.0f;
    float mTint = 0.0f;
    float mVibrance = 0.0f;
    float mSaturation = 0.0f;
};
