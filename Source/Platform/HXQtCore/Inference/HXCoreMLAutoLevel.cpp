#include "HXCoreMLAutoLevel.h"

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

// Edge pixels: Canny on the blurred image, from the same Scharr gradients that give each edge
// pixel its direction through the structure tensor (the gradients' products summed over a 5 x 5
// window), which is far more precise than any one gradient. Only pixels whose tensor is
// clearly one-directional (coherence) count, so texture, foliage and corners drop out and
// straight edges remain. The Canny thresholds are those of Sobel gradients times 4, the ratio
// of the Scharr kernel's weights to Sobel's.
constexpr double kBlurSigma = 1.0;   // in pixels of the analysed image
constexpr double kCannyLow = 160.0;
constexpr double kCannyHigh = 480.0;
constexpr int kTensorRadius = 2;
constexpr double kMinCoherence = 0.8;

// Each pixel's tilt from its nearer axis (-45..45) goes into a histogram of 0.1-degree bins,
// smoothed over 0.6 degrees and weighted towards small tilts. The peak is sought within
// kMaxTilt only: edges further off (a facade's receding lines, a diagonal stem) are perspective
// or subject, hardly ever a tilt of the camera, though they count among all the edges the peak
// must stand out from. From the peak, the mean tilt of the pixels within kInlierDegrees is
// taken, and the window re-centred on it a few times.
constexpr double kBinDegrees = 0.1;
constexpr int kBins = int(90.0 / kBinDegrees);
constexpr double kSmoothDegrees = 0.6;
constexpr double kMaxTilt = 15.0;
constexpr double kPriorDegrees = 15.0;
constexpr double kInlierDegrees = 1.0;
constexpr int kRecentreRounds = 6;

// Evidence needed: the inliers' weight (about their length in pixels) in long sides of the
// analysed image, and how much denser they are than if the pixels' tilts were spread evenly.
constexpr double kMinInlierLength = 1.0;
constexpr double kMinContrast = 2.5;

struct EdgePixel {
    float tilt;     // degrees from its axis: positive turns clockwise on the screen
    float weight;   // its coherence
};

std::vector<EdgePixel> edgePixelsOf(const cv::Mat& inGray, double* outLongSide)
{
    // Blurring at full size and then sampling linearly costs a fraction of an area resize and
    // gives the same blurred image at the analysed size.
    cv::Mat blurred;
    const int longSide = std::max(inGray.cols, inGray.rows);
    if (longSide > HXCoreMLAutoLevel::kAnalysisSize) {
        const double scale = double(HXCoreMLAutoLevel::kAnalysisSize) / longSide;
        cv::Mat full;
        cv::GaussianBlur(inGray, full, cv::Size(0, 0), kBlurSigma / scale);
        cv::resize(full, blurred, cv::Size(), scale, scale, cv::INTER_LINEAR);
    } else {
        cv::GaussianBlur(inGray, blurred, cv::Size(0, 0), kBlurSigma);
    }
    *outLongSide = std::max(blurred.cols, blurred.rows);
    cv::Mat gx, gy, edges;
    cv::Scharr(blurred, gx, CV_16S, 1, 0);
    cv::Scharr(blurred, gy, CV_16S, 0, 1);
    cv::Canny(gx, gy, edges, kCannyLow, kCannyHigh, true);
    std::vector<EdgePixel> pixels;
    pixels.reserve(size_t(cv::countNonZero(edges)));
    for (int y = kTensorRadius; y < blurred.rows - kTensorRadius; ++y) {
        const uchar* edge = edges.ptr<uchar>(y);
        for (int x = kTensorRadius; x < blurred.cols - kTensorRadius; ++x) {
            if (!edge[x])
                continue;
            double xx = 0.0, yy = 0.0, xy = 0.0;
            for (int dy = -kTensorRadius; dy <= kTensorRadius; ++dy) {
                const short* rowX = gx.ptr<short>(y + dy) + x;
                const short* rowY = gy.ptr<short>(y + dy) + x;
                for (int dx = -kTensorRadius; dx <= kTensorRadius; ++dx) {
                    const double u = rowX[dx], v = rowY[dx];
                    xx += u * u;
                    yy += v * v;
                    xy += u * v;
                }
            }
            const double trace = xx + yy;
            if (trace <= 0.0)
                continue;
            const double difference = xx - yy;
            const double coherence = std::sqrt(difference * difference + 4.0 * xy * xy) / trace;
            if (coherence < kMinCoherence)
                continue;
            // The gradient's direction, turned a quarter: the edge's; folded to the nearer axis.
            const double direction = 0.5 * std::atan2(2.0 * xy, difference) * 180.0 / kPi + 90.0;
            double tilt = std::fmod(direction + 45.0, 90.0);
            if (tilt < 0.0)
                tilt += 90.0;
            pixels.push_back({float(tilt - 45.0), float(coherence)});
        }
    }
    return pixels;
}

