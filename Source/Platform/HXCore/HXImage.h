#pragma once

#include <QImage>
#include <QRect>

// A decoded image shared by reference between the platform and Kavora's analyses. A new image
// holds one reference for its creator; counting is atomic, so any thread may retain and
// release. The pixels never change after creation.

struct __HXImage;
using HXImageRef = __HXImage*;

// A new image holding inImage (null for a null image).
HXImageRef HXImageCreateWithQImage(const QImage& inImage);
// Both accept null.
void HXImageRetain(HXImageRef inImage);
void HXImageRelease(HXImageRef inImage);
// Origin and pixel size; an empty rectangle for null.
QRect HXImageGetBounds(HXImageRef inImage);
// The pixels (a shallow copy); a null image for null.
QImage HXImageGetQImage(HXImageRef inImage);
int HXImageGetRetainCount(HXImageRef inImage);
