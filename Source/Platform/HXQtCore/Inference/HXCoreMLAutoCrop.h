#pragma once

#include "HXCore/HXColorProfile.h"
#include "HXCore/HXGeometry.h"
#include "HXCore/HXImage.h"
#include "IHXCoreMLFeatureProvider.h"

#include <QVector>

// Auto crop ("auto-crop") of levelled photos, by a deterministic geometric method: the largest
// rectangle of the asked aspect ratio that fits inside the photo's frame once the frame is
// turned by the level angle, moved from the frame's centre towards the centroid of the image's
// gradient energy as far as the frame allows. No trained model is involved.
//
// Each image is the photo rendered turned by its angle (HXCoreImage::rotatedImage: the canvas
// is the turned frame's bounding box); the size is the unturned photo's. The ratio is width :
// height taken in the photo's orientation (2 : 3 crops a landscape photo 3 : 2), as the host's
// crop tool does; 0 : 0 asks for the largest rectangle of any shape. The content weight is the
// share (0..1) of the way from the frame's centre to the content centroid that the crop's
// centre should go. The result is the crop in fractions of the turned frame's bounding box
// (x, y, width, height, each within 0..1).
class HXCoreMLAutoCrop : public IHXCoreMLFeatureProvider {
public:
    // The content centroid is measured on a copy at most this many pixels on its long side.
    static constexpr int kContentSize = 256;

    HXCoreMLAutoCrop() = default;
    ~HXCoreMLAutoCrop() override;
    HXCoreMLAutoCrop(const HXCoreMLAutoCrop&) = delete;
    HXCoreMLAutoCrop& operator=(const HXCoreMLAutoCrop&) = delete;

    CFStringRef problem() const override { return kHXCoreMLProblemAutoCrop; }
    int evaluate(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress) override;

    // Appends an image (the provider holds its own references); its index is the image count
    // before the call. The profile may be null (sRGB).
    void addImage(HXImageRef inRotatedImage, HXColorProfileRef inProfile, float inAngle, HXSizeF inSize,
                  HXRational inAspect, float inContentWeight);
    int imageCount() const { return int(mImages.size()); }
    // After evaluate returned 0; the full frame (0, 0, 1, 1) for an index out of range.
    HXRectF cropRIForImage(int inIndex) const;

    // The analysis of one image, for tests and benchmarks. A size with a side of 0 or less (or
    // not a number) gives the full frame.
    static HXRectF cropRect(const QImage& inRotatedImage, float inAngle, HXSizeF inSize, HXRational inAspect,
                            float inContentWeight);

private:
    struct Input {
        HXImageRef image = nullptr;
        HXColorProfileRef profile = nullptr;
        float angle = 0.0f;
        HXSizeF size;
        HXRational aspect;
        float contentWeight = 0.0f;
    };
    QVector<Input> mImages;
    QVector<HXRectF> mCrops;
};
