#pragma once

#include "HXCoreMLTensor.h"
#include "IHXCoreMLFeatureProvider.h"

#include "HXCore/HXColorProfile.h"
#include "HXCore/HXImage.h"

// The image encoder ("image-embedding"): turns one rendition of a photo into the look
// descriptor of HXCoreMLLookDescriptor, a {1, 640} tensor of L2-normalised values whose cosine
// (their dot product) says how alike two photos are developed. A classical, deterministic
// method: histograms of tone, colour, saturation, local contrast and tonal layout.
class HXCoreMLImageEncoder : public IHXCoreMLFeatureProvider {
public:
    static constexpr int kEmbeddingLength = 640;

    HXCoreMLImageEncoder() = default;
    ~HXCoreMLImageEncoder() override;
    HXCoreMLImageEncoder(const HXCoreMLImageEncoder&) = delete;
    HXCoreMLImageEncoder& operator=(const HXCoreMLImageEncoder&) = delete;

    CFStringRef problem() const override { return kHXCoreMLProblemImageEmbedding; }
    int evaluate(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress) override;

    // The input: the encoder holds its own references. inProfile names the colour space of the
    // pixels when the image carries none (null: sRGB); a profile without a colour space is
    // kHXStatusBadInput, as is a null image.
    int initializeWithColorProfile(HXImageRef inImage, HXColorProfileRef inProfile);

    // The embedding, {1, 640}; empty until evaluate returned 0.
    const HXCoreMLTensor& outputTensor() const { return mOutput; }

    // The embedding of one image directly, without the service (tests, benchmarks).
    static int encode(const QImage& inImage, HXCoreMLTensor* outTensor);

private:
    HXImageRef mImage = nullptr;
    HXColorProfileRef mProfile = nullptr;
    HXCoreMLTensor mOutput;
};
