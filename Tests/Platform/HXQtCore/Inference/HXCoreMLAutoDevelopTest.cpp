// Auto tone and colour on real photographs: exposure follows the photo's brightness, the other
// values stay within the host's ranges, and a colour cast moves the white balance the right way.

#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLAutoDevelop.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "HXQtCore/Inference/HXCoreMLToneStatistics.h"

#include "Support/KVTestImages.h"
#include "Support/KVTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char* const kPhotos[] = {"fruits.jpg", "baboon.jpg", "building.jpg", "aloeL.jpg", "rubberwhale1.png",
                               "elephants-1920x1080.jpg", "wood-2560x1920.jpg", "ladybird-2560x1600.jpg"};

// The photo with its linear light scaled per channel (clipped at white), as a camera would
// record it at another exposure or under light of another colour.
QImage relit(const QImage& inImage, double inRed, double inGreen, double inBlue)
{
    QImage image = inImage.convertToFormat(QImage::Format_RGB32);
    auto scale = [](int inValue, double inGain) {
        const double linear = HXCoreMLToneStatistics::linearFromEncoded(inValue / 255.0) * inGain;
        return int(std::lround(HXCoreMLToneStatistics::encodedFromLinear(linear) * 255.0));
    };
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(scale(qRed(line[x]), inRed), scale(qGreen(line[x]), inGreen), scale(qBlue(line[x]), inBlue));
    }
    return image;
}

struct Result {
    int status = -1;
    float exposure, contrast, highlights, shadows, whites, blacks, temperature, tint, vibrance, saturation;
};

Result autoDevelop(const QImage& inImage, float inAsShotKelvin = 5000.0f, float inAsShotTint = 3.0f)
{
    HXRef<HXCoreMLAutoDevelop> provider = HXRef<HXCoreMLAutoDevelop>::make();
    HXImageRef pixels = HXImageCreateWithQImage(inImage);
    provider->setInputImage(pixels);
    HXImageRelease(pixels);
    HXColorProfileRef profile = HXColorProfileCreateStandard(kHXColorProfileSRGB);
    provider->setInputColorProfile(profile);
    HXColorProfileRelease(profile);
    provider->setTemperature(inAsShotKelvin);
    provider->setTint(inAsShotTint);
    Result r;
    r.status = provider->evaluate(HXCoreMLModelInfo(), nullptr);
    r.exposure = provider->exposure();
    r.contrast = provider->contrast();
    r.highlights = provider->highlights();
    r.shadows = provider->shadows();
    r.whites = provider->whites();
    r.blacks = provider->blacks();
    r.temperature = provider->temperature();
    r.tint = provider->tint();
    r.vibrance = provider->vibrance();
    r.saturation = provider->saturation();
    return r;
}

void expectInHostRanges(const Result& inResult)
{
    EXPECT_GE(inResult.exposure, -5.0f);
    EXPECT_LE(inResult.exposure, 5.0f);
    for (float value : {inResult.contrast, inResult.highlights, inResult.shadows, inResult.whites, inResult.blacks,
                        inResult.vibrance, inResult.saturation}) {
        EXPECT_GE(value, -1.0f);
        EXPECT_LE(value, 1.0f);
    }
    EXPECT_GE(inResult.temperature, 2000.0f);
    EXPECT_LE(inResult.temperature, 50000.0f);
    EXPECT_GE(inResult.tint, -150.0f);
    EXPECT_LE(inResult.tint, 150.0f);
}

} // namespace

TEST(HXCoreMLAutoDevelop, ExposureFollowsBrightnessOfRealPhotographs)
{
    for (const char* name : kPhotos) {
        SCOPED_TRACE(name);
        const QImage photo = KVTest::testImage(QString::fromLatin1(name));
        if (photo.isNull())
            GTEST_SKIP() << name << " absent from " << KVTest::imagesDir().toStdString();
        const Result original = autoDevelop(photo);
        const Result darker = autoDevelop(relit(photo, 0.5, 0.5, 0.5));
        const Result brighter = autoDevelop(relit(photo, 2.0, 2.0, 2.0));
        ASSERT_EQ(original.status, kHXStatusOK);
        ASSERT_EQ(darker.status, kHXStatusOK);
        ASSERT_EQ(brighter.status, kHXStatusOK);
        // One stop darker asks for most of a stop more; one stop brighter (with highlights
        // clipped by the brightening) for clearly less.
        EXPECT_GT(darker.exposure, original.exposure + 0.7f);
        EXPECT_LT(brighter.exposure, original.exposure - 0.4f);
        for (const Result* r : {&original, &darker, &brighter})
            expectInHostRanges(*r);
    }
}

TEST(HXCoreMLAutoDevelop, ColourCastMovesWhiteBalance)
{
    const QImage photo = KVTest::testImage(QStringLiteral("building.jpg"));
    if (photo.isNull())
        GTEST_SKIP() << "building.jpg absent from " << KVTest::imagesDir().toStdString();
    const Result neutral = autoDevelop(photo);
    const Result bluish = autoDevelop(relit(photo, 0.8, 1.0, 1.25));
    const Result reddish = autoDevelop(relit(photo, 1.25, 1.0, 0.8));
    const Result greenish = autoDevelop(relit(photo, 0.9, 1.15, 0.9));
    // Bluish light is corrected with a warmer (higher) temperature, reddish with a cooler one;
    // a green cast with a magenta (higher) tint.
    EXPECT_GT(bluish.temperature, neutral.temperature + 300.0f);
    EXPECT_LT(reddish.temperature, neutral.temperature - 300.0f);
    EXPECT_GT(greenish.tint, neutral.tint + 5.0f);
    // Without an as-shot temperature the estimate is relative to daylight.
    const Result daylight = autoDevelop(photo, 0.0f, 0.0f);
    EXPECT_EQ(daylight.status, kHXStatusOK);
    expectInHostRanges(daylight);
}

TEST(HXCoreMLAutoDevelop, RefusesMissingImage)
{
    HXRef<HXCoreMLAutoDevelop> provider = HXRef<HXCoreMLAutoDevelop>::make();
    EXPECT_EQ(provider->evaluate(HXCoreMLModelInfo(), nullptr), kHXStatusBadInput);
}

TEST(HXCoreMLAutoDevelop, RunsThroughService)
{
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    ASSERT_EQ(service->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
    int version = -1;
    ASSERT_EQ(service->latestVersionForProblem(kHXCoreMLProblemAutoDevelop, &version), kHXStatusOK);
    CFStringRef model = nullptr;
    ASSERT_EQ(service->modelIDForProblem(kHXCoreMLProblemAutoDevelop, version, &model), kHXStatusOK);

    QImage grey(320, 200, QImage::Format_RGB32);
    grey.fill(QColor(40, 40, 40));   // dark and flat: brighten, nothing else to do
    HXRef<HXCoreMLAutoDevelop> provider = HXRef<HXCoreMLAutoDevelop>::make();
    HXImageRef pixels = HXImageCreateWithQImage(grey);
    provider->setInputImage(pixels);
    HXImageRelease(pixels);
    HXRef<HXCoreMLInferenceJob> job = HXRef<HXCoreMLInferenceJob>::make();
    job->setModelID(model);
    job->setProvider(provider.get());
    ASSERT_EQ(service->scheduleJobSync(job.get()), kHXStatusOK);
    EXPECT_GT(provider->exposure(), 1.0f);
    EXPECT_EQ(provider->vibrance(), 0.0f);
    EXPECT_EQ(provider->saturation(), 0.0f);
    service->shutdown();
}
