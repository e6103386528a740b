/*
 * Puts a QImage behind a reference-counted handle whose functions all check for null before
 * touching the object.
 */
#include "HXImage.h"

#include "CBaseCore.h"

struct __HXImage : public CBaseCore {
    explicit __HXImage(const QImage& inImage) : image(inImage) {}
    // Shares its pixel data with the caller's QImage; if the caller later paints on its own copy,
    // Qt detaches that copy first.
    const QImage image;
};

HXImageRef HXImageCreateWithQImage(const QImage& inImage)
{
    if (inImage.isNull())
        return nullptr;
    return new __HXImage(inImage);
}

void HXImageRetain(HXImageRef inImage)
{
    if (inImage)
        inImage->AddRef();
}

void HXImageRelease(HXImageRef inImage)
{
    if (inImage)
        inImage->Release();
}

QRect HXImageGetBounds(HXImageRef inImage)
{
    return inImage ? QRect(QPoint(0, 0), inImage->image.size()) : QRect();
}

QImage HXImageGetQImage(HXImageRef inImage)
{
    return inImage ? inImage->image : QImage();
}

int HXImageGetRetainCount(HXImageRef inImage)
{
    return inImage ? inImage->refCount() : 0;
}
