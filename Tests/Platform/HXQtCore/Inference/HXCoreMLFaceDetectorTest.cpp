// The face pipeline's dlib provider through the inference service, on a real photograph: the
// astronaut's face with open eyes, the same face with its eyes painted shut, the face too small
// for a verdict, and the landmark model missing.

#include "HXQtCore/Inference/HXCoreMLFaceDetectionPipeline.h"
#include "HXQtCore/Inference/HXCoreMLFaceDetector.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"

#include "Support/KVFaceFixtures.h"
#include "Support/KVImageTestSupport.h"
#include "Support/KVTestImages.h"
#include "Support/KVTestSupport.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

class HXCoreMLFaceDetectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both skips come before startup. A skip in SetUp leaves out the test body but still runs
        // TearDown, so shutdown is also called on a service this fixture has not started.
        mPhoto = QImage(QDir(KVTest::imagesDir()).filePath(QStringLiteral("astronaut.png")));
        if (mPhoto.isNull())
            GTEST_SKIP() << "astronaut.png absent from " << KVTest::imagesDir().toStdString()
                         << "; run scripts/fetch-test-images.sh (or set KV_TEST_IMAGES)";
        if (HXCoreMLFaceDetector::loadLandmarkModel() != kHXStatusOK)
            GTEST_SKIP() << "no landmark model at " << HXCoreMLFaceDetector::landmarkModelPath().toStdString();
        ASSERT_EQ(mService->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
    }
    void TearDown() override { mService->shutdown(); }

    // The faces of one image, with the eye state, at the detector's default budget.
    std::vector<HXCoreMLFace> detect(const QImage& inImage, int inFeature = kHXCoreMLFaceFeatureBoxesAndEyeState)
    {
        // The caller keeps its own reference while the pipeline runs and gives it back afterwards.
        HXImageRef image = HXImageCreateWithQImage(inImage);
        std::vector<std::vector<HXCoreMLFace>> faces;
        EXPECT_EQ(HXCoreMLFaceDetectionPipeline({image}, 2, nullptr, inFeature, &faces), kHXStatusOK);
        HXImageRelease(image);
        // A failed call has already been recorded by the expectation and leaves no entry to read,
        // so the empty case is handled before front().
        return faces.empty() ? std::vector<HXCoreMLFace>() : faces.front();
    }

    QImage mPhoto;
    HXCoreMLInferenceService* mService = HXCoreMLInferenceService::sharedInstance();
};

} // namespace

