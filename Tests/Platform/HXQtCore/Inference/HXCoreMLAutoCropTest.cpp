// Auto crop: the largest rectangle of the asked ratio inside the turned frame, moved towards
// the photo's content as far as the frame allows.

#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLAutoCrop.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

#include "Support/KVImageTestSupport.h"
#include "Support/KVTestImages.h"
#include "Support/KVTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;


// Whether the crop (fractions of the turned frame's bounding box) lies inside the frame of a
// W x H photo turned by inDegrees, to within inSlack pixels.
bool insideTurnedFrame(const HXRectF& inCrop, double inWidth, double inHeight, double inDegrees, double inSlack = 0.5)
{
    // A turned W x H frame has a bounding box of W|cos| + H|sin| by W|sin| + H|cos|. The crop's
    // fractions refer to that box, not to the photo.
    const double r = inDegrees * kPi / 180.0, c = std::cos(r), s = std::sin(r);
    const double boxWidth = inWidth * std::abs(c) + inHeight * std::abs(s);
    const double boxHeight = inWidth * std::abs(s) + inHeight * std::abs(c);
    const double xs[] = {inCrop.x, inCrop.x + inCrop.width};
    const double ys[] = {inCrop.y, inCrop.y + inCrop.height};
    // Both shapes are convex, so the crop lies inside the frame exactly when its four corners do.
    for (double fx : xs) {
        for (double fy : ys) {
            const double dx = fx * boxWidth - boxWidth / 2.0, dy = fy * boxHeight - boxHeight / 2.0;
            // Turns the corner's offset from the centre back by the angle, into the photo's own
            // axes, where the test is a plain comparison with half the width and height. For 200 x
            // 100 at 90 degrees the box is 100 x 200; its corner (0, 0) has the offset (-50,
            // -100), which becomes (-100, 50), just on the frame's corner.
            const double u = c * dx + s * dy, v = -s * dx + c * dy;
            if (std::abs(u) > inWidth / 2.0 + inSlack || std::abs(v) > inHeight / 2.0 + inSlack)
                return false;
        }
    }
    return true;
}

} // namespace

TEST(HXCoreMLAutoCrop, LargestRectangleOfRatioInsideTurnedFrame)
{
    const QImage photo = KVTest::testImage(QStringLiteral("building.jpg"));
    if (photo.isNull())
        GTEST_SKIP() << "building.jpg absent from " << KVTest::imagesDir().toStdString();
    // The size before turning: cropRect gets it beside the turned pixels, whose own size is that
    // of the bounding box.
    const HXSizeF size = HXSizeToHXSizeF(photo.size());
    // 0:0 leaves the shape free. The others are written in portrait form, although the photo is
    // landscape.
    const HXRational ratios[] = {{0, 0}, {2, 3}, {4, 5}, {3, 4}, {5, 7}};
    for (float angle : {0.0f, 3.0f, -5.0f, 12.0f}) {
        const QImage rotated = KVTest::turnedImage(photo, angle);
        const double r = angle * kPi / 180.0;
        // Computed anew instead of read from the turned image, whose whole-pixel size would upset
        // the ratio check to 1e-3.
        const double boxWidth = size.width * std::abs(std::cos(r)) + size.height * std::abs(std::sin(r));
        const double boxHeight = size.width * std::abs(std::sin(r)) + size.height * std::abs(std::cos(r));
        for (const HXRational& ratio : ratios) {
            for (float weight : {0.0f, 0.25f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "angle " << angle << " ratio " << ratio.width << ":" << ratio.height
                                                << " weight " << weight);
                const HXRectF crop = HXCoreMLAutoCrop::cropRect(rotated, angle, size, ratio, weight);
                EXPECT_TRUE(insideTurnedFrame(crop, size.width, size.height, angle));
                EXPECT_GE(crop.x, 0.0f);
                EXPECT_GE(crop.y, 0.0f);
                EXPECT_LE(crop.x + crop.width, 1.0f + 1e-6f);
                EXPECT_LE(crop.y + crop.height, 1.0f + 1e-6f);
                if (!ratio.isFree()) {
                    // The ratio in the photo's orientation: the landscape photo gets 3:2, 5:4...
                    const double wanted = double(std::max(ratio.width, ratio.height)) / std::min(ratio.width, ratio.height);
                    EXPECT_NEAR(crop.width * boxWidth / (crop.height * boxHeight), wanted, 1e-3);
                }
                // Largest: one per cent more in both sides no longer fits, wherever it sits.
                const HXRectF grown{crop.x - crop.width * 0.005f, crop.y - crop.height * 0.005f, crop.width * 1.01f,
                                    crop.height * 1.01f};
                EXPECT_FALSE(insideTurnedFrame(grown, size.width, size.height, angle, 0.0) &&
                             grown.x >= 0.0f && grown.y >= 0.0f);
            }
        }
    }
    // Not turned and of any shape: the whole photo.
    const HXRectF whole = HXCoreMLAutoCrop::cropRect(photo, 0.0f, size, HXRational{0, 0}, 0.25f);
    EXPECT_EQ(whole, (HXRectF{0.0f, 0.0f, 1.0f, 1.0f}));
}

