// Line segments for the auto level: a straight edge is found with its direction to a few
// hundredths of a degree and its length, texture and curves give no long segment, and input it
// cannot read gives none.

#include "HXQtCore/Inference/HXCoreMLLineSegments.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A mid-grey image with a little noise and, drawn anti-aliased, a dark bar from the centre out
// both ways at inDegrees (positive turning clockwise on the screen, y down).
cv::Mat barImage(double inDegrees, double inLength)
{
    cv::Mat image(480, 640, CV_8UC1);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(-3, 3);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            image.at<uchar>(y, x) = uchar(128 + noise(random));
    const double a = inDegrees * kPi / 180.0;
    const cv::Point2d centre(320, 240), half(0.5 * inLength * std::cos(a), 0.5 * inLength * std::sin(a));
    // Drawn at 16 times the resolution for sub-pixel ends.
    constexpr int kShift = 4;
    auto fixed = [](const cv::Point2d& inPoint) { return cv::Point(int(std::lround(inPoint.x * 16)), int(std::lround(inPoint.y * 16))); };
    cv::line(image, fixed(centre - half), fixed(centre + half), cv::Scalar(40), 5, cv::LINE_AA, kShift);
    return image;
}

double directionOf(const HXCoreMLLineSegment& inSegment)
{
    double d = std::atan2(inSegment.to.y - inSegment.from.y, inSegment.to.x - inSegment.from.x) * 180.0 / kPi;
    // As a line, 0..180.
    while (d < 0.0)
        d += 180.0;
    while (d >= 180.0)
        d -= 180.0;
    return d;
}

double lengthOf(const HXCoreMLLineSegment& inSegment)
{
    return std::hypot(inSegment.to.x - inSegment.from.x, inSegment.to.y - inSegment.from.y);
}

} // namespace

// The edges of a bar are found along their whole length, at the bar's direction.
TEST(HXCoreMLLineSegments, FindsStraightEdgesWithTheirDirection)
{
    for (const double degrees : {0.0, 0.7, 3.0, -12.0, 88.5, 95.0}) {
        SCOPED_TRACE(degrees);
        const std::vector<HXCoreMLLineSegment> segments = HXCoreMLDetectLineSegments(barImage(degrees, 300.0), 40.0);
        ASSERT_GE(segments.size(), 2u) << "a segment for each side of the bar";
        double expected = degrees;
        while (expected < 0.0)
            expected += 180.0;
        double total = 0.0;
        for (const HXCoreMLLineSegment& s : segments) {
            double error = std::abs(directionOf(s) - expected);
            error = std::min(error, 180.0 - error);
            EXPECT_LT(error, 0.05);
            total += lengthOf(s);
        }
        // (A side may come in two collinear pieces, as the detector it follows may give it.)
        EXPECT_NEAR(total, 600.0, 60.0) << "both sides, nearly whole";
    }
}

TEST(HXCoreMLLineSegments, TextureCurvesAndShortEdgesGiveNoLongSegment)
{
    cv::Mat texture(480, 640, CV_8UC1);
    cv::randu(texture, cv::Scalar(0), cv::Scalar(256));
    cv::GaussianBlur(texture, texture, cv::Size(0, 0), 1.5);
    cv::normalize(texture, texture, 0, 255, cv::NORM_MINMAX);
    EXPECT_TRUE(HXCoreMLDetectLineSegments(texture, 40.0).empty());

    cv::Mat circle(480, 640, CV_8UC1, cv::Scalar(128));
    cv::circle(circle, cv::Point(320, 240), 150, cv::Scalar(30), 5, cv::LINE_AA);
    for (const HXCoreMLLineSegment& s : HXCoreMLDetectLineSegments(circle, 40.0))
        EXPECT_LT(lengthOf(s), 110.0) << "an arc is cut down to the part that is nearly straight";

    EXPECT_TRUE(HXCoreMLDetectLineSegments(barImage(5.0, 30.0), 40.0).empty());
}

TEST(HXCoreMLLineSegments, UnreadableInputGivesNone)
{
    EXPECT_TRUE(HXCoreMLDetectLineSegments(cv::Mat(), 10.0).empty());
    EXPECT_TRUE(HXCoreMLDetectLineSegments(cv::Mat(2, 2, CV_8UC1, cv::Scalar(0)), 1.0).empty());
    cv::Mat colour(100, 100, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::rectangle(colour, cv::Rect(20, 20, 60, 60), cv::Scalar(255, 255, 255), cv::FILLED);
    EXPECT_TRUE(HXCoreMLDetectLineSegments(colour, 10.0).empty()) << "one channel only";
    cv::Mat flat(200, 300, CV_8UC1, cv::Scalar(90));
    EXPECT_TRUE(HXCoreMLDetectLineSegments(flat, 10.0).empty());
}
