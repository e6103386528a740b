// Photo files as stack documents: what the builder accepts, the merged composite, cancel, and
// the stack image a document controller makes.

#include "HXQtCore/Documents/HXCoreStackAutoDevelop.h"
#include "HXQtCore/Documents/HXCoreStackDocBuilder.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "Support/KVTestSupport.h"

#include <QFile>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

namespace {

// The factory hands its reference out through the pointer, and adopt takes it over without adding
// another. If the factory fails, the pointer stays null and the returned reference is empty.
HXRef<HXPhotoLocation> locationOf(const QString& inPath)
{
    HXPhotoLocation* location = nullptr;
    EXPECT_EQ(HXPhotoLocationFactory::initialize(HXQtPath(inPath), &location), kHXStatusOK);
    return HXRef<HXPhotoLocation>::adopt(location);
}

// Returns the path so that a file can be written right inside a table row. OpenCV picks the file
// format from the extension, and the matrix is read as BGR or BGRA.
QString write(const QString& inPath, const cv::Mat& inMat)
{
    EXPECT_TRUE(cv::imwrite(QFile::encodeName(inPath).toStdString(), inMat));
    return inPath;
}

// The status goes out by pointer because the return value carries the controller. On failure the
// pointer is left null, so the result tests as false.
HXRef<QDStackDocCtrlr> create(HXCoreStackDocBuilder& inBuilder, int* outStatus)
{
    QDStackDocCtrlr* ctrlr = nullptr;
    *outStatus = inBuilder.createDocCtrlr(&ctrlr);
    return HXRef<QDStackDocCtrlr>::adopt(ctrlr);
}

} // namespace

TEST(HXCoreStackDocBuilderTest, OnlyWholeRgbFilesBecomeDocumentsUnlessTheCompositeIsAsked)
{
    const QString dir = KVTest::makeTempDir();
    struct Case {
        const char* what;
        QString path;
        bool valid;
        bool partial;
        int status;                // of createDocCtrlr without the merged composite
        int compositeStatus;       // with it
    };
    // The alpha file has a valid depth and colour but counts as partly loaded, so it is refused
    // until the merged composite is allowed. Grey is refused either way.
    const Case cases[] = {
        {"8-bit RGB", write(dir + "/rgb.png", cv::Mat(20, 30, CV_8UC3, cv::Scalar(10, 20, 30))), true, false,
         kHXStatusOK, kHXStatusOK},
        {"16-bit RGB", write(dir + "/rgb16.tif", cv::Mat(20, 30, CV_16UC3, cv::Scalar(1000, 2000, 3000))), true, false,
         kHXStatusOK, kHXStatusOK},
        {"RGB with alpha", write(dir + "/rgba.png", cv::Mat(20, 30, CV_8UC4, cv::Scalar(10, 20, 30, 128))), true, true,
         kHXStatusNotSupported, kHXStatusOK},
        {"grey", write(dir + "/grey.png", cv::Mat(20, 30, CV_8UC1, cv::Scalar(10))), false, false,
         kHXStatusNotSupported, kHXStatusNotSupported},
    };
    HXLogCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new builder per row, because the composite flag set further down would otherwise stay
        // on for the next file.
        auto builder = HXRef<HXCoreStackDocBuilder>::make(nullptr);
        // The location is a temporary that is released when this statement ends, so the builder
        // must hold on to what it needs for the controller.
        ASSERT_EQ(builder->loadDoc2(locationOf(c.path).get()), kHXStatusOK);
        EXPECT_EQ(builder->isValidDepthAndColor(), c.valid);
        EXPECT_EQ(builder->isPartiallyLoaded(), c.partial);
        int status = -1;
        HXRef<QDStackDocCtrlr> ctrlr = create(*builder, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(bool(ctrlr), c.status == kHXStatusOK);
        // The flag is read when the controller is created, not when the file is loaded, so the
        // same loaded builder can be asked again.
        builder->mLoadMergedComposite = true;
        ctrlr = create(*builder, &status);
        EXPECT_EQ(status, c.compositeStatus);
        if (ctrlr) {
            // The controller works on the builder's own document, not on a second one.
            EXPECT_EQ(ctrlr->document(), builder->document());
            EXPECT_EQ(ctrlr->location()->path(), HXQtPath(c.path));
        }
    }
}

