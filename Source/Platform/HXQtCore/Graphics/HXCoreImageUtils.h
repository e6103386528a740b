#pragma once

#include "HXCore/HXGeometry.h"

#include <QMatrix4x4>

// Figures the image pipeline sizes its caches by, and the rectangle arithmetic of its
// transforms. Any thread.
class HXCoreImageUtils {
public:
    // The graphics card's own memory in MB, as start-up measured it (0: none of its own).
    static void setPhysicalVRAMInMegabytes(int inMegabytes);
    static int physicalVRAMInMegabytes();
    // Whether documents keep their base pixels as textures of the graphics card: never on this
    // platform, which renders on the CPU.
    static bool useBasePixelTextures() { return false; }
};

// The bounding box of inRect's four corners mapped by inTransform (a 2D transform in the x-y
// plane of the 4 x 4 matrix).
HXRectF HXRectFMap(const QMatrix4x4& inTransform, const HXRectF& inRect);
// A rectangle given in fractions of inBounds (x, y, width and height each divided by the
// bounds' width or height) in the coordinates of inBounds.
HXRectF HXRectFFromResIndependent(const HXRectF& inBounds, const HXRectF& inResIndependent);
