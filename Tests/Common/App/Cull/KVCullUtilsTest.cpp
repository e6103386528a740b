// The blur measure on real photographs: a Gaussian ladder never makes a photo sharper, and the
// report half of the photographs (the half the measure was not chosen on), loaded as the job
// loads them: sharp photos sharp at camera size and small, their blurred copies blurry, their
// re-saves judged alike.

#include "Common/App/Cull/KVCullUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include "Support/KVBlurPhotos.h"
#include "Support/KVCullTestSupport.h"
#include "Support/KVTestImages.h"

#include <QDir>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <map>

namespace {

using Measure = KVTest::BlurMeasure;

Measure measure(const QImage& inImage)
{
    HXImageRef handle = HXImageCreateWithQImage(inImage);
    Measure result;
    EXPECT_EQ(KVCullUtils::blurScore(handle, result.score), kHXStatusOK);
    EXPECT_EQ(KVCullUtils::blurClass(handle, result.blurClass), kHXStatusOK);
    HXImageRelease(handle);
    return result;
}

} // namespace

TEST(KVCullUtils, GaussianLadderNeverMakesARealPhotoSharper)
{
    // Both at sizes the job measures as they are: a camera's 1920 x 1080 and a small portrait.
    for (const char* name : {"elephants-1920x1080.jpg", "astronaut.png"}) {
        SCOPED_TRACE(name);
        const QImage photo = KVTest::testImage(QString::fromLatin1(name));
        if (photo.isNull())
            GTEST_SKIP() << name << " absent from " << KVTest::imagesDir().toStdString()
                         << "; run scripts/fetch-test-images.sh (or set KV_TEST_IMAGES)";
        std::vector<Measure> ladder;
        for (double sigma : {0.0, 0.5, 1.0, 1.5, 2.0, 3.0})
            ladder.push_back(measure(sigma > 0.0 ? KVTest::gaussianCopy(photo, sigma) : photo));
        EXPECT_EQ(ladder.front().blurClass, KVCullUtils::kBlurClassSharp);
        EXPECT_EQ(ladder.back().blurClass, KVCullUtils::kBlurClassBlurry);
        for (size_t s = 1; s < ladder.size(); ++s) {
            EXPECT_LT(ladder[s].score, ladder[s - 1].score) << "step " << s;
            EXPECT_GE(ladder[s].blurClass, ladder[s - 1].blurClass) << "step " << s;
        }
    }
}

namespace {

// The report half's copies in a catalog of the stand-in host, measured from the pixels the
// job's loader gives.
class KVCullUtilsPhotosTest : public KVCullTest::CullFixture {
protected:
    // The copy's photos by file name.
    std::map<QString, Measure> measureCopy(const QString& inCopy)
    {
        const HXRef<KVPhotosResult> photos = folderPhotos(inCopy);
        const KVTest::BlurFolderMeasures measures = KVTest::measureBlurFolder(mLink.get(), *photos);
        for (int status : measures.loadStatuses)
            EXPECT_EQ(status, kHXStatusOK);
        for (const QString& path : measures.withoutPixels)
            ADD_FAILURE() << "no pixels for " << path.toStdString();
        for (const auto& [name, m] : measures.byName)
            EXPECT_EQ(m.status, kHXStatusOK) << name.toStdString();
        return measures.byName;
    }
};

} // namespace