TEST_F(HXCoreMLFaceDetectorTest, OpenEyesOfARealFaceAreOpenAndPaintedShutOnesClosed)
{
    // Twice the file's size: the face is about 180 pixels wide, large enough for a verdict.
    const QImage photo = mPhoto.scaled(mPhoto.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::vector<HXCoreMLFace> open = detect(photo);
    ASSERT_EQ(open.size(), 1u);
    const HXCoreMLFace& face = open.front();
    // The face sits in the upper middle of the photograph.
    EXPECT_GT(face.box.center().x(), photo.width() * 0.3);
    EXPECT_LT(face.box.center().x(), photo.width() * 0.7);
    EXPECT_LT(face.box.center().y(), photo.height() * 0.5);
    // Checked first because a smaller face would get no verdict, and eyesOpen would then be true
    // without having been measured.
    EXPECT_GE(face.box.width(), HXCoreMLFaceDetector::kMinFaceSizeForEyeState);
    EXPECT_TRUE(face.eyesOpen);
    // Accepts ratios from 0.27 to 0.39.
    EXPECT_NEAR(face.eyeAspectRatio, 0.33f, 0.06f);
    ASSERT_EQ(face.landmarks.size(), HXCoreMLFace::kLandmarkCount);

    // The painting is guided by the face found in the same image, so photo and face must share one
    // pixel frame.
    const QImage shut = KVTest::paintEyesShut(photo, face);
    const std::vector<HXCoreMLFace> closed = detect(shut);
    ASSERT_FALSE(closed.empty());
    EXPECT_FALSE(closed.front().eyesOpen);
    EXPECT_LT(closed.front().eyeAspectRatio, HXCoreMLFaceDetector::kEyesClosedAspectRatio);
    EXPECT_LT(closed.front().box.center().y(), photo.height() * 0.5);

    // Boxes only: no landmarks, no verdict.
    const std::vector<HXCoreMLFace> boxes = detect(shut, kHXCoreMLFaceFeatureBoxes);
    ASSERT_FALSE(boxes.empty());
    // The eyes are painted shut here, yet the flag stays true: without the eye feature it keeps
    // its unjudged value, and the ratio of -1 tells that apart from a measured open eye.
    EXPECT_TRUE(boxes.front().eyesOpen);
    EXPECT_EQ(boxes.front().eyeAspectRatio, -1.0f);
    EXPECT_TRUE(boxes.front().landmarks.isEmpty());
}

TEST_F(HXCoreMLFaceDetectorTest, TurnedOpenEyesAreNeverClosedAndABadgeIsNoFace)
{
    // The astronaut turned up to 15 degrees either way, on the turned frame's canvas and on the
    // photo's own (where the detector once took her name badge, lower in the frame, for a face
    // scored 0.33 at 9 or 10 degrees and judged its "eyes" closed): one face, hers, eyes open.
    const auto onOwnCanvas = [](const QImage& inImage, double inDegrees) {
        QImage out(inImage.size(), QImage::Format_RGB32);
        out.fill(Qt::black);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(inImage.width() / 2.0, inImage.height() / 2.0);
        painter.rotate(inDegrees);
        painter.translate(-inImage.width() / 2.0, -inImage.height() / 2.0);
        painter.drawImage(0, 0, inImage);
        return out;
    };
    const QImage twice = mPhoto.scaled(mPhoto.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int degrees = -15; degrees <= 15; ++degrees) {
        std::vector<std::pair<QString, QImage>> turned = {{"own canvas", onOwnCanvas(mPhoto, degrees)}};
        if (degrees % 5 == 0) {
            turned.push_back({"turned frame", KVTest::turnedImage(mPhoto, float(degrees))});
            turned.push_back({"twice, own canvas", onOwnCanvas(twice, degrees)});
        }
        for (const auto& [how, image] : turned) {
            SCOPED_TRACE(QStringLiteral("%1 degrees, %2").arg(degrees).arg(how).toStdString());
            ASSERT_FALSE(image.isNull());
            const std::vector<HXCoreMLFace> faces = detect(image);
            ASSERT_EQ(faces.size(), 1u);
            EXPECT_TRUE(faces.front().eyesOpen) << faces.front().eyeAspectRatio;
            EXPECT_LT(faces.front().box.center().y(), image.height() * 0.4);   // the face, not the badge
        }
    }
}

TEST_F(HXCoreMLFaceDetectorTest, SmallOrDoubtfulFacesGetNoVerdict)
{
    struct Row { double side; float score; bool judged; };
    const Row table[] = {{80, 0.6f, true}, {79.5, 2.0f, false}, {300, 0.59f, false}, {120, 1.0f, true}};
    for (const Row& row : table) {
        HXCoreMLFace face;
        face.box = QRectF(0, 0, row.side, row.side + 10);
        face.score = row.score;
        EXPECT_EQ(HXCoreMLFaceDetector::canJudgeEyes(face), row.judged) << row.side << " " << row.score;
    }

    // The painted photo near its own size: the face (about 87 pixels, sure) is judged closed;
    // the detector's weak detection on the suit is no face.
    const QImage twice = mPhoto.scaled(mPhoto.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::vector<HXCoreMLFace> open = detect(twice);
    ASSERT_EQ(open.size(), 1u);
    const QImage shut = KVTest::paintEyesShut(twice, open.front())
                            .scaled(mPhoto.size() * 0.9, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::vector<HXCoreMLFace> faces = detect(shut);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_FALSE(faces.front().eyesOpen);

    // A face found but too small for a verdict: the footballer of messi5 at twice its size (a
    // box of about 73 pixels) is a face with open eyes and no measure.
    const QImage messi = KVTest::testImage(QStringLiteral("messi5.jpg"));
    if (messi.isNull())
        GTEST_SKIP() << "messi5.jpg absent from " << KVTest::imagesDir().toStdString();
    const std::vector<HXCoreMLFace> small = detect(messi.scaled(messi.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    ASSERT_EQ(small.size(), 1u);
    EXPECT_LT(small.front().box.width(), HXCoreMLFaceDetector::kMinFaceSizeForEyeState);
    EXPECT_TRUE(small.front().eyesOpen);
    EXPECT_EQ(small.front().eyeAspectRatio, -1.0f);
}

TEST_F(HXCoreMLFaceDetectorTest, RealFacesPassTheFaceCheckTurnedOrNot)
{
    // Painted shut, turned either way: still a face, still closed.
    const QImage twice = mPhoto.scaled(mPhoto.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::vector<HXCoreMLFace> open = detect(twice);
    ASSERT_EQ(open.size(), 1u);
    const QImage shut = KVTest::paintEyesShut(twice, open.front());
    for (float degrees : {-15.0f, -10.0f, 10.0f, 15.0f}) {
        SCOPED_TRACE(degrees);
        const std::vector<HXCoreMLFace> faces = detect(KVTest::turnedImage(shut, degrees));
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_FALSE(faces.front().eyesOpen) << faces.front().eyeAspectRatio;
    }
    // The other real faces of the test photographs, at twice their size (at their own they are
    // under the detector's window): the player facing the camera in each basketball frame stays
    // a face turned by up to 10 degrees (at 15 the detector does not always find him at all).
    for (const char* name : {"basketball1.png", "basketball2.png"}) {
        SCOPED_TRACE(name);
        const QImage photo = KVTest::testImage(QString::fromLatin1(name));
        if (photo.isNull())
            GTEST_SKIP() << name << " absent from " << KVTest::imagesDir().toStdString();
        const QImage large = photo.scaled(photo.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (float degrees : {-10.0f, -5.0f, 0.0f, 5.0f, 10.0f}) {
            SCOPED_TRACE(degrees);
            const std::vector<HXCoreMLFace> faces = detect(degrees == 0.0f ? large : KVTest::turnedImage(large, degrees));
            ASSERT_EQ(faces.size(), 1u);
            EXPECT_GE(faces.front().score, HXCoreMLFaceDetector::kMinFaceScore);
            EXPECT_TRUE(faces.front().eyesOpen);
        }
    }
}

TEST_F(HXCoreMLFaceDetectorTest, DetectionAtReducedBudgetFindsTheSameFaceInFullSizePixels)
{
    // Four times the original in both directions, so that detection under the budget of 600000
    // pixels has to work on a reduced image while its boxes must still come back in the pixels of
    // this one.
    const QImage large = mPhoto.scaled(mPhoto.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    HXImageRef image = HXImageCreateWithQImage(large);
    std::vector<std::vector<HXCoreMLFace>> atBudget;
    std::vector<std::vector<HXCoreMLFace>> atFullSize;
    ASSERT_EQ(HXCoreMLFaceDetectionPipeline({image}, 1, nullptr, kHXCoreMLFaceFeatureBoxesAndEyeState, &atBudget, 600000),
              kHXStatusOK);
    // The budget equals the image's own pixel count, so nothing needs reducing. Widening to qint64
    // before multiplying keeps the product out of int arithmetic.
    ASSERT_EQ(HXCoreMLFaceDetectionPipeline({image}, 1, nullptr, kHXCoreMLFaceFeatureBoxesAndEyeState, &atFullSize,
                                            qint64(large.width()) * large.height()),
              kHXStatusOK);
    HXImageRelease(image);
    ASSERT_EQ(atBudget.front().size(), 1u);
    // Full size may turn up further detections, so the count is left open here and the first face
    // is compared.
    ASSERT_FALSE(atFullSize.front().empty());
    const QRectF a = atBudget.front().front().box;
    const QRectF b = atFullSize.front().front().box;
    // Tolerances scale with the face: for a full-size box 400 pixels wide, the centres may differ
    // by 60 pixels and the widths by 100.
    EXPECT_NEAR(a.center().x(), b.center().x(), b.width() * 0.15);
    EXPECT_NEAR(a.center().y(), b.center().y(), b.width() * 0.15);
    EXPECT_NEAR(a.width(), b.width(), b.width() * 0.25);
    EXPECT_TRUE(atBudget.front().front().eyesOpen);
}

TEST_F(HXCoreMLFaceDetectorTest, MissingLandmarkModelIsALoggedStatusAndBoxesStillWork)
{
    HXLogCapture capture;
    // SetUp has already loaded the model, so the failure below also shows that a new path replaces
    // the loaded one.
    HXCoreMLFaceDetector::setLandmarkModelPath(KVTest::makeTempDir() + QStringLiteral("/none.dat"));
    EXPECT_EQ(HXCoreMLFaceDetectionPipelineCheck(kHXCoreMLFaceFeatureBoxesAndEyeState), kHXStatusNotFound);
    EXPECT_EQ(HXCoreMLFaceDetectionPipelineCheck(kHXCoreMLFaceFeatureBoxes), kHXStatusOK);
    HXImageRef image = HXImageCreateWithQImage(mPhoto);
    std::vector<std::vector<HXCoreMLFace>> faces;
    EXPECT_EQ(HXCoreMLFaceDetectionPipeline({image}, 1, nullptr, kHXCoreMLFaceFeatureBoxesAndEyeState, &faces),
              kHXStatusNotFound);
    // The missing model fails the whole call; boxes are not handed out as a partial result.
    EXPECT_TRUE(faces.empty());
    EXPECT_EQ(HXCoreMLFaceDetectionPipeline({image}, 1, nullptr, kHXCoreMLFaceFeatureBoxes, &faces), kHXStatusOK);
    EXPECT_EQ(faces.size(), 1u);
    HXImageRelease(image);
    EXPECT_GE(capture.countStatus(kHXStatusNotFound), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("no landmark model")));

    // A file that is not a model is unreadable.
    const QString junk = KVTest::makeTempDir() + QStringLiteral("/junk.dat");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a model");
    // Closed before loading so that the written bytes are in the file when the model reader opens
    // it.
    file.close();
    HXCoreMLFaceDetector::setLandmarkModelPath(junk);
    EXPECT_EQ(HXCoreMLFaceDetector::loadLandmarkModel(), kHXStatusUnreadable);
    // The path is set through a static call and outlives this test, so the last load confirms that
    // later tests can use the model again.
    HXCoreMLFaceDetector::setLandmarkModelPath(QString());
    EXPECT_EQ(HXCoreMLFaceDetector::loadLandmarkModel(), kHXStatusOK);
}
