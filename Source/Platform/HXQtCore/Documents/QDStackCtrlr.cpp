/*
 * Holds a stack's current image behind a mutex and the process-wide host registration in an atomic
 * pointer. Reference counts are arranged so that a reader keeps its image even when another thread
 * replaces it.
 */
#include "QDStackCtrlr.h"

#include "HXCore/HXStatus.h"

#include <atomic>

namespace {
std::atomic<const IHXHostConfig*> sHost{nullptr};
}

int QDStackCtrlr::registerModel(const IHXHostConfig* inHost)
{
    if (!inHost)
        return kHXStatusBadInput;
    sHost = inHost;
    return kHXStatusOK;
}

const IHXHostConfig* QDStackCtrlr::registeredHost()
{
    return sHost.load();
}

QDStackCtrlr::QDStackCtrlr() : mProfile(HXColorProfileCreateStandard(kHXColorProfileSRGB)) {}

QDStackCtrlr::~QDStackCtrlr()
{
    HXImageRelease(mImage);
    HXColorProfileRelease(mProfile);
}

int QDStackCtrlr::copyCurrentImage(HXImageRef* outImage) const
{
    QMutexLocker lock(&mMutex);
    *outImage = mImage;
    if (!mImage)
        return kHXStatusNotFound;
    // The reference is taken under the lock; otherwise setCurrentImage could release the last one
    // between reading the pointer and retaining it.
    HXImageRetain(mImage);
    return kHXStatusOK;
}

void QDStackCtrlr::setCurrentImage(HXImageRef inImage)
{
    // Retaining the new image before releasing the old one keeps the pixels alive when the same
    // image is set again.
    HXImageRetain(inImage);
    HXImageRef old = nullptr;
    {
        QMutexLocker lock(&mMutex);
        old = mImage;
        mImage = inImage;
    }
    // Released after the lock is dropped, so readers do not wait while pixels are freed.
    HXImageRelease(old);
}
