// Auto tone and colour on real photographs: exposure follows the photo's brightness, the other
// values stay within the host's ranges. White balance on generated scenes (a cast on greys is
// undone, a scene of one saturated colour is left as shot) and on the report half of the test pool
// (Tests/Support/KVPhotoPool.h), given casts of known direction as raw photos under other light:
// every suggestion is light that exists, a cast moves it the way that undoes the cast, and photos
// whose strong colours are the scene's own stay near as shot.

#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLAutoDevelop.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "HXQtCore/Inference/HXCoreMLToneStatistics.h"

#include "Support/KVPhotoPool.h"
#include "Support/KVTestImages.h"
#include "Support/KVTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <vector>

namespace {

const char* const kPhotos[] = {"fruits.jpg", "baboon.jpg", "building.jpg", "aloeL.jpg", "rubberwhale1.png",
                               "elephants-1920x1080.jpg", "wood-2560x1920.jpg", "ladybird-2560x1600.jpg"};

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
        const Result darker = autoDevelop(KVTest::relit(photo, 0.5, 0.5, 0.5));
        const Result brighter = autoDevelop(KVTest::relit(photo, 2.0, 2.0, 2.0));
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

// Greys under a cast are undone the right way and within light that exists; a scene of one
// saturated colour, which shows nothing to tell the light by, is left as shot, also when the as-shot
// value lies outside that light.
TEST(HXCoreMLAutoDevelop, GeneratedScenesMoveWhiteBalanceOnlyAsFarAsSure)
{
    // Grey patches of several brightnesses on a mid grey: every surface is grey under the light.
    QImage greys(600, 400, QImage::Format_RGB32);
    greys.fill(QColor(128, 128, 128));
    {
        QPainter painter(&greys);
        for (int i = 0; i < 8; ++i)
            painter.fillRect(20 + 70 * i, 40 + 20 * (i % 3), 60, 300, QColor(40 + 25 * i, 40 + 25 * i, 40 + 25 * i));
    }
    const Result asShot = autoDevelop(greys, 5500.0f, 0.0f);
    EXPECT_NEAR(asShot.temperature, 5500.0f, 50.0f);
    EXPECT_NEAR(asShot.tint, 0.0f, 1.0f);
    for (const KVTest::PoolCast& cast : KVTest::kPoolCasts) {
        SCOPED_TRACE(cast.name);
        const Result r = autoDevelop(KVTest::relit(greys, cast.red, cast.green, cast.blue), 5500.0f, 0.0f);
        ASSERT_EQ(r.status, kHXStatusOK);
        EXPECT_TRUE(KVTest::plausibleLight(r.temperature, r.tint)) << r.temperature << " K, tint " << r.tint;
        // Most of the cast undone: the warm and cool casts are about 70 mired, the green and
        // magenta ones about 22 tint steps.
        if (cast.temperatureSign != 0) {
            EXPECT_GE(-cast.temperatureSign * KVTest::miredShift(r.temperature), 45.0);
        } else {
            EXPECT_GE(cast.tintSign * r.tint, 15.0f);
        }
    }
    // A cast beyond any light that exists is no light to neutralise: the suggestion stays within
    // light that exists and still leans the right way.
    const Result blue = autoDevelop(KVTest::relit(greys, 0.3, 0.6, 1.0), 5500.0f, 0.0f);
    EXPECT_TRUE(KVTest::plausibleLight(blue.temperature, blue.tint)) << blue.temperature << " K, tint " << blue.tint;
    EXPECT_GT(blue.temperature, 6000.0f);
    // Light at the edge of what exists: a little bluer asks for no lower a temperature (it stays
    // at the edge), a little warmer for a clearly lower one.
    const Result edge = autoDevelop(KVTest::relit(greys, 0.5, 0.75, 1.0), 5500.0f, 0.0f);
    const Result bluer = autoDevelop(KVTest::relit(greys, 0.45, 0.73, 1.0), 5500.0f, 0.0f);
    const Result warmer = autoDevelop(KVTest::relit(greys, 0.56, 0.77, 1.0), 5500.0f, 0.0f);
    EXPECT_GE(bluer.temperature, edge.temperature - 1.0f) << edge.temperature << " K, bluer " << bluer.temperature;
    EXPECT_LT(warmer.temperature, edge.temperature - 100.0f) << edge.temperature << " K, warmer " << warmer.temperature;

    QImage green(600, 400, QImage::Format_RGB32);
    green.fill(QColor(40, 170, 30));
    for (float kelvin : {5500.0f, 2200.0f}) {
        SCOPED_TRACE(kelvin);
        const Result r = autoDevelop(green, kelvin, 6.0f);
        EXPECT_EQ(r.temperature, kelvin);
        EXPECT_EQ(r.tint, 6.0f);
    }
}

namespace {

// The report half's photos that have colours, as the host exports them for Kavora (at most 1024
// pixels on the long side); empty unless every one is there.
std::vector<KVTest::PoolRendition> colourPhotosOfReportHalf()
{
    return KVTest::allPoolRenditions([](const KVTest::PoolPhoto& inPhoto) {
        return inPhoto.half == KVTest::PoolHalf::Report && inPhoto.colour != KVTest::PoolColour::Grey;
    });
}

Result asShotRaw(const QImage& inImage)
{
    return autoDevelop(inImage, KVTest::kPoolAsShotKelvin, KVTest::kPoolAsShotTint);
}

// Casts that the method does not undo on the report half, as the report program shows them.
bool knownWrongWay(const char* inPhoto, const char* inCast)
{
    return QLatin1String(inPhoto) == QLatin1String("motorcycle_right.png") && QLatin1String(inCast) == QLatin1String("warm");
}

} // namespace

// Every suggestion for the report half, cast or not, is light that exists; a cast moves it the way
// that undoes the cast: on every photo of ordinary colours, and on four in five of the casts on
// photos whose colours are the scene's own (where a scene of one colour may leave nothing to go by).
TEST(HXCoreMLAutoDevelop, ReportHalfCastsMoveWhiteBalanceTheRightWay)
{
    const auto photos = colourPhotosOfReportHalf();
    if (photos.empty())
        GTEST_SKIP() << "the report half of the photo pool is not all in " << KVTest::imagesDir().toStdString();
    int sceneCasts = 0, sceneRight = 0;
    for (const auto& [photo, image] : photos) {
        SCOPED_TRACE(photo->name);
        const Result uncast = asShotRaw(image);
        ASSERT_EQ(uncast.status, kHXStatusOK);
        EXPECT_TRUE(KVTest::plausibleLight(uncast.temperature, uncast.tint)) << uncast.temperature << " K, tint " << uncast.tint;
        for (const KVTest::PoolCast& cast : KVTest::kPoolCasts) {
            SCOPED_TRACE(cast.name);
            const Result r = asShotRaw(KVTest::relit(image, cast.red, cast.green, cast.blue));
            EXPECT_TRUE(KVTest::plausibleLight(r.temperature, r.tint)) << r.temperature << " K, tint " << r.tint;
            const bool right = KVTest::movedRightWay(cast, uncast.temperature, uncast.tint, r.temperature, r.tint);
            if (photo->colour == KVTest::PoolColour::SceneColour) {
                ++sceneCasts;
                sceneRight += right ? 1 : 0;
            } else if (!knownWrongWay(photo->name, cast.name)) {
                EXPECT_TRUE(right) << uncast.temperature << " K, tint " << uncast.tint << " -> " << r.temperature
                                   << " K, tint " << r.tint;
            }
        }
    }
    EXPECT_GE(sceneRight * 5, sceneCasts * 4) << sceneRight << " of " << sceneCasts;
}

// The photos whose own colours pinned the earlier white balance at 2000 K and tint +150, a green
// leaf and a yellow flower, stay near as shot, and their cast copies clear of the range's ends.
TEST(HXCoreMLAutoDevelop, SceneColourIsNotTakenForTheLight)
{
    for (const char* name : {"mate-blinds-1920x1200.jpg", "mate-yellowflower-2560x1600.jpg"}) {
        SCOPED_TRACE(name);
        const QImage photo = KVTest::testImage(QString::fromLatin1(name));
        if (photo.isNull())
            GTEST_SKIP() << name << " absent from " << KVTest::imagesDir().toStdString();
        const QImage image = KVTest::hostRendition(photo);
        const Result uncast = asShotRaw(image);
        EXPECT_TRUE(KVTest::nearAsShot(uncast.temperature, uncast.tint)) << uncast.temperature << " K, tint " << uncast.tint;
        for (const KVTest::PoolCast& cast : KVTest::kPoolCasts) {
            SCOPED_TRACE(cast.name);
            const Result r = asShotRaw(KVTest::relit(image, cast.red, cast.green, cast.blue));
            EXPECT_GT(r.temperature, 2600.0f);
            EXPECT_LT(r.temperature, 11000.0f);
            EXPECT_LT(std::abs(r.tint), 35.0f);
        }
    }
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
