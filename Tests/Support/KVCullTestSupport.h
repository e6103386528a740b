#pragma once

// Shared by the cull job tests: the stand-in host on a catalog of photos the test writes, a
// connected link, an open analysis database, the inference service, a face detector the test
// scripts, and a job run on a worker thread while the GUI thread dispatches the host's messages.

#include "Common/App/Cull/KVCullJob.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"
#include "Common/App/Support/KVDatabase.h"

#include "HXCore/HXProduct.h"
#include "HXQtCore/Images/HXImageCacheMgr.h"
#include "HXQtCore/Inference/HXCoreMLFaceDetectionPipeline.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "HXQtCore/Jobs/HXBackgroundTaskContext.h"

#include "Support/KVLinkTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>

namespace KVCullTest {

// What the scripted detector answers, by the width of the image it is given (the tests give
// every photo a width of its own). Set before a job runs; read by the detectors.
struct DetectorScript {
    QHash<int, std::vector<HXCoreMLFace>> faces;   // a width not listed: no faces
    int failWidth = -1;                            // this width fails with kHXStatusOpenCVFailure
    int blockWidth = -1;                           // this width waits for the job's cancel
    std::atomic<bool> blocking{false};             // a detector is waiting at blockWidth
    std::atomic<int> evaluations{0};

    void clear()
    {
        faces.clear();
        failWidth = -1;
        blockWidth = -1;
        blocking = false;
        evaluations = 0;
    }
    static DetectorScript& shared()
    {
        static DetectorScript sScript;
        return sScript;
    }
};

class ScriptedFaceDetector : public HXCoreMLFaceDetector {
public:
    int checkFeature(int) const override { return kHXStatusOK; }
    int evaluate(const HXCoreMLModelInfo&, HXProgressRef inProgress) override
    {
        DetectorScript& script = DetectorScript::shared();
        ++script.evaluations;
        const int width = HXImageGetBounds(mImage).width();
        if (width == script.failWidth)
            return kHXStatusOpenCVFailure;
        if (width == script.blockWidth) {
            script.blocking = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!HXProgressGetCancel(inProgress) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return kHXStatusCancelled;
        }
        mFaces = script.faces.value(width);
        return kHXStatusOK;
    }
};

// One face, its eyes open or closed, in the middle of an image of inWidth.
inline HXCoreMLFace face(int inWidth, bool inEyesOpen)
{
    HXCoreMLFace found;
    found.box = QRectF(inWidth * 0.25, 50, inWidth * 0.5, inWidth * 0.5);
    found.score = 1.0f;
    found.eyesOpen = inEyesOpen;
    found.eyeAspectRatio = inEyesOpen ? 0.33f : 0.07f;
    return found;
}

// Pixels that the blur measure finds sharp (a fine coloured checkerboard) or blurry (a smooth
// gradient).
inline QImage sharpImage(QSize inSize, int inSeed = 0)
{
    QImage image(inSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, ((x / 3 + y / 3 + inSeed) % 2) ? qRgb(230, 200, 40 + inSeed % 50) : qRgb(20, 40, 90));
    return image;
}

inline QImage blurryImage(QSize inSize)
{
    QImage image(inSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(60 + 100 * x / image.width(), 80 + 60 * y / image.height(), 120));
    return image;
}

// A job running on a worker thread, as the background task manager runs it (with a task
// context of its own unless one is set); finish() dispatches the host's messages on this thread
// until the job has returned.
class JobRun {
public:
    explicit JobRun(KVCullJob* inJob) : mJob(inJob)
    {
        if (!inJob->taskContext)
            inJob->taskContext = HXRef<HXBackgroundTaskContext>::make();
        mThread = std::thread([this] {
            mStatus = mJob->run();
            mDone = true;
        });
    }
    ~JobRun() { finish(); }
    // As the task manager cancels: both progress handles, then the job's own cancel.
    void cancel()
    {
        mJob->taskContext->cancel();
        mJob->cancel();
    }
    int finish(int inTimeoutMs = 120000)
    {
        if (mThread.joinable()) {
            EXPECT_TRUE(KVLinkTest::waitUntil([this] { return mDone.load(); }, inTimeoutMs)) << "the job did not end in time";
            mThread.join();
        }
        return mStatus;
    }

private:
    KVCullJob* mJob;
    std::atomic<bool> mDone{false};
    int mStatus = -1;
    std::thread mThread;
};

class CullFixture : public KVLinkTest::LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        mCatalog = QFileInfo(mHost->catalogPath()).path();
        mDatabase = HXRef<KVDatabase>::make();
        ASSERT_EQ(mDatabase->openDatabase(HXQtPath(KVTest::makeTempDir(QStringLiteral("data")) + QStringLiteral("/Kavora.db"))),
                  kHXStatusOK);
        ASSERT_EQ(HXCoreMLInferenceService::sharedInstance()->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
        DetectorScript::shared().clear();
    }
    void TearDown() override
    {
        if (mScripted)
            HXCoreMLFaceDetectionPipelineSetDetectorFactory(HXCoreMLFaceDetectorFactory());
        HXCoreMLInferenceService::sharedInstance()->shutdown();
        HXImageCacheMgr::sharedInstance()->shutdown();
        mDatabase.reset();
        LinkFixture::TearDown();
    }

