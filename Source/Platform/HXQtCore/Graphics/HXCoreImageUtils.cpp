/*
 * Keeps one process-wide memory figure in an atomic, and does rectangle arithmetic that works on
 * its arguments alone.
 */
#include "HXCoreImageUtils.h"

#include <QPointF>

#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> sVRAMMegabytes{0};
}

void HXCoreImageUtils::setPhysicalVRAMInMegabytes(int inMegabytes)
{
    sVRAMMegabytes.store(inMegabytes);
}

int HXCoreImageUtils::physicalVRAMInMegabytes()
{
    return sVRAMMegabytes.load();
}

HXRectF HXRectFMap(const QMatrix4x4& inTransform, const HXRectF& inRect)
{
    // A turn can make any corner the extreme one, so all four are mapped. With (x, y) going to
    // (-y, x), the rectangle {0, 0, 4, 2} becomes {-2, 0, 2, 4}.
    const QPointF corners[] = {
        inTransform.map(QPointF(inRect.x, inRect.y)),
        inTransform.map(QPointF(inRect.x + inRect.width, inRect.y)),
        inTransform.map(QPointF(inRect.x, inRect.y + inRect.height)),
        inTransform.map(QPointF(inRect.x + inRect.width, inRect.y + inRect.height)),
    };
    qreal left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (const QPointF& p : corners) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return HXRectF{float(left), float(top), float(right - left), float(bottom - top)};
}

HXRectF HXRectFFromResIndependent(const HXRectF& inBounds, const HXRectF& inResIndependent)
{
    // With bounds {10, 20, 200, 100}, the fractions {0.5, 0.25, 0.5, 0.5} give {110, 45, 100, 50}.
    return HXRectF{inBounds.x + inResIndependent.x * inBounds.width, inBounds.y + inResIndependent.y * inBounds.height,
                   inResIndependent.width * inBounds.width, inResIndependent.height * inBounds.height};
}
