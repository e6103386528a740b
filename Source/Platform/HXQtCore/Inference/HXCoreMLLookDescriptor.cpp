/*
 * Turns a photo into a fixed-length look vector whose dot product with another one measures how
 * alike the two are developed. compute checks the input, workingImages shrinks the photo and
 * converts it to float RGB and Lab, and describe adds every pixel to eight histogram blocks in one
 * zeroed buffer. compute then takes weighted square roots and scales the whole to unit length.
 * describe and the block table in compute both find the blocks by adding up lengths, so the two
 * must keep the same order.
 */
#include "HXCoreMLLookDescriptor.h"

#include "HXQtCore/Graphics/HXCoreImageMat.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QColorSpace>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace {

// Serves twice: as the smallest side that compute accepts, and as the floor for a side after
// shrinking.
constexpr int kMinSide = 8;

// Block sizes, in the order they are written.
constexpr int kToneBins = 48;
constexpr int kChannelBins = 40;
// Each bin is 96 / 12 = 8 units wide. A neutral pixel (a* = b* = 0) falls at position 5.5 on both
// axes, so it is shared equally by the four middle bins.
constexpr int kBalanceBins = 12;       // per axis
constexpr double kBalanceRange = 48.0; // a* and b* from -range to range
constexpr int kChromaBins = 32;
constexpr double kChromaRange = 80.0;
constexpr int kHueBins = 32;
constexpr int kSplitBands = 4;
constexpr int kSplitBins = 6;          // per axis
constexpr double kSplitRange = 36.0;
constexpr int kContrastBins = 24;
constexpr double kContrastRange = 24.0;
constexpr double kFineSigma = 1.5;
constexpr double kCoarseSigma = 6.0;
constexpr int kGrid = 3;
constexpr int kLayoutBins = 8;

// How much each block counts in the cosine (squared, relative to the sum of the squares).
// Colour balance and split toning carry most of what a grade does; the layout block the least,
// being the most about the subject.
constexpr double kToneWeight = 1.0;
constexpr double kChannelWeight = 1.0;
// The squared weights sum to 8.82. Balance and split toning therefore get 2.56 / 8.82, about 29
// percent of the cosine each, and the layout block about 1 percent.
constexpr double kBalanceWeight = 1.6;
constexpr double kChromaWeight = 1.0;
constexpr double kHueWeight = 0.5;
constexpr double kSplitWeight = 1.6;
constexpr double kContrastWeight = 0.6;
constexpr double kLayoutWeight = 0.3;

// 48 + 120 + 144 + 32 + 32 + 144 + 48 + 72 = 640. A changed bin count stops the build here until
// kLength follows.
static_assert(kToneBins + 3 * kChannelBins + kBalanceBins * kBalanceBins + kChromaBins + kHueBins
                      + kSplitBands * kSplitBins * kSplitBins + 2 * kContrastBins + kGrid * kGrid * kLayoutBins
                  == HXCoreMLLookDescriptor::kLength,
              "the blocks fill the descriptor");

// A histogram whose values are spread linearly between the two nearest bin centres.
class SoftHistogram {
public:
    // Borrows the bins and adds to what they hold, so the caller must zero them first and keep
    // them alive. inHigh must be greater than inLow.
    SoftHistogram(double* inBins, int inCount, double inLow, double inHigh)
        : mBins(inBins), mCount(inCount), mLow(inLow), mScale(inCount / (inHigh - inLow))
    {
    }
    void add(double inValue, double inWeight = 1.0)
    {
        // Subtracting 0.5 puts the bin centres on whole numbers. With 48 bins over 0..100, a value
        // of 50 gives 24 - 0.5 = 23.5, half to bin 23 and half to bin 24. Values outside the range
        // count fully in the outer bin.
        const double position = std::clamp((inValue - mLow) * mScale - 0.5, 0.0, double(mCount - 1));
        const int lower = std::min(int(position), mCount - 1);
        const double upperShare = position - lower;
        mBins[lower] += inWeight * (1.0 - upperShare);
        // In the last bin upperShare is 0 after the clamp, so skipping the neighbour loses no
        // weight.
        if (lower + 1 < mCount)
            mBins[lower + 1] += inWeight * upperShare;
    }

private:
    double* mBins;
    int mCount;
    double mLow;
    double mScale;
};