    void useScriptedDetector()
    {
        HXCoreMLFaceDetectionPipelineSetDetectorFactory(
            [] { return HXRef<HXCoreMLFaceDetector>::adopt(new ScriptedFaceDetector); });
        mScripted = true;
    }

    // A photo of the catalog (written before the host starts, which reads the catalog then).
    QString writePhoto(const QString& inRelativePath, const QImage& inImage, const char* inFormat = "JPEG")
    {
        const QString path = QDir(mCatalog).filePath(inRelativePath);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(inImage.save(path, inFormat, 92)) << path.toStdString();
        return path;
    }
    QString folder(const QString& inRelativePath) const { return QDir(mCatalog).filePath(inRelativePath); }

    // The folder's photos as the host lists them.
    HXRef<KVPhotosResult> folderPhotos(const QString& inRelativePath)
    {
        KVWhichPhotosDesc desc;
        desc.which_photos = KVWhichPhotosDesc::kFolder;
        desc.path = folder(inRelativePath);
        auto photos = HXRef<KVPhotosResult>::make();
        EXPECT_EQ(mLink->getLooks(desc, QStringList(), photos.get()), kHXStatusOK);
        return photos;
    }

    // Every photo of the folder rated 1, rejected and labelled purple in the host, as a user
    // might have left it; the grade as (rating, pick status, colour label).
    std::tuple<int, int, QString> markEveryPhoto(const QString& inRelativePath)
    {
        HXRef<KVPhotosResult> photos = folderPhotos(inRelativePath);
        for (const QString& id : photos->ids()) {
            photos->photoInfo(id)->rating = 1;
            photos->photoInfo(id)->pick_status = -1;
            photos->photoInfo(id)->color_label = QStringLiteral("purple");
        }
        EXPECT_EQ(mLink->applyValues(*photos), kHXStatusOK);
        return {1, -1, QStringLiteral("purple")};
    }
    // The grade the host holds for a photo of the catalog, as markEveryPhoto gives one.
    std::tuple<int, int, QString> hostGrade(const QString& inRelativePath) const
    {
        const QJsonObject photo = hostPhoto(inRelativePath);
        return {photo.value("rating").toInt(), photo.value("pick_status").toInt(), photo.value("color_label").toString()};
    }

    // Runs the job to its end (JobRun) and gives its status.
    int runJob(KVCullJob* inJob) { return JobRun(inJob).finish(); }

    QJsonObject hostPhoto(const QString& inRelativePath) const
    {
        return mHost->photoState(mHost->photoIdForPath(inRelativePath));
    }

    QString mCatalog;
    HXRef<KVDatabase> mDatabase;
    bool mScripted = false;
};

} // namespace KVCullTest
