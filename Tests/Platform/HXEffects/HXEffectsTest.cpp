// The effects layer on small matrices whose answers are known.

#include "HXEffects/HXEffects.h"

#include "HXCore/HXStatus.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(HXEffects, VarianceOfLaplacianOfKnownPatterns)
{
    // No variance can be negative, so a result that was never written would show.
    float variance = -1.0f;
    // A flat image has none; a linear ramp has none inside (the border is reflected).
    ASSERT_EQ(HXEffectsVarianceOfLaplacianF(cv::Mat(32, 32, CV_32F, cv::Scalar(0.5)), &variance), kHXStatusOK);
    EXPECT_FLOAT_EQ(variance, 0.0f);

    // A checkerboard of 0 and 1: every Laplacian is +4 or -4 (4 neighbours of the other value).
    cv::Mat board(32, 32, CV_32F);
    // The border fits the pattern only if reflection skips the edge pixel itself: column -1 reads
    // column 1, whose value is the opposite of column 0.
    for (int y = 0; y < board.rows; ++y)
        for (int x = 0; x < board.cols; ++x)
            board.at<float>(y, x) = float((x + y) % 2);
    ASSERT_EQ(HXEffectsVarianceOfLaplacianF(board, &variance), kHXStatusOK);
    // Half the values are +4 and half -4, so the mean is 0 and the variance is 4 * 4 = 16.
    EXPECT_NEAR(variance, 16.0f, 1e-3f);

    EXPECT_EQ(HXEffectsVarianceOfLaplacianF(cv::Mat(), &variance), kHXStatusBadInput);
    // An 8-bit matrix is refused, not converted.
    EXPECT_EQ(HXEffectsVarianceOfLaplacianF(cv::Mat(4, 4, CV_8U, cv::Scalar(1)), &variance), kHXStatusBadInput);
}

TEST(HXEffects, ImagesBecomeGreyMatricesOfEitherMode)
{
    // Every pixel format the decoders give: the same grey values.
    QImage rgb(40, 20, QImage::Format_RGB888);
    rgb.fill(QColor(255, 255, 255));
    // QImage takes x before y, while cv::Mat::at takes the row first: pixel (3, 2) is read below
    // as at(2, 3).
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
        // The weights give 59.8 + 58.7 + 5.7 = 124.2; the tolerance of 1 leaves room for rounding
        // in the conversion.
        EXPECT_NEAR(gray.at<uchar>(2, 4), 0.299 * 200 + 0.587 * 100 + 0.114 * 50, 1.0);
    }
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(7);
    cv::Mat gray;
    ASSERT_EQ(HXEffectsGrayMatFromImage(grey, &gray), kHXStatusOK);
    EXPECT_EQ(gray.at<uchar>(7, 7), 7);

    // Modes from 8-bit matrices of one, three or four channels.
    cv::Mat converted;
    ASSERT_EQ(HXEffectsConvertImageMode(gray, kHXEffectsImageModeGrayFloat, &converted), kHXStatusOK);
    EXPECT_EQ(converted.type(), CV_32FC1);
    // The float mode maps 0 to 255 onto 0 to 1, so 7 becomes about 0.0275.
    EXPECT_FLOAT_EQ(converted.at<float>(0, 0), 7.0f / 255.0f);
    ASSERT_EQ(HXEffectsConvertImageMode(cv::Mat(2, 2, CV_8UC3, cv::Scalar(255, 255, 255)), kHXEffectsImageModeGray8,
                                        &converted),
              kHXStatusOK);
    EXPECT_EQ(converted.at<uchar>(1, 1), 255);
    EXPECT_EQ(HXEffectsConvertImageMode(gray, 99, &converted), kHXStatusBadInput);
    // The conversion takes 8-bit input only, the reverse of the variance function, which wants
    // floats.
    EXPECT_EQ(HXEffectsConvertImageMode(cv::Mat(2, 2, CV_32F), kHXEffectsImageModeGray8, &converted), kHXStatusBadInput);
    EXPECT_EQ(HXEffectsGrayMatFromImage(QImage(), &gray), kHXStatusBadInput);
    // The matrix still held the 8 by 8 image from above, so a failure has to clear the output.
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
