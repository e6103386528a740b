#pragma once

#include "HXCore/HXColorProfile.h"
#include "HXCore/HXImage.h"

#include <QMutex>

class IHXHostConfig;

// One image stack of a stack document (its document controller owns it): the image the stack
// currently shows and its colour profile. Documents are decoded to sRGB, so that is the profile
// of every stack here. Also the stack documents' model registration. Any thread.
class QDStackCtrlr {
public:
    // kHXStatusBadInput for a null host. inHost is borrowed and must outlive the process's
    // use of stack documents (the host configuration is a static object).
    static int registerModel(const IHXHostConfig* inHost);
    static const IHXHostConfig* registeredHost();

    QDStackCtrlr();
    ~QDStackCtrlr();
    QDStackCtrlr(const QDStackCtrlr&) = delete;
    QDStackCtrlr& operator=(const QDStackCtrlr&) = delete;

    // The current image, a new reference the caller releases. kHXStatusNotFound (and null)
    // before an image was made.
    int copyCurrentImage(HXImageRef* outImage) const;
    // Makes inImage (retained; may be null) the current image.
    void setCurrentImage(HXImageRef inImage);
    // The current image's colour profile (borrowed, lives with the stack).
    HXColorProfileRef colorProfile() const { return mProfile; }

private:
    mutable QMutex mMutex;
    HXImageRef mImage = nullptr;
    const HXColorProfileRef mProfile;
};