// The same on two axes (row-major, inCount x inCount bins).
void addJoint(double* inBins, int inCount, double inRange, double inA, double inB, double inWeight)
{
    const double scale = inCount / (2.0 * inRange);
    const double pa = std::clamp((inA + inRange) * scale - 0.5, 0.0, double(inCount - 1));
    const double pb = std::clamp((inB + inRange) * scale - 0.5, 0.0, double(inCount - 1));
    const int a0 = std::min(int(pa), inCount - 1);
    const int b0 = std::min(int(pb), inCount - 1);
    const double ta = pa - a0;
    const double tb = pb - b0;
    // At the upper edge both indices name the same bin, but the share of the second is 0 there, so
    // nothing is counted twice.
    const int a1 = std::min(a0 + 1, inCount - 1);
    const int b1 = std::min(b0 + 1, inCount - 1);
    // The four shares are products of the per-axis shares and sum to inWeight.
    inBins[a0 * inCount + b0] += inWeight * (1.0 - ta) * (1.0 - tb);
    inBins[a1 * inCount + b0] += inWeight * ta * (1.0 - tb);
    inBins[a0 * inCount + b1] += inWeight * (1.0 - ta) * tb;
    inBins[a1 * inCount + b1] += inWeight * ta * tb;
}

// Scales the bins to a sum of inShare (nothing for an empty histogram).
void normalise(double* inBins, int inCount, double inShare = 1.0)
{
    double sum = 0.0;
    for (int i = 0; i < inCount; ++i)
        sum += inBins[i];
    // Avoids a division by zero. A tone band without pixels, for example, stays all zero.
    if (sum <= 0.0)
        return;
    for (int i = 0; i < inCount; ++i)
        inBins[i] *= inShare / sum;
}

// The photo as float CIELAB at the working size, with its encoded RGB beside it.
void workingImages(const QImage& inImage, cv::Mat* outRgb, cv::Mat* outLab)
{
    QImage image = inImage;
    // An image without a valid colour space passes through unchanged and is read as sRGB.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image = image.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
    const cv::Mat bgra = HXCoreImageMat::bgra(image);
    // The cap at 1.0 keeps small photos at their own size. A 6000 x 4000 photo gets 256 / 6000 and
    // becomes 256 x 171.
    const double scale = std::min(1.0, double(HXCoreMLLookDescriptor::kWorkingSide) / std::max(bgra.cols, bgra.rows));
    cv::Mat small;
    if (scale < 1.0) {
        // The floor matters for very long strips: 4000 x 20 would shrink to 256 x 1 and becomes
        // 256 x 8 instead, giving up the aspect ratio.
        const cv::Size size(std::max(kMinSide, int(std::lround(bgra.cols * scale))),
                            std::max(kMinSide, int(std::lround(bgra.rows * scale))));
        cv::resize(bgra, small, size, 0, 0, cv::INTER_AREA);
    } else {
        small = bgra;
    }
    cv::Mat rgb8;
    cv::cvtColor(small, rgb8, cv::COLOR_BGRA2RGB);
    // The float Lab conversion expects RGB in 0..1; only then does L* run over 0..100 as the
    // histograms assume.
    rgb8.convertTo(*outRgb, CV_32FC3, 1.0 / 255.0);
    // OpenCV builds its Lab tables on first use without a lock: threads that race there each
    // build them, and all but one set of tables is lost. One conversion on one thread first.
    static std::once_flag sLabTables;
    std::call_once(sLabTables, [] {
        cv::Mat one(1, 1, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5)), lab;
        cv::cvtColor(one, lab, cv::COLOR_RGB2Lab);
    });
    cv::cvtColor(*outRgb, *outLab, cv::COLOR_RGB2Lab);
}

