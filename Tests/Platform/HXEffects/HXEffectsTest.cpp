// The effects layer on small matrices whose answers are known.

#include "HXEffects/HXEffects.h"

#include "HXCore/HXStatus.h"

#include <QImage>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Squares of 12 pixels every 24 on a mid-grey ground, inContrast (0 to 1) above it: edges both
// ways, as in any photograph, optionally blurred by a Gaussian or smeared sideways by a box.
cv::Mat squares(cv::Size inSize, double inContrast, double inSigma = 0.0, int inSmear = 0)
{
    cv::Mat image(inSize, CV_32F, cv::Scalar(0.4));
    for (int y = 6; y + 12 <= inSize.height; y += 24)
        for (int x = 6; x + 12 <= inSize.width; x += 24)
            image(cv::Rect(x, y, 12, 12)) = 0.4 + inContrast;
    if (inSigma > 0.0)
        cv::GaussianBlur(image, image, cv::Size(0, 0), inSigma);
    if (inSmear > 0)
        cv::blur(image, image, cv::Size(inSmear, 1));
    return image;
}

float measure(const cv::Mat& inImage)
{
    float variance = -1.0f;
    EXPECT_EQ(HXEffectsVarianceOfLaplacianF(inImage, &variance), kHXStatusOK);
    return variance;
}

} // namespace

TEST(HXEffects, BlurMeasureOfKnownPatterns)
{
    // Nothing to see in a flat image or a linear ramp (the border is reflected).
    EXPECT_FLOAT_EQ(measure(cv::Mat(64, 48, CV_32F, cv::Scalar(0.5))), 0.0f);
    cv::Mat ramp(64, 64, CV_32F);
    for (int y = 0; y < ramp.rows; ++y)
        for (int x = 0; x < ramp.cols; ++x)
            ramp.at<float>(y, x) = float(x + y) / 256.0f;
    EXPECT_LT(measure(ramp), 1e-6f);

    const cv::Size size(256, 256);
    const float sharp = measure(squares(size, 0.5));
    EXPECT_GT(sharp, 0.0f);
    // Blur lowers it step by step.
    float previous = sharp;
    for (double sigma : {0.7, 1.0, 1.5, 2.0, 3.0}) {
        const float blurred = measure(squares(size, 0.5, sigma));
        EXPECT_LT(blurred, previous) << sigma;
        previous = blurred;
    }
    // Strong edges blurred read below faint sharp ones: past the contrast floor a tile tells how
    // narrow its edges are, not how strong. The plain variance of the Laplacian puts these two
    // the other way round.
    const cv::Mat faintSharp = squares(size, 0.1);
    const cv::Mat strongBlurred = squares(size, 0.6, 1.0);
    EXPECT_GT(measure(faintSharp), 1.3f * measure(strongBlurred));
    const auto plainVariance = [](const cv::Mat& inImage) {
        cv::Mat laplacian;
        cv::Laplacian(inImage, laplacian, CV_32F);
        cv::Scalar mean, deviation;
        cv::meanStdDev(laplacian, mean, deviation);
        return deviation[0] * deviation[0];
    };
    EXPECT_LT(plainVariance(faintSharp), plainVariance(strongBlurred));
    // Smeared along one direction (camera shake) is as blurry as that direction, though the
    // edges along the smear stay sharp.
    EXPECT_LT(measure(squares(size, 0.5, 0.0, 9)), sharp / 20.0f);
    // The sharpest tiles decide: one sharp patch in a blurred frame (a subject before a soft
    // background) reads as sharp as the patch alone.
    cv::Mat subject = squares(cv::Size(1024, 768), 0.5, 3.0);
    squares(cv::Size(96, 96), 0.5).copyTo(subject(cv::Rect(600, 300, 96, 96)));
    EXPECT_GT(measure(subject), 0.5f * sharp);
    EXPECT_GT(measure(subject), 20.0f * measure(squares(cv::Size(1024, 768), 0.5, 3.0)));
    // An image smaller than a tile is one tile.
    EXPECT_GT(measure(squares(cv::Size(30, 20), 0.5)), 0.0f);

    // 8-bit samples measure as their float conversion does, to the last bit.
    cv::Mat eightBit;
    subject.convertTo(eightBit, CV_8U, 255.0);
    cv::Mat converted;
    eightBit.convertTo(converted, CV_32F, 1.0 / 255.0);
    float fromEightBit = -1.0f;
    ASSERT_EQ(HXEffectsVarianceOfLaplacianF(eightBit, &fromEightBit), kHXStatusOK);
    EXPECT_EQ(fromEightBit, measure(converted));

    float variance = -1.0f;
    EXPECT_EQ(HXEffectsVarianceOfLaplacianF(cv::Mat(), &variance), kHXStatusBadInput);
    EXPECT_EQ(HXEffectsVarianceOfLaplacianF(cv::Mat(4, 4, CV_16U, cv::Scalar(1)), &variance), kHXStatusBadInput);
    EXPECT_EQ(variance, -1.0f);
}