TEST(HXCoreStackDocBuilderTest, LocationsNeedAFileAndCancelStopsTheBuilder)
{
    const QString dir = KVTest::makeTempDir();
    HXLogCapture capture;
    HXPhotoLocation* none = nullptr;
    EXPECT_EQ(HXPhotoLocationFactory::initialize(HXQtPath(dir + "/missing.jpg"), &none), kHXStatusNotFound);
    // A folder exists on disk but is no file, so it is reported as not found too.
    EXPECT_EQ(HXPhotoLocationFactory::initialize(HXQtPath(dir), &none), kHXStatusNotFound);
    EXPECT_FALSE(none);

    HXCoreStackDocBuilder unloaded(nullptr);
    QDStackDocCtrlr* ctrlr = nullptr;
    // Without a successful loadDoc2 there is no document to make a controller from.
    EXPECT_EQ(unloaded.createDocCtrlr(&ctrlr), kHXStatusBadInput);
    EXPECT_EQ(unloaded.loadDoc2(nullptr), kHXStatusBadInput);

    const auto location = locationOf(write(dir + "/rgb.png", cv::Mat(20, 30, CV_8UC3, cv::Scalar(1, 2, 3))));
    auto builder = HXRef<HXCoreStackDocBuilder>::make(nullptr);
    ASSERT_EQ(builder->loadDoc2(location.get()), kHXStatusOK);
    // The cancel falls between loading and creation. It stays in force: both later calls return
    // it, and the document that had been loaded is gone at the end.
    HXProgressSetCancel(builder->progress());
    EXPECT_EQ(builder->createDocCtrlr(&ctrlr), kHXStatusCancelled);
    EXPECT_EQ(builder->loadDoc2(location.get()), kHXStatusCancelled);
    EXPECT_FALSE(builder->document());
    // The cancelled status came back twice, yet neither return left a log entry.
    EXPECT_EQ(capture.countStatus(kHXStatusCancelled), 0);
}

TEST(HXCoreStackDocBuilderTest, TheStackImageIsTheDocumentsComposite)
{
    const QString dir = KVTest::makeTempDir();
    auto builder = HXRef<HXCoreStackDocBuilder>::make(nullptr);
    ASSERT_EQ(builder->loadDoc2(locationOf(write(dir + "/rgb.png", cv::Mat(20, 30, CV_8UC3, cv::Scalar(255, 0, 0)))).get()),
              kHXStatusOK);
    int status = -1;
    HXRef<QDStackDocCtrlr> ctrlr = create(*builder, &status);
    ASSERT_TRUE(ctrlr);
    // A photo document has a single stack, at index 0; index 1 gives null.
    QDStackCtrlr* stack = ctrlr->localImageStackCtrlr(0);
    ASSERT_TRUE(stack);
    EXPECT_FALSE(ctrlr->localImageStackCtrlr(1));
    EXPECT_EQ(HXColorProfileGetColorSpace(stack->colorProfile()), QColorSpace(QColorSpace::SRgb));
    HXImageRef image = nullptr;
    HXLogCapture capture;
    // The stack has no image until createStackImage has run.
    EXPECT_EQ(stack->copyCurrentImage(&image), kHXStatusNotFound);

    HXCoreStackImageResult* result = nullptr;
    // The default parameters carry no identifier; setting one below is all it takes for the call
    // to succeed.
    EXPECT_EQ(ctrlr->createStackImage(HXCoreStackCreateImageParams(), &result), kHXStatusBadInput);
    HXCoreStackCreateImageParams params;
    params.identifier = QStringLiteral("TempID");
    ASSERT_EQ(ctrlr->createStackImage(params, &result), kHXStatusOK);
    EXPECT_EQ(result->identifier(), QStringLiteral("TempID"));
    // QSize names the width first, while the matrix was made with 20 rows and 30 columns.
    EXPECT_EQ(result->size(), QSize(30, 20));
    ASSERT_EQ(stack->copyCurrentImage(&image), kHXStatusOK);
    // The stack shows the document's own image, not a rendered copy.
    EXPECT_EQ(image, HXDocGetImage(ctrlr->document()));
    // OpenCV writes channels as blue, green, red, so Scalar(255, 0, 0) is pure blue once read as
    // RGB.
    EXPECT_EQ(HXImageGetQImage(image).pixel(3, 3), qRgb(0, 0, 255));
    // Both the image and the result were handed over with a reference that the caller has to
    // release.
    HXImageRelease(image);
    result->Release();
}

TEST(HXCoreStackDocBuilderTest, AutoDevelopMethodsAreTheInferenceServicesModels)
{
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    // The shared service must be stopped here, otherwise the empty list expected next would prove
    // nothing.
    ASSERT_FALSE(service->isRunning());
    EXPECT_TRUE(HXCoreStackAutoDevelop::methods().isEmpty());
    ASSERT_EQ(service->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
    const QList<HXCoreStackAutoDevelopMethod> methods = HXCoreStackAutoDevelop::methods();
    // Shut down before the checks, because a failing ASSERT leaves the test at once and would keep
    // the shared service running. The list was fetched beforehand and stays usable.
    service->shutdown();
    ASSERT_FALSE(methods.isEmpty());
    EXPECT_EQ(methods.first().modelID, QStringLiteral("HXAutoDevelopHistogram.1"));
    EXPECT_FALSE(methods.first().name.isEmpty());
}
