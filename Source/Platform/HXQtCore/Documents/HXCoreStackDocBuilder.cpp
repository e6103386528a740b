/*
 * Decodes a photo file into a document and, once that document passes the checks, wraps it in a
 * controller. loadDoc2 has to run first, because the checks and createDocCtrlr work on the
 * document and location it leaves behind. Decode settings are copied at load time, so changing one
 * afterwards does not alter pixels already decoded.
 */
#include "HXCoreStackDocBuilder.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "VOVirovuzu/HXImageFormat.h"

HXCoreStackDocBuilder::HXCoreStackDocBuilder(const IHXHostConfig* inHost)
    : mHost(inHost), mProgress(HXRef<HXProgress>::adopt(HXProgressCreate()))
{
}

HXCoreStackDocBuilder::~HXCoreStackDocBuilder()
{
    HXDocRelease(mDoc);
}

int HXCoreStackDocBuilder::loadDoc2(HXPhotoLocation* inLocation)
{
    if (!inLocation) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // The old document goes before the new decode starts, so a failed second load leaves no
    // document instead of the previous one. Clearing the pointer keeps the destructor from
    // releasing it twice.
    HXDocRelease(mDoc);
    mDoc = nullptr;
    mLocation = HXRef<HXPhotoLocation>::retain(inLocation);
    VODocReader::Options options;
    options.applyOrientation = mApplyOrientation;
    options.useCameraWhiteBalance = mUseCameraWhiteBalance;
    options.halfSize = mHalfSize;
    const int status = HXImageFormatOpenDocument(inLocation->path().path(), options, progress(), &mDoc);
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);
    return status;
}

bool HXCoreStackDocBuilder::isValidDepthAndColor() const
{
    const HXDocContents& contents = HXDocGetContents(mDoc);
    return mDoc && contents.colorMode == HXDocColorMode::RGB &&
           (contents.bitsPerChannel == 8 || contents.bitsPerChannel == 16) && !contents.image.isNull();
}

bool HXCoreStackDocBuilder::isPartiallyLoaded() const
{
    return mDoc && HXDocGetContents(mDoc).unsupportedElements != 0;
}

int HXCoreStackDocBuilder::createDocCtrlr(QDStackDocCtrlr** outCtrlr)
{
    *outCtrlr = nullptr;
    // Cancellation is tested first, so it wins over a missing or unsupported document, and it is
    // returned without being logged.
    if (HXProgressGetCancel(progress()))
        return kHXStatusCancelled;
    int status = kHXStatusOK;
    // A 16-bit RGB file with a further page passes the depth and colour check but is still refused
    // unless mLoadMergedComposite is set.
    if (!mDoc)
        status = kHXStatusBadInput;
    else if (!isValidDepthAndColor() || (isPartiallyLoaded() && !mLoadMergedComposite))
        status = kHXStatusNotSupported;
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    *outCtrlr = new QDStackDocCtrlr(mDoc, mLocation.get());
    return kHXStatusOK;
}
