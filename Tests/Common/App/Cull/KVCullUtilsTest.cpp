// The blur measure on real photographs: a Gaussian ladder never makes a photo sharper, and one
// scene photographed at three sizes gets the same verdict at each blur of the scene.

#include "Common/App/Cull/KVCullUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include "Support/KVTestImages.h"

#include <QDir>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace {

// Blur in the scene's units: sigma pixels of the 1920-pixel-wide photo, scaled with the width.
const double kSceneSigmas[] = {0.0, 0.5, 0.7, 1.25, 1.5, 3.0};

struct Measure {
    float score = -1.0f;
    int blurClass = -1;
};

Measure measure(const QImage& inImage, double inSceneSigma)
{
    QImage image = inImage.convertToFormat(QImage::Format_RGB888);
    const double sigma = inSceneSigma * image.width() / 1920.0;
    if (sigma > 0.0) {
        cv::Mat pixels(image.height(), image.width(), CV_8UC3, image.bits(), size_t(image.bytesPerLine()));
        cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), sigma);
    }
    HXImageRef handle = HXImageCreateWithQImage(image);
    Measure result;
    EXPECT_EQ(KVCullUtils::blurScore(handle, result.score), kHXStatusOK);
    EXPECT_EQ(KVCullUtils::blurClass(handle, result.blurClass), kHXStatusOK);
    HXImageRelease(handle);
    return result;
}

} // namespace

TEST(KVCullUtils, BlurLadderOfOneSceneAtThreeSizes)
{
    const QStringList names = {"elephants-1920x1080.jpg", "elephants-3840x2160.jpg", "elephants-5640x3172.jpg"};
    std::vector<QImage> photos;
    for (const QString& name : names) {
        const QImage photo(QDir(KVTest::imagesDir()).filePath(name));
        if (photo.isNull())
            GTEST_SKIP() << name.toStdString() << " absent from " << KVTest::imagesDir().toStdString()
                         << "; run scripts/fetch-test-images.sh (or set KV_TEST_IMAGES)";
        photos.push_back(photo);
    }
    std::vector<std::vector<Measure>> bySize(photos.size());
    for (size_t p = 0; p < photos.size(); ++p)
        for (double sigma : kSceneSigmas)
            bySize[p].push_back(measure(photos[p], sigma));

    for (size_t p = 0; p < photos.size(); ++p) {
        SCOPED_TRACE(names[int(p)].toStdString());
        // The unblurred photograph is sharp, the most blurred one blurry; in between the score
        // falls at every step and the class never goes back towards sharp.
        EXPECT_EQ(bySize[p].front().blurClass, KVCullUtils::kBlurClassSharp);
        EXPECT_EQ(bySize[p].back().blurClass, KVCullUtils::kBlurClassBlurry);
        for (size_t s = 1; s < bySize[p].size(); ++s) {
            EXPECT_LT(bySize[p][s].score, bySize[p][s - 1].score) << "scene sigma " << kSceneSigmas[s];
            EXPECT_GE(bySize[p][s].blurClass, bySize[p][s - 1].blurClass) << "scene sigma " << kSceneSigmas[s];
        }
    }
    // The same blur of the scene gets the same verdict whatever the photo's pixel size, and
    // (once the blur dominates the file's own detail) nearly the same score.
    for (size_t s = 0; s < std::size(kSceneSigmas); ++s) {
        SCOPED_TRACE(kSceneSigmas[s]);
        for (size_t p = 1; p < photos.size(); ++p) {
            EXPECT_EQ(bySize[p][s].blurClass, bySize[0][s].blurClass) << names[int(p)].toStdString();
            if (kSceneSigmas[s] > 0.0) {
                EXPECT_NEAR(bySize[p][s].score, bySize[0][s].score, bySize[0][s].score * 0.25f);
            }
        }
    }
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

    // A flat image has no detail at all, whichever way it is scaled to the working size.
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