// Both images must have the same size, and ioBins must hold kLength zeros. The blocks are left
// normalised but not yet weighted.
void describe(const cv::Mat& inRgb, const cv::Mat& inLab, std::vector<double>& ioBins)
{
    // Each block starts where the one before ends: offsets 0, 48, 168, 312, 344, 376, 520 and 568.
    double* tone = ioBins.data();
    double* channels = tone + kToneBins;
    double* balance = channels + 3 * kChannelBins;
    double* chroma = balance + kBalanceBins * kBalanceBins;
    double* hue = chroma + kChromaBins;
    double* split = hue + kHueBins;
    double* contrast = split + kSplitBands * kSplitBins * kSplitBins;
    double* layout = contrast + 2 * kContrastBins;

    std::vector<cv::Mat> lab;
    cv::split(inLab, lab);
    cv::Mat fine, coarse;
    // The empty size lets OpenCV derive the kernel from sigma. Reflecting at the border keeps the
    // photo's edges from showing up as contrast.
    cv::GaussianBlur(lab[0], fine, cv::Size(), kFineSigma, kFineSigma, cv::BORDER_REFLECT);
    cv::GaussianBlur(lab[0], coarse, cv::Size(), kCoarseSigma, kCoarseSigma, cv::BORDER_REFLECT);

    SoftHistogram toneHist(tone, kToneBins, 0.0, 100.0);
    SoftHistogram red(channels, kChannelBins, 0.0, 1.0);
    SoftHistogram green(channels + kChannelBins, kChannelBins, 0.0, 1.0);
    SoftHistogram blue(channels + 2 * kChannelBins, kChannelBins, 0.0, 1.0);
    SoftHistogram chromaHist(chroma, kChromaBins, 0.0, kChromaRange);
    SoftHistogram fineHist(contrast, kContrastBins, 0.0, kContrastRange);
    SoftHistogram coarseHist(contrast + kContrastBins, kContrastBins, 0.0, kContrastRange);

    const int rows = inLab.rows;
    const int cols = inLab.cols;
    for (int y = 0; y < rows; ++y) {
        const cv::Vec3f* labRow = inLab.ptr<cv::Vec3f>(y);
        const cv::Vec3f* rgbRow = inRgb.ptr<cv::Vec3f>(y);
        const float* fineRow = fine.ptr<float>(y);
        const float* coarseRow = coarse.ptr<float>(y);
        const int cellY = std::min(kGrid - 1, y * kGrid / rows);
        for (int x = 0; x < cols; ++x) {
            const double l = labRow[x][0];
            const double a = labRow[x][1];
            const double b = labRow[x][2];
            const double c = std::sqrt(a * a + b * b);
            toneHist.add(l);
            red.add(rgbRow[x][0]);
            green.add(rgbRow[x][1]);
            blue.add(rgbRow[x][2]);
            addJoint(balance, kBalanceBins, kBalanceRange, a, b, 1.0);
            chromaHist.add(c);
            // A neutral pixel has no hue angle, and its weight would be 0 anyway.
            if (c > 0.0) {
                // Circular: the share past the last bin centre wraps to the first.
                const double position = (std::atan2(b, a) + M_PI) / (2.0 * M_PI) * kHueBins - 0.5;
                // An angle at either end of the circle, pi or -pi, ends up at 31.5 and is split
                // between bins 31 and 0, so nearly equal hues stay close across the seam.
                const double wrapped = position < 0.0 ? position + kHueBins : position;
                const int lower = std::min(int(wrapped), kHueBins - 1);
                const double upperShare = wrapped - lower;
                hue[lower] += c * (1.0 - upperShare);
                hue[(lower + 1) % kHueBins] += c * upperShare;
            }
            // Bands have hard edges, unlike the bins: L* 62 gives 2.48 and goes to band 2. L* 100
            // gives 4, which the clamp brings back to band 3.
            const int band = std::clamp(int(l / (100.0 / kSplitBands)), 0, kSplitBands - 1);
            addJoint(split + band * kSplitBins * kSplitBins, kSplitBins, kSplitRange, a, b, 1.0);
            // The absolute difference counts lighter and darker detail alike. L* 55 over a blurred
            // 50 gives 5, shared by bins 4 and 5.
            fineHist.add(std::fabs(l - fineRow[x]));
            coarseHist.add(std::fabs(l - coarseRow[x]));
            const int cellX = std::min(kGrid - 1, x * kGrid / cols);
            SoftHistogram(layout + (cellY * kGrid + cellX) * kLayoutBins, kLayoutBins, 0.0, 100.0).add(l);
        }
    }

    // From here each block is brought to a sum of 1 whatever the photo's size, so that the block
    // weights alone set its influence. Blocks made of several histograms divide that sum among
    // them.
    normalise(tone, kToneBins);
    for (int c = 0; c < 3; ++c)
        normalise(channels + c * kChannelBins, kChannelBins, 1.0 / 3.0);
    normalise(balance, kBalanceBins * kBalanceBins);
    normalise(chroma, kChromaBins);
    normalise(hue, kHueBins);
    // A band with few pixels counts as much as a full one. Empty bands add nothing, so with two of
    // the four empty the block sums to 0.5.
    for (int band = 0; band < kSplitBands; ++band)
        normalise(split + band * kSplitBins * kSplitBins, kSplitBins * kSplitBins, 1.0 / kSplitBands);
    normalise(contrast, kContrastBins, 0.5);
    normalise(contrast + kContrastBins, kContrastBins, 0.5);
    for (int cell = 0; cell < kGrid * kGrid; ++cell)
        normalise(layout + cell * kLayoutBins, kLayoutBins, 1.0 / (kGrid * kGrid));
}

} // namespace

