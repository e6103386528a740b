// The face pipeline's orchestration with scripted detectors: images spread over threads, their
// faces back in image order, the first failure, a cancel, and a service that is not running.

#include "HXQtCore/Inference/HXCoreMLFaceDetectionPipeline.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

// Reports one face whose box width is the image's width, or fails for images of width 13.
class ScriptedDetector : public HXCoreMLFaceDetector {
public:
    // The pipeline gets its detectors from a factory and the tests never hold one, so the counts
    // are static; they are atomic because several service threads evaluate at once.
    static std::atomic<int> sEvaluations;
    static std::atomic<int> sConcurrent;
    static std::atomic<int> sMaxConcurrent;

    int checkFeature(int) const override { return kHXStatusOK; }
    int evaluate(const HXCoreMLModelInfo&, HXProgressRef inProgress) override
    {
        ++sEvaluations;
        const int now = ++sConcurrent;
        // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends
        // once seen is at least now: with now 3 and a stored 2 it writes 3, but if another thread
        // has stored 4 meanwhile it stops.
        for (int seen = sMaxConcurrent.load(); now > seen && !sMaxConcurrent.compare_exchange_weak(seen, now);) {
        }
        // Keeps the evaluation open long enough for others to overlap it, which the lower bound of
        // 2 on the maximum relies on.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --sConcurrent;
        if (inProgress && HXProgressGetCancel(inProgress))
            return kHXStatusCancelled;
        const int width = HXImageGetBounds(mImage).width();
        if (width == 13)
            return kHXStatusOpenCVFailure;
        HXCoreMLFace face;
        face.box = QRectF(0, 0, width, width);
        // The eye flag carries the requested feature back to the test: it is false exactly when
        // the eye state was asked for.
        face.eyesOpen = mFeature != kHXCoreMLFaceFeatureBoxesAndEyeState;
        mFaces = {face};
        return kHXStatusOK;
    }
};
std::atomic<int> ScriptedDetector::sEvaluations{0};
std::atomic<int> ScriptedDetector::sConcurrent{0};
std::atomic<int> ScriptedDetector::sMaxConcurrent{0};

class HXCoreMLFaceDetectionPipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // sConcurrent needs no reset, since evaluate takes back its own increment before it can
        // return.
        ScriptedDetector::sEvaluations = 0;
        ScriptedDetector::sMaxConcurrent = 0;
        mPrevious = HXCoreMLFaceDetectionPipelineSetDetectorFactory(
            [] { return HXRef<HXCoreMLFaceDetector>::adopt(new ScriptedDetector); });
        ASSERT_EQ(mService->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
    }
    void TearDown() override
    {
        // The factory is process-wide, so the previous one goes back before other tests run. The
        // images are released last, after shutdown has ended the service's work.
        HXCoreMLFaceDetectionPipelineSetDetectorFactory(mPrevious);
        mService->shutdown();
        for (HXImageRef image : mImages)
            HXImageRelease(image);
    }

    // Appends to mImages and returns the whole list, so a second call in one test also hands back
    // the images of the first. The fixture owns them until TearDown.
    const std::vector<HXImageRef>& images(const std::vector<int>& inWidths)
    {
        for (int width : inWidths) {
            QImage image(width, 10, QImage::Format_RGB32);
            image.fill(Qt::gray);
            mImages.push_back(HXImageCreateWithQImage(image));
        }
        return mImages;
    }

    HXCoreMLFaceDetectorFactory mPrevious;
    std::vector<HXImageRef> mImages;
    HXCoreMLInferenceService* mService = HXCoreMLInferenceService::sharedInstance();
};

} // namespace

TEST_F(HXCoreMLFaceDetectionPipelineTest, FacesComeBackInImageOrderFromSeveralThreads)
{
    // Widths run from 20 to 59, which avoids the failing 13 and makes each face traceable to its
    // image.
    std::vector<int> widths;
    for (int i = 0; i < 40; ++i)
        widths.push_back(20 + i);
    std::vector<std::vector<HXCoreMLFace>> faces;
    ASSERT_EQ(HXCoreMLFaceDetectionPipeline(images(widths), 4, nullptr, kHXCoreMLFaceFeatureBoxesAndEyeState, &faces),
              kHXStatusOK);
    ASSERT_EQ(faces.size(), widths.size());
    for (size_t i = 0; i < widths.size(); ++i) {
        ASSERT_EQ(faces[i].size(), 1u);
        EXPECT_EQ(faces[i].front().box.width(), widths[i]);
        EXPECT_FALSE(faces[i].front().eyesOpen);   // the feature reached each detector
    }
    EXPECT_EQ(ScriptedDetector::sEvaluations.load(), 40);
    // Four is the thread limit passed in; at least two shows that the images did not simply run
    // one after another.
    EXPECT_LE(ScriptedDetector::sMaxConcurrent.load(), 4);
    EXPECT_GE(ScriptedDetector::sMaxConcurrent.load(), 2);

    // No images is a success with no faces, not an error.
    std::vector<std::vector<HXCoreMLFace>> none;
    EXPECT_EQ(HXCoreMLFaceDetectionPipeline({}, 4, nullptr, kHXCoreMLFaceFeatureBoxes, &none), kHXStatusOK);
    EXPECT_TRUE(none.empty());
}

TEST_F(HXCoreMLFaceDetectionPipelineTest, FailureCancelAndStoppedServiceGiveNoFaces)
{
    HXLogCapture capture;
    std::vector<std::vector<HXCoreMLFace>> faces;
    EXPECT_EQ(HXCoreMLFaceDetectionPipeline(images({20, 13, 30}), 2, nullptr, kHXCoreMLFaceFeatureBoxes, &faces),
              kHXStatusOpenCVFailure);
    EXPECT_TRUE(faces.empty());
    EXPECT_GE(capture.countStatus(kHXStatusOpenCVFailure), 1);

    HXRef<HXProgress> progress = HXRef<HXProgress>::adopt(HXProgressCreate());
    // Cancelled before the call, so the outcome does not depend on how far the detectors get.
    progress->cancel();
    capture.clear();
    EXPECT_EQ(HXCoreMLFaceDetectionPipeline(images({20, 30}), 2, progress.get(), kHXCoreMLFaceFeatureBoxes, &faces),
              kHXStatusCancelled);
    EXPECT_TRUE(faces.empty());
    // A cancel is the caller's wish and leaves no status in the log, unlike the detector failure
    // above.
    EXPECT_EQ(capture.countStatus(kHXStatusCancelled), 0);

    mService->shutdown();
    EXPECT_EQ(HXCoreMLFaceDetectionPipeline(images({20}), 1, nullptr, kHXCoreMLFaceFeatureBoxes, &faces),
              kHXStatusServiceNotRunning);
    // The check reports the stopped service even for boxes, which need no landmark model.
    EXPECT_EQ(HXCoreMLFaceDetectionPipelineCheck(kHXCoreMLFaceFeatureBoxes), kHXStatusServiceNotRunning);
}
