#pragma once

#include "HXCore/HXColorProfile.h"
#include "HXCore/HXImage.h"
#include "IHXCoreMLFeatureProvider.h"

#include <QVector>

// Auto level ("auto-level") of photos, by a deterministic classical method: the image's straight
// line segments (HXCoreMLLineSegments), long and contrasted enough to be structure rather than a
// stem or a hair, and not along the frame's own edge, in two families. Near-horizontal lines give
// the tilt where they are parallel (a horizon, a frontal line), less those that recede to a point
// at one side (rails, shelves, deck boards); near-vertical lines through the point where they
// meet, since verticals converge when the camera looks up or down and only the line from the
// centre to that point is plumb in a level photo. The families must agree, or one clearly
// outweigh the other; the answer must rest on enough long lines, spread over the frame or one
// spanning most of it, and more of them for a larger tilt, or on both families agreeing where
// neither alone is enough. No trained model is involved.
//
// The result for each image is the angle in degrees (within -15..15) that levels it when the
// image is turned by it about its centre, positive turning clockwise on the screen (the
// convention of HXCoreImage::rotatedImage); exactly 0 when the evidence is weak, so a photo
// without level lines is never turned. Images are analysed at most kAnalysisSize pixels on their
// long side; the job's thread count spreads the images over threads.
class HXCoreMLAutoLevel : public IHXCoreMLFeatureProvider {
public:
    static constexpr int kAnalysisSize = 640;

    HXCoreMLAutoLevel() = default;
    ~HXCoreMLAutoLevel() override;
    HXCoreMLAutoLevel(const HXCoreMLAutoLevel&) = delete;
    HXCoreMLAutoLevel& operator=(const HXCoreMLAutoLevel&) = delete;

    CFStringRef problem() const override { return kHXCoreMLProblemAutoLevel; }
    int evaluate(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress) override;

    // Appends an image (the provider holds its own references); its index is the image count
    // before the call. The profile may be null (sRGB).
    void addImage(HXImageRef inImage, HXColorProfileRef inProfile);
    int imageCount() const { return int(mImages.size()); }
    // After evaluate returned 0; 0 for an index out of range.
    float angleForImage(int inIndex) const;

    // The analysis of one image, for tests and benchmarks: the levelling angle of the pixels.
    static float levelAngle(const QImage& inImage);

private:
    struct Input {
        HXImageRef image = nullptr;
        HXColorProfileRef profile = nullptr;
    };
    QVector<Input> mImages;
    QVector<float> mAngles;
};