// The dominant tilt of the edge pixels; false without enough evidence.
bool dominantTilt(const std::vector<EdgePixel>& inPixels, double inLongSide, double* outTilt)
{
    std::vector<double> histogram(size_t(kBins), 0.0);
    double total = 0.0;
    for (const EdgePixel& p : inPixels) {
        total += p.weight;
        const double prior = 1.0 / (1.0 + (p.tilt / kPriorDegrees) * (p.tilt / kPriorDegrees));
        histogram[size_t(std::clamp(int((p.tilt + 45.0) / kBinDegrees), 0, kBins - 1))] += p.weight * prior;
    }
    if (total <= 0.0)
        return false;
    // Smoothing wraps around: -45 and 45 are the same direction.
    const double sigma = kSmoothDegrees / kBinDegrees;
    const int reach = int(3.0 * sigma);
    std::vector<double> kernel(size_t(2 * reach + 1));
    for (int d = -reach; d <= reach; ++d)
        kernel[size_t(d + reach)] = std::exp(-0.5 * d * d / (sigma * sigma));
    int peak = 0;
    double best = -1.0;
    for (int b = int((45.0 - kMaxTilt) / kBinDegrees); b < int((45.0 + kMaxTilt) / kBinDegrees); ++b) {
        double sum = 0.0;
        for (int d = -reach; d <= reach; ++d)
            sum += kernel[size_t(d + reach)] * histogram[size_t((b + d + kBins) % kBins)];
        if (sum > best) {
            best = sum;
            peak = b;
        }
    }
    double tilt = -45.0 + (peak + 0.5) * kBinDegrees;
    double weight = 0.0;
    for (int round = 0; round < kRecentreRounds; ++round) {
        double sum = 0.0;
        weight = 0.0;
        for (const EdgePixel& p : inPixels) {
            double offset = p.tilt - tilt;
            offset -= 90.0 * std::round(offset / 90.0);
            if (std::abs(offset) <= kInlierDegrees) {
                weight += p.weight;
                sum += p.weight * offset;
            }
        }
        if (weight <= 0.0)
            return false;
        tilt += sum / weight;
    }
    const double evenShare = 2.0 * kInlierDegrees / 90.0;
    if (weight < kMinInlierLength * inLongSide || weight / total < kMinContrast * evenShare)
        return false;
    *outTilt = tilt - 90.0 * std::round(tilt / 90.0);
    return true;
}

} // namespace

HXCoreMLAutoLevel::~HXCoreMLAutoLevel()
{
    for (const Input& input : mImages) {
        HXImageRelease(input.image);
        HXColorProfileRelease(input.profile);
    }
}

void HXCoreMLAutoLevel::addImage(HXImageRef inImage, HXColorProfileRef inProfile)
{
    HXImageRetain(inImage);
    HXColorProfileRetain(inProfile);
    mImages.append(Input{inImage, inProfile});
}

float HXCoreMLAutoLevel::angleForImage(int inIndex) const
{
    return inIndex >= 0 && inIndex < mAngles.size() ? mAngles[inIndex] : 0.0f;
}

float HXCoreMLAutoLevel::levelAngle(const QImage& inImage)
{
    const cv::Mat gray = HXCoreImageMat::gray(inImage);
    if (gray.empty())
        return 0.0f;
    double longSide = 0.0;
    double tilt = 0.0;
    if (!dominantTilt(edgePixelsOf(gray, &longSide), longSide, &tilt))
        return 0.0f;
    // Turning by minus the tilt straightens the lines.
    return float(-tilt);
}

int HXCoreMLAutoLevel::evaluate(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress)
{
    // Written by index from several threads: a plain vector, which never copies behind the scenes.
    std::vector<float> angles(size_t(mImages.size()), 0.0f);
    HX_CHECK(HXCoreMLForEachImage(
        int(mImages.size()), inModel.threadCount, inProgress, "HXCoreMLAutoLevel",
        [this](int inIndex) { return mImages.at(inIndex).image; },
        [&angles](int inIndex, const QImage& inPixels) { angles[size_t(inIndex)] = levelAngle(inPixels); }));
    mAngles = QVector<float>(angles.begin(), angles.end());
    return kHXStatusOK;
}
