/*
 * Holds an image and an optional fallback colour profile, and on evaluation turns the pixels into
 * a one-row tensor by way of the look descriptor.
 */
#include "HXCoreMLImageEncoder.h"

#include "HXCoreMLLookDescriptor.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

static_assert(HXCoreMLImageEncoder::kEmbeddingLength == HXCoreMLLookDescriptor::kLength,
              "the embedding is the look descriptor");

HXCoreMLImageEncoder::~HXCoreMLImageEncoder()
{
    HXImageRelease(mImage);
    HXColorProfileRelease(mProfile);
}

int HXCoreMLImageEncoder::initializeWithColorProfile(HXImageRef inImage, HXColorProfileRef inProfile)
{
    if (!inImage || (inProfile && !HXColorProfileGetColorSpace(inProfile).isValid())) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // Retained before the old one is released, so passing the image already held cannot free it in
    // between.
    HXImageRetain(inImage);
    HXImageRelease(mImage);
    mImage = inImage;
    HXColorProfileRetain(inProfile);
    HXColorProfileRelease(mProfile);
    mProfile = inProfile;
    // An embedding of the previous image must not pass for one of the new image.
    mOutput = HXCoreMLTensor();
    return kHXStatusOK;
}

int HXCoreMLImageEncoder::evaluate(const HXCoreMLModelInfo&, HXProgressRef)
{
    QImage pixels = HXImageGetQImage(mImage);
    // The image's own colour space wins; the profile is set on the local QImage only.
    if (!pixels.colorSpace().isValid() && mProfile)
        pixels.setColorSpace(HXColorProfileGetColorSpace(mProfile));
    HX_CHECK(encode(pixels, &mOutput));
    return kHXStatusOK;
}

int HXCoreMLImageEncoder::encode(const QImage& inImage, HXCoreMLTensor* outTensor)
{
    std::vector<float> values;
    // A failure returns here, leaving outTensor as it was.
    HX_CHECK(HXCoreMLLookDescriptor::compute(inImage, &values));
    *outTensor = HXCoreMLTensor(HXCoreMLShape{1, kEmbeddingLength}, std::move(values));
    return kHXStatusOK;
}
