// Auto level on real photographs: a photo with straight lines turned by known angles is
// levelled back, photos without straight lines are left alone; the provider runs through the
// inference service's built-in model.

#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLAutoLevel.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

#include "Support/KVImageTestSupport.h"
#include "Support/KVTestImages.h"
#include "Support/KVTestSupport.h"

#include <gtest/gtest.h>

namespace {


QImage testImageOrSkip(const char* inName)
{
    return KVTest::testImage(QString::fromLatin1(inName));
}

} // namespace

// Turning the photo by a known angle changes the levelling angle by exactly minus that angle
// (the photo's own small tilt, whatever it is, stays in both).
TEST(HXCoreMLAutoLevel, RecoversKnownTurnsOfPhotographWithStraightLines)
{
    const QImage building = testImageOrSkip("building.jpg");
    if (building.isNull())
        GTEST_SKIP() << "building.jpg absent from " << KVTest::imagesDir().toStdString();
    const float upright = HXCoreMLAutoLevel::levelAngle(KVTest::turnedCentre(building, 0.0f));
    EXPECT_LT(std::abs(upright), 3.0f) << "the photo is nearly level to begin with";
    for (float turn : {-4.0f, -1.5f, 2.0f, 5.0f}) {
        SCOPED_TRACE(turn);
        EXPECT_NEAR(HXCoreMLAutoLevel::levelAngle(KVTest::turnedCentre(building, turn)), upright - turn, 0.5f);
    }
}

// Neither texture nor a subject's diagonal lines (a stem, the boards of a deck in perspective)
// are a tilt of the camera.
TEST(HXCoreMLAutoLevel, PhotographsWithoutLevelLinesGiveZero)
{
    for (const char* name : {"fruits.jpg", "baboon.jpg", "aloeL.jpg", "ladybird-2560x1600.jpg", "wood-2560x1920.jpg"}) {
        SCOPED_TRACE(name);
        const QImage photo = testImageOrSkip(name);
        if (photo.isNull())
            GTEST_SKIP() << name << " absent from " << KVTest::imagesDir().toStdString();
        EXPECT_EQ(HXCoreMLAutoLevel::levelAngle(photo), 0.0f);
        EXPECT_EQ(HXCoreMLAutoLevel::levelAngle(KVTest::turnedCentre(photo, 3.0f)), 0.0f);
    }
    QImage flat(640, 480, QImage::Format_RGB32);
    flat.fill(QColor(90, 120, 150));
    EXPECT_EQ(HXCoreMLAutoLevel::levelAngle(flat), 0.0f);
}

// Through the service: one job for a batch, results by the index each image was added at;
// spreading the batch over threads changes nothing.
TEST(HXCoreMLAutoLevel, BatchThroughService)
{
    const QImage building = testImageOrSkip("building.jpg");
    if (building.isNull())
        GTEST_SKIP() << "building.jpg absent from " << KVTest::imagesDir().toStdString();
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    ASSERT_EQ(service->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
    int version = 0;
    CFStringRef model = nullptr;
    ASSERT_EQ(service->latestModelInfoForProblem(kHXCoreMLProblemAutoLevel, &version, &model), kHXStatusOK);

    const QImage photos[] = {KVTest::turnedCentre(building, 2.0f), testImageOrSkip("fruits.jpg"), KVTest::turnedCentre(building, -3.0f)};
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        HXRef<HXCoreMLAutoLevel> provider = HXRef<HXCoreMLAutoLevel>::make();
        for (const QImage& photo : photos) {
            HXImageRef pixels = HXImageCreateWithQImage(photo);
            provider->addImage(pixels, nullptr);
            HXImageRelease(pixels);
        }
        ASSERT_EQ(provider->imageCount(), 3);
        HXRef<HXCoreMLInferenceJob> job = HXRef<HXCoreMLInferenceJob>::make();
        job->setModelID(model);
        job->setProvider(provider.get());
        job->mThreadCount = threads;
        job->mBatchSize = 1;
        ASSERT_EQ(service->scheduleJobSync(job.get()), kHXStatusOK);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(provider->angleForImage(i), HXCoreMLAutoLevel::levelAngle(photos[i])) << i;
        EXPECT_EQ(provider->angleForImage(3), 0.0f);
    }

    // An image without pixels fails the job.
    HXRef<HXCoreMLAutoLevel> provider = HXRef<HXCoreMLAutoLevel>::make();
    provider->addImage(nullptr, nullptr);
    HXRef<HXCoreMLInferenceJob> job = HXRef<HXCoreMLInferenceJob>::make();
    job->setModelID(model);
    job->setProvider(provider.get());
    EXPECT_EQ(service->scheduleJobSync(job.get()), kHXStatusBadInput);
    service->shutdown();
}
