#include "HXCoreMLAutoCrop.h"

#include "HXCoreMLForEachImage.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Graphics/HXCoreImageMat.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The content centroid ignores a margin along the frame's edges, where the turned canvas's
// black corners would add edges of their own.
constexpr double kContentMargin = 0.04;

const HXRectF kFullFrame{0.0f, 0.0f, 1.0f, 1.0f};

struct Frame {
    double width = 0, height = 0;     // the unturned photo
    double cosine = 1, sine = 0;      // of the signed angle
    double boxWidth = 0, boxHeight = 0;

    // Bounding-box coordinates (origin at the box corner) to the frame's own axes about its
    // centre, and back.
    void toFrame(double inX, double inY, double* outU, double* outV) const
    {
        const double dx = inX - boxWidth / 2.0, dy = inY - boxHeight / 2.0;
        *outU = cosine * dx + sine * dy;
        *outV = -sine * dx + cosine * dy;
    }
    void toBox(double inU, double inV, double* outX, double* outY) const
    {
        *outX = boxWidth / 2.0 + cosine * inU - sine * inV;
        *outY = boxHeight / 2.0 + sine * inU + cosine * inV;
    }
};

// The largest rectangle of any shape inside the turned frame (it is centred).
void largestRectangle(const Frame& inFrame, double* outWidth, double* outHeight)
{
    const double w = inFrame.width, h = inFrame.height;
    const double sa = std::abs(inFrame.sine), ca = std::abs(inFrame.cosine);
    const bool widthIsLonger = w >= h;
    const double longSide = widthIsLonger ? w : h, shortSide = widthIsLonger ? h : w;
    if (shortSide <= 2.0 * sa * ca * longSide || std::abs(sa - ca) < 1e-10) {
        // Two opposite corners touch the frame's long sides.
        const double x = 0.5 * shortSide;
        *outWidth = widthIsLonger ? x / sa : x / ca;
        *outHeight = widthIsLonger ? x / ca : x / sa;
    } else {
        const double cos2 = ca * ca - sa * sa;
        *outWidth = (w * ca - h * sa) / cos2;
        *outHeight = (h * ca - w * sa) / cos2;
    }
}

// The largest rectangle of the ratio (in the photo's orientation) inside the turned frame.
void largestRectangle(const Frame& inFrame, const HXRational& inAspect, double* outWidth, double* outHeight)
{
    double ratio = double(inAspect.width) / double(inAspect.height);
    if (inFrame.width != inFrame.height && (inFrame.width > inFrame.height) != (inAspect.width > inAspect.height))
        ratio = 1.0 / ratio;
    const double sa = std::abs(inFrame.sine), ca = std::abs(inFrame.cosine);
    const double width = std::min(inFrame.width / (ca + sa / ratio), inFrame.height / (sa + ca / ratio));
    *outWidth = width;
    *outHeight = width / ratio;
}

// The centroid of the gradient energy inside the frame, in bounding-box coordinates; the box's
// centre when the image is flat or missing.
void contentCentroid(const QImage& inImage, const Frame& inFrame, double* outX, double* outY)
{
    *outX = inFrame.boxWidth / 2.0;
    *outY = inFrame.boxHeight / 2.0;
    cv::Mat gray = HXCoreImageMat::gray(inImage);
    if (gray.empty())
        return;
    const int longSide = std::max(gray.cols, gray.rows);
    if (longSide > HXCoreMLAutoCrop::kContentSize) {
        const double scale = double(HXCoreMLAutoCrop::kContentSize) / longSide;
        cv::resize(gray, gray, cv::Size(), scale, scale, cv::INTER_AREA);
    }
    cv::Mat dx, dy;
    cv::Sobel(gray, dx, CV_32F, 1, 0);
    cv::Sobel(gray, dy, CV_32F, 0, 1);
    const double toBoxX = inFrame.boxWidth / gray.cols, toBoxY = inFrame.boxHeight / gray.rows;
    const double uLimit = inFrame.width / 2.0 * (1.0 - kContentMargin);
    const double vLimit = inFrame.height / 2.0 * (1.0 - kContentMargin);
    double total = 0.0, sumX = 0.0, sumY = 0.0;
    for (int y = 0; y < gray.rows; ++y) {
        const float* gx = dx.ptr<float>(y);
        const float* gy = dy.ptr<float>(y);
        const double boxY = (y + 0.5) * toBoxY;
        for (int x = 0; x < gray.cols; ++x) {
            const double boxX = (x + 0.5) * toBoxX;
            double u = 0.0, v = 0.0;
            inFrame.toFrame(boxX, boxY, &u, &v);
            if (std::abs(u) > uLimit || std::abs(v) > vLimit)
                continue;
            const double energy = double(gx[x]) * gx[x] + double(gy[x]) * gy[x];
            total += energy;
            sumX += energy * boxX;
            sumY += energy * boxY;
        }
    }
    if (total > 0.0) {
        *outX = sumX / total;
        *outY = sumY / total;
    }
}

} // namespace

