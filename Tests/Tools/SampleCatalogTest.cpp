// scripts/make-sample-catalog.sh and kavora-sample-photo, built and run as ./run.sh runs them:
// the sample catalog shows what its header promises to Kavora's own readers (closed eyes to the
// face detector, an embedded preview to Get Look's preview reader), an older catalog gets the
// new photos, and the tool refuses what it cannot make instead of writing a photo without it.

#include "HXQtCore/Inference/HXCoreMLFaceDetectionPipeline.h"
#include "HXQtCore/Inference/HXCoreMLFaceDetector.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "VOVirovuzu/HXDoc.h"
#include "VOVirovuzu/HXImageFormat.h"

#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"

#include "Support/KVTestImages.h"
#include "Support/KVTestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kTimeoutMs = 120000;

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome runProgram(const QString& inProgram, const QStringList& inArguments, const QProcessEnvironment& inEnvironment)
{
    QProcess process;
    process.setProcessEnvironment(inEnvironment);
    process.start(inProgram, inArguments);
    Outcome run;
    if (!process.waitForStarted(kTimeoutMs) || !process.waitForFinished(kTimeoutMs))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// The face the detector is surest of, as the blurry and closed-eyes job sees the photo (the
// sample photos are below the job's 1200-pixel size, so it sees them whole).
bool surestFace(const QString& inPath, HXCoreMLFace* outFace)
{
    const QImage photo(inPath);
    if (photo.isNull())
        return false;
    HXImageRef image = HXImageCreateWithQImage(photo);
    std::vector<std::vector<HXCoreMLFace>> faces;
    const int status = HXCoreMLFaceDetectionPipeline({image}, 2, nullptr, kHXCoreMLFaceFeatureBoxesAndEyeState, &faces);
    HXImageRelease(image);
    if (status != kHXStatusOK || faces.empty() || faces.front().empty())
        return false;
    *outFace = *std::max_element(faces.front().begin(), faces.front().end(),
                                 [](const HXCoreMLFace& a, const HXCoreMLFace& b) { return a.score < b.score; });
    return true;
}

// The image Get Look writes out as LookImage.png: the best embedded preview, asked for at its size.
QImage lookPreview(const QString& inPath)
{
    CFURLRef url = HXCFURLCreate(QUrl::fromLocalFile(inPath));
    HXDocRef doc = nullptr;
    QImage image;
    if (HXImageFormatGetPreviews(url, kHXPreviewKindEmbedded, QSize(1024, 1024), &doc) == kHXStatusOK) {
        if (HXImageRef preview = HXDocGetBestPreview(doc))
            image = HXImageGetQImage(preview);
    }
    HXDocRelease(doc);
    CFRelease(url);
    return image;
}

class SampleCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = KVTest::makeTempDir(QStringLiteral("sample"));
        mEnvironment = KVTest::isolatedEnvironment(mRoot);
        mEnvironment.insert(QStringLiteral("KV_TEST_IMAGES"), KVTest::imagesDir());
        mEnvironment.insert(QStringLiteral("KV_NO_FETCH"), QStringLiteral("1")); // a test downloads nothing
        mEnvironment.insert(QStringLiteral("KV_SAMPLE_PHOTO_TOOL"), QStringLiteral(KV_SAMPLE_PHOTO_BINARY));
    }

    Outcome makeCatalog()
    {
        return runProgram(QStringLiteral("bash"), {QStringLiteral(KV_SCRIPTS_DIR "/make-sample-catalog.sh"), catalog()},
                          mEnvironment);
    }
    Outcome samplePhoto(const QStringList& inArguments)
    {
        return runProgram(QStringLiteral(KV_SAMPLE_PHOTO_BINARY), inArguments, mEnvironment);
    }
    QString catalog() const { return mRoot + QStringLiteral("/catalog"); }
    QString photo(const char* inPath) const { return catalog() + QLatin1Char('/') + QLatin1String(inPath); }

    QString mRoot;
    QProcessEnvironment mEnvironment;
};

} // namespace

