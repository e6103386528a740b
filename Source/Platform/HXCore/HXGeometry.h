#pragma once

#include <QSize>

#include <cmath>

// The small value types of the image pipeline's geometry: a rectangle and a size in floats, and
// a ratio of two integers. Plain data; any thread.

struct _HXRectF {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool operator==(const _HXRectF& inOther) const
    {
        return x == inOther.x && y == inOther.y && width == inOther.width && height == inOther.height;
    }
    bool operator!=(const _HXRectF& inOther) const { return !(*this == inOther); }
};
using HXRectF = _HXRectF;

struct HXSizeF {
    float width = 0.0f;
    float height = 0.0f;
};

// width : height; 0 : 0 stands for no particular ratio.
struct HXRational {
    int width = 0;
    int height = 0;

    bool isFree() const { return width <= 0 || height <= 0; }
};

inline HXSizeF HXSizeToHXSizeF(const QSize& inSize)
{
    return HXSizeF{float(inSize.width()), float(inSize.height())};
}

// Whether the two values differ by at most inTolerance.
inline bool HXFloatsEqual(double inA, double inB, double inTolerance)
{
    return std::fabs(inA - inB) <= inTolerance;
}
