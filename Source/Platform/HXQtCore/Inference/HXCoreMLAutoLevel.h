#pragma once

#include "HXCore/HXColorProfile.h"
#include "HXCore/HXImage.h"
#include "IHXCoreMLFeatureProvider.h"

#include <QVector>

// Auto level ("auto-level") of photos, by a deterministic classical method: the pixels of the
// image's straight edges (Canny edges whose local structure is one-directional), each read as
// part of a tilted horizontal or vertical line; the dominant tilt among them, a histogram peak
// refined to the mean of the pixels around it, is the photo's tilt. No trained model is
// involved.
//
// The result for each image is the angle in degrees (within about -15..15) that levels it when the
// image is turned by it about its centre, positive turning clockwise on the screen (the
// convention of HXCoreImage::rotatedImage); 0 when the image shows too few straight edges to
// tell. Images are analysed at most kAnalysisSize pixels on their long side; the job's thread
// count spreads the images over threads.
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