TEST(HXEffects, ImagesBecomeGreyMatricesOfEitherMode)
{
    // Every pixel format the decoders give: the same grey values.
    QImage rgb(40, 20, QImage::Format_RGB888);
    rgb.fill(QColor(255, 255, 255));
    rgb.setPixelColor(3, 2, QColor(0, 0, 0));
    rgb.setPixelColor(4, 2, QColor(200, 100, 50));
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32,
                                  QImage::Format_RGBA8888, QImage::Format_Indexed8}) {
        SCOPED_TRACE(int(format));
        cv::Mat gray;
        ASSERT_EQ(HXEffectsGrayMatFromImage(rgb.convertToFormat(format), &gray), kHXStatusOK);
        EXPECT_EQ(gray.type(), CV_8UC1);
        EXPECT_EQ(gray.size(), cv::Size(40, 20));
        EXPECT_EQ(gray.at<uchar>(2, 3), 0);
        EXPECT_EQ(gray.at<uchar>(0, 0), 255);
        EXPECT_NEAR(gray.at<uchar>(2, 4), 0.299 * 200 + 0.587 * 100 + 0.114 * 50, 1.0);
    }
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(7);
    cv::Mat gray;
    ASSERT_EQ(HXEffectsGrayMatFromImage(grey, &gray), kHXStatusOK);
    EXPECT_EQ(gray.at<uchar>(7, 7), 7);

    // A view of a grey image reads its pixels where they are, and outlives the caller's image
    // through the holder; any other image is converted into a matrix of its own.
    QImage holder;
    cv::Mat view;
    {
        QImage shortLived = grey.copy();
        ASSERT_EQ(HXEffectsGrayViewOfImage(shortLived, &holder, &view), kHXStatusOK);
        EXPECT_EQ(view.data, holder.constBits());
    }
    EXPECT_EQ(view.at<uchar>(7, 7), 7);
    ASSERT_EQ(HXEffectsGrayViewOfImage(rgb, &holder, &view), kHXStatusOK);
    EXPECT_TRUE(holder.isNull());
    EXPECT_EQ(view.at<uchar>(2, 3), 0);
    EXPECT_EQ(HXEffectsGrayViewOfImage(QImage(), &holder, &view), kHXStatusBadInput);

    // Modes from 8-bit matrices of one, three or four channels.
    cv::Mat converted;
    ASSERT_EQ(HXEffectsConvertImageMode(gray, kHXEffectsImageModeGrayFloat, &converted), kHXStatusOK);
    EXPECT_EQ(converted.type(), CV_32FC1);
    EXPECT_FLOAT_EQ(converted.at<float>(0, 0), 7.0f / 255.0f);
    ASSERT_EQ(HXEffectsConvertImageMode(cv::Mat(2, 2, CV_8UC3, cv::Scalar(255, 255, 255)), kHXEffectsImageModeGray8,
                                        &converted),
              kHXStatusOK);
    EXPECT_EQ(converted.at<uchar>(1, 1), 255);
    EXPECT_EQ(HXEffectsConvertImageMode(gray, 99, &converted), kHXStatusBadInput);
    EXPECT_EQ(HXEffectsConvertImageMode(cv::Mat(2, 2, CV_32F), kHXEffectsImageModeGray8, &converted), kHXStatusBadInput);
    EXPECT_EQ(HXEffectsGrayMatFromImage(QImage(), &gray), kHXStatusBadInput);
    EXPECT_TRUE(gray.empty());
}

TEST(HXEffects, ScalingTakesTheFactorEitherWay)
{
    // 400 rows by 1000 columns; cv::Size in the table names the width first, so a factor of 2
    // gives {2000, 800}.
    const cv::Mat source(400, 1000, CV_8UC1, cv::Scalar(9));
    struct Row { float factor; cv::Size size; };
    // With 0.0001 the sides would be 0.1 and 0.04 pixels; the result is held at one pixel each
    // way.
    const Row table[] = {{2.0f, {2000, 800}}, {0.5f, {500, 200}}, {1.0f, {1000, 400}}, {0.0001f, {1, 1}}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.factor);
        cv::Mat scaled;
        ASSERT_EQ(HXEffectsScaleMat(source, row.factor, &scaled), kHXStatusOK);
        EXPECT_EQ(scaled.size(), row.size);
        // The source has one value throughout, so the answer does not depend on the interpolation
        // used.
        EXPECT_EQ(scaled.at<uchar>(0, 0), 9);
    }
    cv::Mat scaled;
    // NaN fails every ordered comparison, so a check for factor <= 0 alone would let it through.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")})
        EXPECT_EQ(HXEffectsScaleMat(source, bad, &scaled), kHXStatusBadInput);
    EXPECT_EQ(HXEffectsScaleMat(cv::Mat(), 1.0f, &scaled), kHXStatusBadInput);
}