int HXCoreMLLookDescriptor::compute(const QImage& inImage, std::vector<float>* outValues)
{
    // On this and the OpenCV failure path outValues is left untouched.
    if (!outValues || inImage.isNull() || inImage.width() < kMinSide || inImage.height() < kMinSide) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    std::vector<double> bins(size_t(kLength), 0.0);
    try {
        cv::Mat rgb, lab;
        workingImages(inImage, &rgb, &lab);
        describe(rgb, lab, bins);
    } catch (const cv::Exception& e) {
        HXLog(HXLogLevel::Error, QStringLiteral("HXCoreMLLookDescriptor: %1").arg(QString::fromStdString(e.what())));
        HX_LOG_STATUS(kHXStatusOpenCVFailure);
        return kHXStatusOpenCVFailure;
    }

    struct Block {
        int length;
        double weight;
    };
    // Must list the blocks in the order in which describe lays them out; a swap would go unnoticed
    // by the length check and put weights on the wrong bins.
    static const std::array<Block, 8> kBlocks = {{
        {kToneBins, kToneWeight},
        {3 * kChannelBins, kChannelWeight},
        {kBalanceBins * kBalanceBins, kBalanceWeight},
        {kChromaBins, kChromaWeight},
        {kHueBins, kHueWeight},
        {kSplitBands * kSplitBins * kSplitBins, kSplitWeight},
        {2 * kContrastBins, kContrastWeight},
        {kGrid * kGrid * kLayoutBins, kLayoutWeight},
    }};
    double squares = 0.0;
    size_t at = 0;
    for (const Block& block : kBlocks) {
        for (int i = 0; i < block.length; ++i, ++at) {
            // With square roots, the product of two descriptors' bins is the square root of p * q,
            // which sums to 1 for equal histograms. A bin of 0.25 in the balance block becomes 1.6
            // * 0.5 = 0.8.
            bins[at] = block.weight * std::sqrt(std::max(0.0, bins[at]));
            squares += bins[at] * bins[at];
        }
    }
    const double norm = std::sqrt(squares);
    outValues->resize(size_t(kLength));
    // Dividing by the norm makes a plain dot product the cosine, also when empty bands or a
    // missing hue left some blocks short.
    for (size_t i = 0; i < bins.size(); ++i)
        (*outValues)[i] = norm > 0.0 ? float(bins[i] / norm) : 0.0f;
    return kHXStatusOK;
}