TEST_F(SampleCatalogTest, ShowsClosedEyesAndAGetLookPreviewAndKeepsEnoughPhotosForALook)
{
    const Outcome built = makeCatalog();
    if (built.err.contains(QStringLiteral("could not be fetched")))
        GTEST_SKIP() << "photographs absent from " << KVTest::imagesDir().toStdString()
                     << "; run scripts/fetch-test-images.sh (or set KV_TEST_IMAGES): " << built.err.toStdString();
    ASSERT_EQ(built.exitCode, 0) << built.err.toStdString();

    int photos = 0;
    for (QDirIterator it(catalog(), {"*.jpg", "*.png", "*.tif"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++photos;
    EXPECT_GE(photos, 20); // what a look learns from
    EXPECT_TRUE(built.out.contains(QStringLiteral("wrote %1 photos").arg(photos))) << built.out.toStdString();

    if (HXCoreMLFaceDetector::loadLandmarkModel() != kHXStatusOK)
        GTEST_SKIP() << "no landmark model at " << HXCoreMLFaceDetector::landmarkModelPath().toStdString();
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    ASSERT_EQ(service->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
    HXCoreMLFace open;
    HXCoreMLFace closed;
    ASSERT_TRUE(surestFace(photo("People/astronaut.jpg"), &open));
    ASSERT_TRUE(surestFace(photo("People/astronaut-eyes-closed.jpg"), &closed));
    service->shutdown();
    // Both judged (large and sure enough), one each way, and the same face.
    EXPECT_TRUE(HXCoreMLFaceDetector::canJudgeEyes(open) && HXCoreMLFaceDetector::canJudgeEyes(closed));
    EXPECT_TRUE(open.eyesOpen);
    EXPECT_FALSE(closed.eyesOpen);
    EXPECT_LT(closed.eyeAspectRatio, HXCoreMLFaceDetector::kEyesClosedAspectRatio);
    EXPECT_NEAR(closed.box.center().x(), open.box.center().x(), open.box.width() * 0.1);

    // Get Look's reader finds the Nature photos' previews, with the photo's aspect; a photo
    // that carries none gives none (Get Look then says so).
    for (const char* path : {"Nature/boats.jpg", "Nature/boats-blurred.jpg", "Nature/forest-path.jpg", "Nature/moss.jpg"}) {
        SCOPED_TRACE(path);
        const QImage preview = lookPreview(photo(path));
        EXPECT_EQ(preview.size(), QSize(640, 400));
    }
    EXPECT_TRUE(lookPreview(photo("People/astronaut.jpg")).isNull());

    // Built again: left alone. Built by an older version of the script: the photos come again.
    const Outcome again = makeCatalog();
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("is complete"))) << again.out.toStdString();
    ASSERT_TRUE(QFile::remove(photo("People/astronaut-eyes-closed.jpg")));
    {
        QFile marker(catalog() + QStringLiteral("/.sample-catalog"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly | QIODevice::Truncate)); // the first version left it empty
    }
    const Outcome updated = makeCatalog();
    EXPECT_EQ(updated.exitCode, 0) << updated.err.toStdString();
    EXPECT_TRUE(QFile::exists(photo("People/astronaut-eyes-closed.jpg")));
}

TEST_F(SampleCatalogTest, ToolRefusesWhatItCannotMakeAndWritesNothing)
{
    // Noise compresses badly: a 1200-pixel thumbnail of it cannot fit in the EXIF segment.
    QImage noise(1200, 800, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    const QString in = mRoot + QStringLiteral("/noise.png");
    ASSERT_TRUE(noise.save(in));

    struct Case { QStringList options; const char* message; };
    const Case cases[] = {
        {{"--preview", "1200"}, "does not fit in the EXIF data"},
        {{"--preview", "8"}, "--preview 8"},
        {{"--shut-eye", "10,10,30"}, "--shut-eye 10,10,30 is not X,Y,W,H"},
        {{"--shut-eye", "1190,300,40,10"}, "outside the photo"},
        {{"--shut-eye", "600,780,40,10"}, "outside the photo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
        const QString out = mRoot + QStringLiteral("/out.jpg");
        const Outcome run = samplePhoto(QStringList{in, out} << c.options);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }

    // What fits is embedded and read back by the preview reader.
    const QString out = mRoot + QStringLiteral("/small.jpg");
    const Outcome run = samplePhoto(QStringList{in, out, "--preview", "160", "--shut-eye", "600,300,40,10"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(lookPreview(out).size(), QSize(160, 106));
}
