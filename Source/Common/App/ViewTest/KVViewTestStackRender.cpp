// The Test tab's Stack Render: the photo that the StackRenderTestPhoto setting names is indexed,
// opened as a stack document behind the loader's progress dialog, made into its stack image,
// and that image goes through the auto-develop model. The evidence is the log; the model's
// results are not read. Also the hook by which a render hands its finished pixels to the view.

#include "KVViewTest.h"
#include "KVViewTestLog.h"

#include "Common/App/Support/KVDocLoader.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Documents/HXCoreStackAutoDevelop.h"
#include "HXQtCore/Documents/HXCoreStackCreateImageParams.h"
#include "HXQtCore/Documents/QDStackDocCtrlr.h"
#include "HXQtCore/Explore/HXExploreBaseItem.h"
#include "HXQtCore/Explore/HXExploreService.h"
#include "HXQtCore/Graphics/HXCorePixelJob.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/Inference/HXCoreMLAutoDevelop.h"
#include "HXQtCore/Inference/HXCoreMLInferenceJob.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "VOVirovuzu/HXImageFormat.h"

#include <QFileInfo>

namespace {

// The photo goes into the photo index as any photo the program opens would.
int indexPhoto(const HXQtPath& inPhoto, QString* outReason)
{
    HXExploreService* explore = HXExploreService::sharedInstanceAddRef();
    if (!explore) {
        *outReason = QStringLiteral("the photo index is not running");
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HXExploreBaseItem* item = nullptr;
    bool added = false;
    const int status = explore->discoverPhoto(inPhoto.path(), &item, added);
    explore->Release();
    if (item)
        item->Release();
    if (status != kHXStatusOK)
        HX_LOG_STATUS(status);
    return status;
}

// The pixel budget the look jobs give their inferences too.
constexpr qint64 kInferencePixelBudget = 100000;

// The stack image through the auto-develop model, on this thread.
int runAutoDevelop(HXImageRef inImage, HXColorProfileRef inProfile, CFStringRef inModelID)
{
    auto provider = HXRef<HXCoreMLAutoDevelop>::make();
    provider->setInputImage(inImage);
    provider->setInputColorProfile(inProfile);
    auto job = HXRef<HXCoreMLInferenceJob>::make();
    job->setModelID(inModelID);
    job->setProvider(provider.get());
    job->mPixelBudget = kInferencePixelBudget;
    HX_CHECK(HXCoreMLInferenceService::sharedInstance()->scheduleJobSync(job.get()));
    HXLog(QStringLiteral("Stack Render: auto develop ran with model %1").arg(HXCFStringGetQString(inModelID)));
    return kHXStatusOK;
}

// Owns what one document's render keeps until the end.
struct RenderedImage {
    ~RenderedImage()
    {
        if (result)
            result->Release();
        HXImageRelease(image);
    }
    HXCoreStackImageResult* result = nullptr;
    HXImageRef image = nullptr;
};

} // namespace

void KVViewTest::onStackRender()
{
    const QString path = KVSettings::sharedInstance()->value(kKVSettingStackRenderTestPhoto).toString();
    QString reason;
    const int status = stackRender(path, &reason);
    if (HXStatusIsFailure(status)) {
        HX_LOG_STATUS(status);
        KVViewTestLog::failure(QStringLiteral("Stack Render"), reason, status);
    }
}

int KVViewTest::stackRender(const QString& inPhotoPath, QString* outReason)
{
    KVDocLoader loader;
    QList<KVDocLoadInfo> docs;
    const HXQtPath photo(inPhotoPath);
    // Each step that fails says why (unless it said so itself), then ends the test.
    auto check = [outReason](int inStatus, const QString& inReason) {
        if (inStatus != kHXStatusOK && outReason->isEmpty())
            *outReason = inReason + QStringLiteral(": ") + KVViewTestLog::reason(inStatus);
        return inStatus;
    };
    if (inPhotoPath.isEmpty()) {
        *outReason = QStringLiteral("the StackRenderTestPhoto setting names no photo");
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    if (!QFileInfo(inPhotoPath).isFile()) {
        *outReason = QStringLiteral("the StackRenderTestPhoto setting names %1, which is not a file").arg(inPhotoPath);
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }

    const QList<HXCoreStackAutoDevelopMethod> methods = HXCoreStackAutoDevelop::methods();
    if (methods.isEmpty())
        HXLog(HXLogLevel::Warning, QStringLiteral("Stack Render: no auto-develop model; the photo is only loaded"));
    CFStringRef modelID =
        methods.isEmpty() ? nullptr : HXQtStringUtils::createCFStringRefFromQString(methods.first().modelID);
    struct ModelIDRelease {
        CFStringRef string;
        ~ModelIDRelease() { if (string) CFRelease(string); }
    } modelIDRelease{modelID};

    HX_CHECK(check(indexPhoto(photo, outReason), QStringLiteral("the photo index did not take %1").arg(inPhotoPath)));
    HX_CHECK(check(loader.addPhoto(photo), QStringLiteral("the document loader did not take %1").arg(inPhotoPath)));
    HX_CHECK(check(loader.loadDocs(window(), docs), QStringLiteral("%1 did not open as a document").arg(inPhotoPath)));

    for (const KVDocLoadInfo& doc : std::as_const(docs)) {
        auto* ctrlr = dynamic_cast<QDStackDocCtrlr*>(doc.docCtrlr());
        if (!ctrlr)
            continue;
        RenderedImage rendered;
        HXCoreStackCreateImageParams params;
        params.identifier = QStringLiteral("TempID");
        HX_CHECK(check(ctrlr->createStackImage(params, &rendered.result), QStringLiteral("no stack image was made")));
        QDStackCtrlr* stack = ctrlr->localImageStackCtrlr(0);
        HX_CHECK(check(stack ? stack->copyCurrentImage(&rendered.image) : int(kHXStatusNotFound),
                       QStringLiteral("the stack has no current image")));
        HXLog(QStringLiteral("Stack Render: %1 made stack image %2 of %3 x %4")
                  .arg(doc.location()->path().path(), rendered.result->identifier())
                  .arg(rendered.result->size().width())
                  .arg(rendered.result->size().height()));
        if (modelID)
            HX_CHECK(check(runAutoDevelop(rendered.image, stack->colorProfile(), modelID),
                           QStringLiteral("the auto-develop model did not run on the stack image")));
    }
    return kHXStatusOK;
}

void KVViewTest::onRenderFinished(HXCorePixelJob* inPixelJob)
{
    // The job's reference is the view's now.
    HXRef<HXCorePixelJob> job = HXRef<HXCorePixelJob>::adopt(inPixelJob);
    if (!job)
        return;
    const int status = HXImageFormatDumpImageUTF8(job->pixels(), "KVViewTestDump", 0);
    if (HXStatusIsFailure(status)) {
        HX_LOG_STATUS(status);
        KVViewTestLog::failure(QStringLiteral("Render"),
                               QStringLiteral("the finished render was not written as the debugging image KVViewTestDump: ")
                                   + KVViewTestLog::reason(status),
                               status);
    }
}
