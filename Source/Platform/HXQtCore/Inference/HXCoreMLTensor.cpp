#include "HXCoreMLTensor.h"

qint64 HXCoreMLShape::elementCount() const
{
    if (mExtents.isEmpty())
        return 0;
    qint64 count = 1;
    for (qint64 extent : mExtents) {
        // Beyond this no tensor fits in memory; refusing it keeps the product from overflowing.
        if (extent < 1 || extent > (qint64(1) << 31) || count > (qint64(1) << 31))
            return 0;
        count *= extent;
    }
    return count;
}

HXCoreMLTensor::HXCoreMLTensor(const HXCoreMLShape& inShape, std::vector<float> inValues)
{
    if (inShape.elementCount() == 0 || qint64(inValues.size()) != inShape.elementCount())
        return;
    mShape = inShape;
    mValues = std::move(inValues);
}