TEST_F(KVCullUtilsPhotosTest, ReportHalfAsTheJobLoadsIt)
{
    std::vector<KVTest::BlurPhoto> report;
    QStringList absent;
    for (const KVTest::BlurPhoto& photo : KVTest::blurPhotos()) {
        if (photo.half != KVTest::BlurHalf::Report)
            continue;
        const QImage image = KVTest::testImage(QString::fromLatin1(photo.name));
        if (image.isNull()) {
            absent.append(QString::fromLatin1(photo.name));
            continue;
        }
        report.push_back(photo);
        // The file as the catalog holds it, byte for byte; a photo blurred as taken, only that.
        const QStringList made = photo.kind == KVTest::BlurKind::BlurredAsTaken
                                     ? QStringList{KVTest::kCameraCopy}
                                     : QStringList{KVTest::kCameraCopy, KVTest::kSmallCopy, "sigma3", "q85"};
        ASSERT_TRUE(KVTest::writeBlurCopies(QDir(KVTest::imagesDir()).filePath(QString::fromLatin1(photo.name)), image,
                                            folder(QString()), made));
    }
    if (!absent.isEmpty())
        GTEST_SKIP() << "photographs of the report half absent from " << KVTest::imagesDir().toStdString() << ": "
                     << absent.join(QStringLiteral(", ")).toStdString() << "; run scripts/fetch-test-images.sh";
    connectLink();
    std::map<QString, std::map<QString, Measure>> copies;
    for (const char* copy : {"camera", "small", "sigma3", "q85"})
        copies[QLatin1String(copy)] = measureCopy(QLatin1String(copy));

    int sharp = 0;
    QStringList blurryAtCameraSize;
    for (const KVTest::BlurPhoto& photo : report) {
        SCOPED_TRACE(photo.name);
        const auto of = [&](const char* inCopy) {
            const std::map<QString, Measure>& copy = copies[QLatin1String(inCopy)];
            const auto found = copy.find(KVTest::blurCopyName(QLatin1String(inCopy), QString::fromLatin1(photo.name)));
            return found == copy.end() ? Measure() : found->second;
        };
        const Measure camera = of("camera");
        ASSERT_GE(camera.blurClass, 0);
        if (photo.kind == KVTest::BlurKind::BlurredAsTaken) {
            EXPECT_EQ(camera.blurClass, KVCullUtils::kBlurClassBlurry) << "score " << camera.score;
            continue;
        }
        ++sharp;
        if (camera.blurClass == KVCullUtils::kBlurClassBlurry)
            blurryAtCameraSize.append(QStringLiteral("%1 (%2)").arg(QLatin1String(photo.name)).arg(double(camera.score)));
        // The small size: the small copy, or the photo itself when it is small already.
        const Measure small = of("small").blurClass >= 0 ? of("small") : camera;
        EXPECT_NE(small.blurClass, KVCullUtils::kBlurClassBlurry) << "small, score " << small.score;
        EXPECT_EQ(of("sigma3").blurClass, KVCullUtils::kBlurClassBlurry) << "sigma 3, score " << of("sigma3").score;
        EXPECT_EQ(of("q85").blurClass == KVCullUtils::kBlurClassBlurry, camera.blurClass == KVCullUtils::kBlurClassBlurry)
            << "quality 85, score " << of("q85").score << " against " << camera.score;
    }
    // At camera size at most one sharp photo in ten is called blurry (the photos that are: a
    // photo soft at its published size can be among them).
    EXPECT_LE(blurryAtCameraSize.size() * 10, sharp) << blurryAtCameraSize.join(QStringLiteral(", ")).toStdString();
    EXPECT_GE(sharp, 25);
}

TEST(KVCullUtils, ClassThresholdsAndEmptyImages)
{
    struct Row { float score; int blurClass; };
    const Row table[] = {{0.0f, 2}, {29.99f, 2}, {30.0f, 1}, {59.99f, 1}, {60.0f, 0}, {5000.0f, 0}};
    for (const Row& row : table)
        EXPECT_EQ(KVCullUtils::blurClassOfScore(row.score), row.blurClass) << row.score;

    HXLogCapture capture;
    int blurClass = 7;
    EXPECT_EQ(KVCullUtils::blurClass(nullptr, blurClass), kHXStatusBadInput);
    EXPECT_EQ(blurClass, 7);   // written only on success
    EXPECT_GE(capture.countStatus(kHXStatusBadInput), 1);

    // A flat image has no detail at all, whatever its size.
    for (QSize size : {QSize(1000, 500), QSize(4000, 2000), QSize(1, 1)}) {
        QImage flat(size, QImage::Format_RGB32);
        flat.fill(Qt::gray);
        HXImageRef image = HXImageCreateWithQImage(flat);
        float score = -1.0f;
        EXPECT_EQ(KVCullUtils::blurScore(image, score), kHXStatusOK);
        EXPECT_FLOAT_EQ(score, 0.0f);
        HXImageRelease(image);
    }
}
