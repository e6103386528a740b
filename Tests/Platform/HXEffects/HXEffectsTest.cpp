// The effects layer on small matrices whose answers are known.

#include "HXEffects/HXEffects.h"

#include "HXCore/HXStatus.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(HXEffects, VarianceOfLaplacianOfKnownPatterns)
{
    float variance = -1.0f;
    // A flat image has none; a linear ramp has none inside (the border is reflected).
    ASSERT_EQ(HXEffectsVarianceOfLaplacianF(cv::Mat(32, 32, CV_32F, cv::Scalar(0.5)), &variance), kHXStatusOK);
    EXPECT_FLOAT_EQ(variance, 0.0f);

    // A checkerboard of 0 and 1: every Laplacian is +4 or -4 (4 neighbours of the other value).
    cv::Mat board(32, 32, CV_32F);
    for (int y = 0; y < board.rows; ++y)
        for (int x = 0; x < board.cols; ++x)
            board.at<float>(y, x) = float((x + y) % 2);
    ASSERT_EQ(HXEffectsVarianceOfLaplacianF(board, &variance), kHXStatusOK);
    EXPECT_NEAR(variance, 16.0f, 1e-3f);

    EXPECT_EQ(HXEffectsVarianceOfLaplacianF(cv::Mat(), &variance), kHXStatusBadInput);
    EXPECT_EQ(HXEffectsVarianceOfLaplacianF(cv::Mat(4, 4, CV_8U, cv::Scalar(1)), &variance), kHXStatusBadInput);
}

TEST(HXEffects, ImagesBecomeGreyMatricesOfEitherMode)
{
    QImage image(40, 20, QImage::Format_RGB888);
    image.fill(QColor(255, 255, 255));
    image.setPixelColor(3, 2, QColor(0, 0, 0));
    cv::Mat pixels;
    ASSERT_EQ(HXEffectsMatFromImage(image, &pixels), kHXStatusOK);
    EXPECT_EQ(pixels.type(), CV_8UC4);
    EXPECT_EQ(pixels.size(), cv::Size(40, 20));

    cv::Mat gray;
    ASSERT_EQ(HXEffectsConvertImageMode(pixels, kHXEffectsImageModeGray8, &gray), kHXStatusOK);
    EXPECT_EQ(gray.type(), CV_8UC1);
    EXPECT_EQ(gray.at<uchar>(2, 3), 0);
    EXPECT_EQ(gray.at<uchar>(0, 0), 255);
    ASSERT_EQ(HXEffectsConvertImageMode(pixels, kHXEffectsImageModeGrayFloat, &gray), kHXStatusOK);
    EXPECT_EQ(gray.type(), CV_32FC1);
    EXPECT_FLOAT_EQ(gray.at<float>(0, 0), 1.0f);

    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(7);
    ASSERT_EQ(HXEffectsMatFromImage(grey, &pixels), kHXStatusOK);
    EXPECT_EQ(pixels.type(), CV_8UC1);
    EXPECT_EQ(HXEffectsConvertImageMode(pixels, 99, &gray), kHXStatusBadInput);
    EXPECT_EQ(HXEffectsMatFromImage(QImage(), &pixels), kHXStatusBadInput);
    EXPECT_TRUE(pixels.empty());
}

TEST(HXEffects, ScalingTakesTheFactorEitherWay)
{
    const cv::Mat source(400, 1000, CV_8UC1, cv::Scalar(9));
    struct Row { float factor; cv::Size size; };
    const Row table[] = {{2.0f, {2000, 800}}, {0.5f, {500, 200}}, {1.0f, {1000, 400}}, {0.0001f, {1, 1}}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.factor);
        cv::Mat scaled;
        ASSERT_EQ(HXEffectsScaleMat(source, row.factor, &scaled), kHXStatusOK);
        EXPECT_EQ(scaled.size(), row.size);
        EXPECT_EQ(scaled.at<uchar>(0, 0), 9);
    }
    cv::Mat scaled;
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")})
        EXPECT_EQ(HXEffectsScaleMat(source, bad, &scaled), kHXStatusBadInput);
    EXPECT_EQ(HXEffectsScaleMat(cv::Mat(), 1.0f, &scaled), kHXStatusBadInput);
}