HXCoreMLAutoCrop::~HXCoreMLAutoCrop()
{
    for (const Input& input : mImages) {
        HXImageRelease(input.image);
        HXColorProfileRelease(input.profile);
    }
}

void HXCoreMLAutoCrop::addImage(HXImageRef inRotatedImage, HXColorProfileRef inProfile, float inAngle, HXSizeF inSize,
                                HXRational inAspect, float inContentWeight)
{
    HXImageRetain(inRotatedImage);
    HXColorProfileRetain(inProfile);
    mImages.append(Input{inRotatedImage, inProfile, inAngle, inSize, inAspect, inContentWeight});
}

HXRectF HXCoreMLAutoCrop::cropRIForImage(int inIndex) const
{
    return inIndex >= 0 && inIndex < mCrops.size() ? mCrops[inIndex] : kFullFrame;
}

HXRectF HXCoreMLAutoCrop::cropRect(const QImage& inRotatedImage, float inAngle, HXSizeF inSize, HXRational inAspect,
                                   float inContentWeight)
{
    // Negated tests so that NaN sizes and angles fail them too.
    if (!(inSize.width > 0.0f) || !(inSize.height > 0.0f) || !std::isfinite(inSize.width) ||
        !std::isfinite(inSize.height) || !std::isfinite(inAngle))
        return kFullFrame;
    Frame frame;
    frame.width = inSize.width;
    frame.height = inSize.height;
    const double radians = double(inAngle) * kPi / 180.0;
    frame.cosine = std::cos(radians);
    frame.sine = std::sin(radians);
    const double ca = std::abs(frame.cosine), sa = std::abs(frame.sine);
    frame.boxWidth = frame.width * ca + frame.height * sa;
    frame.boxHeight = frame.width * sa + frame.height * ca;

    double width = 0.0, height = 0.0;
    if (inAspect.isFree())
        largestRectangle(frame, &width, &height);
    else
        largestRectangle(frame, inAspect, &width, &height);

    // The crop's centre may move within a box (in the frame's axes) that keeps every corner
    // inside the frame; the point of that box nearest to the wanted centre is taken.
    const double uRoom = std::max(0.0, frame.width / 2.0 - (width / 2.0 * ca + height / 2.0 * sa));
    const double vRoom = std::max(0.0, frame.height / 2.0 - (width / 2.0 * sa + height / 2.0 * ca));
    double centreX = frame.boxWidth / 2.0, centreY = frame.boxHeight / 2.0;
    const double weight = std::clamp(double(inContentWeight), 0.0, 1.0);
    if (weight > 0.0 && (uRoom > 0.0 || vRoom > 0.0)) {
        double contentX = 0.0, contentY = 0.0;
        contentCentroid(inRotatedImage, frame, &contentX, &contentY);
        double u = 0.0, v = 0.0;
        frame.toFrame(centreX + weight * (contentX - centreX), centreY + weight * (contentY - centreY), &u, &v);
        frame.toBox(std::clamp(u, -uRoom, uRoom), std::clamp(v, -vRoom, vRoom), &centreX, &centreY);
    }

    HXRectF crop;
    crop.width = float(std::clamp(width / frame.boxWidth, 0.0, 1.0));
    crop.height = float(std::clamp(height / frame.boxHeight, 0.0, 1.0));
    crop.x = float(std::clamp((centreX - width / 2.0) / frame.boxWidth, 0.0, 1.0 - double(crop.width)));
    crop.y = float(std::clamp((centreY - height / 2.0) / frame.boxHeight, 0.0, 1.0 - double(crop.height)));
    return crop;
}

int HXCoreMLAutoCrop::evaluate(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress)
{
    // Written by index from several threads: a plain vector, which never copies behind the scenes.
    std::vector<HXRectF> crops(size_t(mImages.size()), kFullFrame);
    HX_CHECK(HXCoreMLForEachImage(
        int(mImages.size()), inModel.threadCount, inProgress, "HXCoreMLAutoCrop",
        [this](int inIndex) { return mImages.at(inIndex).image; },
        [this, &crops](int inIndex, const QImage& inPixels) {
            const Input& input = mImages.at(inIndex);
            crops[size_t(inIndex)] = cropRect(inPixels, input.angle, input.size, input.aspect, input.contentWeight);
        }));
    mCrops = QVector<HXRectF>(crops.begin(), crops.end());
    return kHXStatusOK;
}
