/*
 * Turns photographs into embedding vectors and checks their form, their meaning and their path
 * through the inference service. The form tests want unit length, a fixed shape and repeatable
 * values, which lets the later tests compare two vectors by a plain dot product. The meaning test
 * develops the photographs in two ways and looks for the nearest neighbour among other
 * photographs. The last test schedules the encoder as an asynchronous job, waits for its callback
 * and expects the same values as a direct call.
 */
#include "HXQtCore/Inference/HXCoreMLImageEncoder.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

#include "Support/KVImageTreatments.h"
#include "Support/KVTestImages.h"

#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <functional>
#include <mutex>

namespace {

// Photographs of different subjects, colour and grey (basketball1, box and left01 are grey):
// one of each pair of frames, and not the elephants background, which is a painting.
const char* const kPhotos[] = {
    "aloeL.jpg",  "baboon.jpg", "basketball1.png",        "box.png",   "building.jpg",
    "fruits.jpg", "ladybird-2560x1600.jpg", "left01.jpg", "rubberwhale1.png", "wood-2560x1920.jpg",
};

using KVTest::Treatment;
using KVTest::coolFaded;
using KVTest::rendition;
using KVTest::treated;
using KVTest::warmContrasty;

// A failed encoding is recorded but does not stop the caller, because the fatal assertions of
// GoogleTest cannot be used in a function that returns a value.
std::vector<float> embedding(const QImage& inImage)
{
    HXCoreMLTensor tensor;
    EXPECT_EQ(HXCoreMLImageEncoder::encode(inImage, &tensor), kHXStatusOK);
    return tensor.values();
}

// The dot product equals the cosine only because encoded vectors have length 1; nothing is
// normalised here. The second vector must be at least as long as the first.
double cosine(const std::vector<float>& inA, const std::vector<float>& inB)
{
    double dot = 0.0;
    for (size_t i = 0; i < inA.size(); ++i)
        dot += double(inA[i]) * inB[i];
    return dot;
}

TEST(HXCoreMLImageEncoderTest, EmbeddingIsAUnitVectorOfTheDeclaredShapeAndDeterministic)
{
    const QImage photo = KVTest::testImage("fruits.jpg");
    if (photo.isNull())
        GTEST_SKIP() << "test photographs not available";
    HXCoreMLTensor first, second;
    ASSERT_EQ(HXCoreMLImageEncoder::encode(photo, &first), kHXStatusOK);
    ASSERT_EQ(HXCoreMLImageEncoder::encode(photo, &second), kHXStatusOK);
    EXPECT_EQ(first.shape(), (HXCoreMLShape{1, 640}));
    EXPECT_EQ(first.values(), second.values());
    double squares = 0.0;
    for (float v : first.values()) {
        // Checked value by value, so that a NaN or infinity is reported as such and not just as a
        // wrong sum.
        ASSERT_TRUE(std::isfinite(v));
        squares += double(v) * v;
    }
    EXPECT_NEAR(squares, 1.0, 1e-5);

    // A flat grey picture (no chroma, no contrast) still gives a unit vector.
    QImage grey(64, 48, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    ASSERT_EQ(HXCoreMLImageEncoder::encode(grey, &first), kHXStatusOK);
    // The cosine of a vector with itself is its squared length, so this is the same unit check as
    // above.
    EXPECT_NEAR(cosine(first.values(), first.values()), 1.0, 1e-5);
}

TEST(HXCoreMLImageEncoderTest, RefusesImagesWithoutPixelsToMeasure)
{
    HXCoreMLTensor tensor;
    EXPECT_EQ(HXCoreMLImageEncoder::encode(QImage(), &tensor), kHXStatusBadInput);
    EXPECT_EQ(HXCoreMLImageEncoder::encode(QImage(4, 100, QImage::Format_RGB32), &tensor), kHXStatusBadInput);
    // Neither refusal, of a null image or of one only 4 pixels wide, may leave values in the
    // output.
    EXPECT_TRUE(tensor.isEmpty());

    auto encoder = HXRef<HXCoreMLImageEncoder>::make();
    EXPECT_EQ(encoder->initializeWithColorProfile(nullptr, nullptr), kHXStatusBadInput);
}

// The point of the encoder, as a look uses it: a new photo given a treatment finds, among the
// other photos in every version, one given the same treatment nearer than any untreated photo
// and any photo given the other treatment.
TEST(HXCoreMLImageEncoderTest, PhotosDevelopedAlikeAreNearerThanPhotosDevelopedOtherwise)
{
    struct Version {
        QString photo;
        int treatment;   // 0 untreated, 1 warm and contrasty, 2 cool and faded
        std::vector<float> embedding;
    };
    const Treatment treatments[] = {warmContrasty, coolFaded};
    std::vector<Version> versions;
    for (const char* name : kPhotos) {
        const QImage photo = KVTest::testImage(name);
        if (photo.isNull())
            GTEST_SKIP() << "test photographs not available";
        // The three versions of a photo start from one rendition, so they differ by the treatment
        // alone. Ten photos give 30 versions, 20 of which serve as queries below.
        const QImage base = rendition(photo);
        versions.push_back({name, 0, embedding(base)});
        for (int t = 0; t < 2; ++t)
            versions.push_back({name, t + 1, embedding(treated(base, treatments[t]))});
    }

    for (const Version& query : versions) {
        if (query.treatment == 0)
            continue;
        SCOPED_TRACE(query.photo.toStdString() + " treatment " + std::to_string(query.treatment));
        // -1 is the lowest possible cosine, so real candidates replace it.
        double nearestSame = -1.0, nearestOther = -1.0;
        QString nearestOtherName;
        for (const Version& candidate : versions) {
            // Versions of the query's own photo share its subject and could win on that alone,
            // which would say nothing about the treatment.
            if (candidate.photo == query.photo)
                continue;
            const double similarity = cosine(query.embedding, candidate.embedding);
            if (candidate.treatment == query.treatment) {
                nearestSame = std::max(nearestSame, similarity);
            } else if (similarity > nearestOther) {
                // Takes in untreated photos as well as the other treatment; the name is kept for
                // the failure message.
                nearestOther = similarity;
                nearestOtherName = candidate.photo + " " + QString::number(candidate.treatment);
            }
        }
        EXPECT_GT(nearestSame, nearestOther) << "nearest other: " << nearestOtherName.toStdString();
    }
}

TEST(HXCoreMLImageEncoderTest, RunsAsTheImageEmbeddingModelOfTheInferenceService)
{
    const QImage photo = KVTest::testImage("baboon.jpg");
    if (photo.isNull())
        GTEST_SKIP() << "test photographs not available";
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    ASSERT_EQ(service->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
    CFStringRef model = nullptr;
    int version = 0;
    ASSERT_EQ(service->latestModelInfoForProblem(kHXCoreMLProblemImageEmbedding, &version, &model), kHXStatusOK);
    EXPECT_EQ(HXCFStringGetQString(model), QStringLiteral("OpenClipImageEncoder"));

    HXImageRef image = HXImageCreateWithQImage(photo);
    auto encoder = HXRef<HXCoreMLImageEncoder>::make();
    ASSERT_EQ(encoder->initializeWithColorProfile(image, nullptr), kHXStatusOK);
    // The encoder is evaluated after this release, so it must not depend on the caller's
    // reference.
    HXImageRelease(image);
    auto job = HXRef<HXCoreMLInferenceJob>::make();
    job->setModelID(model);
    job->setProvider(encoder.get());
    std::mutex mutex;
    std::condition_variable done;
    // -1 means that no callback has come yet; the wait below depends on it differing from a
    // delivered status.
    int status = -1;
    job->setDoneCallback([&](int inStatus, IHXCoreMLFeatureProvider*) {
        std::lock_guard<std::mutex> lock(mutex);
        status = inStatus;
        done.notify_all();
    });
    ASSERT_EQ(service->scheduleJob(job.get()), kHXStatusOK);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also covers a callback that ran before the wait began; the time limit
        // turns a lost callback into a failure instead of a hang.
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return status != -1; }));
    }
    // Stopped before the status is asserted, so a failed job does not leave the shared service
    // running.
    service->shutdown();
    ASSERT_EQ(status, kHXStatusOK);
    // Exact equality: the service path may not alter the result of a direct encoding.
    EXPECT_EQ(encoder->outputTensor().values(), embedding(photo));
}

} // namespace
