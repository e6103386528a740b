#pragma once

#include "HXCore/CBaseCore.h"
#include "HXCore/HXImage.h"

#include <QSize>

// An image of the rendering pipeline: decoded pixels, optionally with a rotation that the pixel
// creator applies when it renders the image (HXCorePixelCreator). Filters make new images from
// old ones; nothing is computed until a pixel job renders one. Immutable once made, reference
// counted: any thread.
class HXCoreImage : public CBaseCore {
public:
    // A new image over the pixels, holding its own reference on them; the caller owns the one
    // reference of the result. Null for null pixels.
    static HXCoreImage* imageFromHXImage(HXImageRef inPixels);
    // A new image: inSource turned by inDegrees about its centre (positive turns clockwise on
    // the screen, where y grows downwards), on a canvas just large enough for the turned frame,
    // whose top-left corner is the origin; the canvas outside the frame is black. Null for a
    // null source.
    static HXCoreImage* rotatedImage(const HXCoreImage* inSource, float inDegrees);

    ~HXCoreImage() override;
    HXCoreImage(const HXCoreImage&) = delete;
    HXCoreImage& operator=(const HXCoreImage&) = delete;

    HXImageRef pixels() const { return mPixels; }   // borrowed: the unrotated pixels
    float rotationDegrees() const { return mRotation; }
    // The size of the rendered result.
    QSize extent() const;

private:
    HXCoreImage(HXImageRef inPixels, float inRotation);

    HXImageRef mPixels;
    float mRotation;
};