// A 4:5 crop (5:4 in the landscape photo's orientation) of a 2:1 photo whose detail sits at
// the right: it stays centred without content weight and moves right with it, more so with
// full weight.
TEST(HXCoreMLAutoCrop, FollowsContent)
{
    const QImage detail = KVTest::testImage(QStringLiteral("baboon.jpg"));
    if (detail.isNull())
        GTEST_SKIP() << "baboon.jpg absent from " << KVTest::imagesDir().toStdString();
    QImage photo(1200, 600, QImage::Format_RGB32);
    photo.fill(QColor(128, 128, 128));
    // The detail covers x 700 to 1199, right of the middle at 600, and the rest is flat grey. The
    // temporary painter is destroyed at the end of the statement, so painting has finished before
    // the photo is read.
    QPainter(&photo).drawImage(QRect(700, 50, 500, 500), detail);
    const HXSizeF size = HXSizeToHXSizeF(photo.size());
    // At full height the crop is 600 * 5 / 4 = 750 pixels wide, or 0.625 of the photo. Centred it
    // starts at 0.1875, and it can move right as far as 0.375.
    const HXRectF centred = HXCoreMLAutoCrop::cropRect(photo, 0.0f, size, HXRational{4, 5}, 0.0f);
    const HXRectF pulled = HXCoreMLAutoCrop::cropRect(photo, 0.0f, size, HXRational{4, 5}, 0.25f);
    const HXRectF followed = HXCoreMLAutoCrop::cropRect(photo, 0.0f, size, HXRational{4, 5}, 1.0f);
    EXPECT_NEAR(centred.x + centred.width / 2.0f, 0.5f, 1e-4);
    // Asks for a visible move, at least 24 of the 1200 pixels, not a rounding difference.
    EXPECT_GT(pulled.x, centred.x + 0.02f);
    EXPECT_GT(followed.x, pulled.x);
    for (const HXRectF& crop : {centred, pulled, followed}) {
        EXPECT_NEAR(crop.height, 1.0f, 1e-5);      // full height: 5:4 is taller than the photo
        EXPECT_NEAR(crop.width, 600.0f * 5.0f / 4.0f / 1200.0f, 1e-5);
    }
}

TEST(HXCoreMLAutoCrop, DegenerateSizesGiveFullFrame)
{
    QImage photo(100, 80, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    const HXRectF full{0.0f, 0.0f, 1.0f, 1.0f};
    // The full frame is the answer to a zero width, a negative height, and a NaN angle or width.
    // NaN needs its own care, because a comparison such as "<= 0" is false for it.
    EXPECT_EQ(HXCoreMLAutoCrop::cropRect(photo, 3.0f, HXSizeF{0.0f, 80.0f}, HXRational{2, 3}, 0.25f), full);
    EXPECT_EQ(HXCoreMLAutoCrop::cropRect(photo, 3.0f, HXSizeF{100.0f, -1.0f}, HXRational{2, 3}, 0.25f), full);
    EXPECT_EQ(HXCoreMLAutoCrop::cropRect(photo, std::nanf(""), HXSizeF{100.0f, 80.0f}, HXRational{2, 3}, 0.25f), full);
    EXPECT_EQ(HXCoreMLAutoCrop::cropRect(photo, 0.0f, HXSizeF{std::nanf(""), 80.0f}, HXRational{}, 0.25f), full);
}

TEST(HXCoreMLAutoCrop, BatchThroughService)
{
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    // The service has to be started before it can name a model or run a job.
    ASSERT_EQ(service->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
    CFStringRef model = nullptr;
    int version = 0;
    ASSERT_EQ(service->latestModelInfoForProblem(kHXCoreMLProblemAutoCrop, &version, &model), kHXStatusOK);
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    HXRef<HXCoreMLAutoCrop> provider = HXRef<HXCoreMLAutoCrop>::make();
    const struct { float angle; HXRational ratio; } inputs[] = {{0.0f, {0, 0}}, {4.0f, {4, 5}}, {-2.0f, {2, 3}}};
    for (const auto& input : inputs) {
        const QImage rotated = KVTest::turnedImage(photo, input.angle);
        HXImageRef pixels = HXImageCreateWithQImage(rotated);
        // The order of adding fixes the index under which each crop is read back below.
        provider->addImage(pixels, nullptr, input.angle, HXSizeToHXSizeF(photo.size()), input.ratio, 0.25f);
        HXImageRelease(pixels);
    }
    HXRef<HXCoreMLInferenceJob> job = HXRef<HXCoreMLInferenceJob>::make();
    job->setModelID(model);
    job->setProvider(provider.get());
    // As many threads as images, so crops may finish in any order and must still land at their own
    // index.
    job->mThreadCount = 3;
    ASSERT_EQ(service->scheduleJobSync(job.get()), kHXStatusOK);
    for (int i = 0; i < 3; ++i) {
        const QImage rotated = KVTest::turnedImage(photo, inputs[i].angle);
        // Compared exactly: the batch must give the very result of a direct call with the same
        // pixels, angle, ratio and weight.
        EXPECT_EQ(provider->cropRIForImage(i), HXCoreMLAutoCrop::cropRect(rotated, inputs[i].angle,
                                                                          HXSizeToHXSizeF(photo.size()), inputs[i].ratio,
                                                                          0.25f))
            << i;
    }
    // Just the indices 0 to 2 were added; one beyond them gives the full frame instead of failing.
    EXPECT_EQ(provider->cropRIForImage(7), (HXRectF{0.0f, 0.0f, 1.0f, 1.0f}));
    // The service is shared, so it is stopped here for later tests to start it afresh.
    service->shutdown();
}
