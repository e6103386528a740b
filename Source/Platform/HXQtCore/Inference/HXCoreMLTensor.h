#pragma once

#include <QtGlobal>
#include <QVector>

#include <initializer_list>
#include <vector>

// The extents of a tensor, outermost first: {1, 640} is one row of 640 values.
class HXCoreMLShape {
public:
    HXCoreMLShape() = default;
    HXCoreMLShape(std::initializer_list<qint64> inExtents) : mExtents(inExtents) {}
    explicit HXCoreMLShape(const QVector<qint64>& inExtents) : mExtents(inExtents) {}

    const QVector<qint64>& extents() const { return mExtents; }
    int rank() const { return int(mExtents.size()); }
    // 0 for an index outside the shape.
    qint64 extent(int inIndex) const { return inIndex >= 0 && inIndex < rank() ? mExtents[inIndex] : 0; }
    // The number of values: the product of the extents; 0 for an empty shape or one with an
    // extent below 1.
    qint64 elementCount() const;

    bool operator==(const HXCoreMLShape& inOther) const { return mExtents == inOther.mExtents; }
    bool operator!=(const HXCoreMLShape& inOther) const { return mExtents != inOther.mExtents; }

private:
    QVector<qint64> mExtents;
};

// A dense tensor of 32-bit floats in row-major order; a plain value, copied with its values.
class HXCoreMLTensor {
public:
    HXCoreMLTensor() = default;
    // Empty (no shape, no values) when the count of values is not the shape's element count.
    HXCoreMLTensor(const HXCoreMLShape& inShape, std::vector<float> inValues);

    const HXCoreMLShape& shape() const { return mShape; }
    const float* data() const { return mValues.data(); }
    qint64 count() const { return qint64(mValues.size()); }
    bool isEmpty() const { return mValues.empty(); }
    const std::vector<float>& values() const { return mValues; }

private:
    HXCoreMLShape mShape;
    std::vector<float> mValues;
};
