/*
 * Converts a preset's data block between CFData and its own byte array, and adds category
 * memberships without repeats.
 */
#include "HXNDPresetWrapper.h"

#include <algorithm>

HXNDPresetWrapper::HXNDPresetWrapper() = default;

HXNDPresetWrapper::~HXNDPresetWrapper() = default;

void HXNDPresetWrapper::setData(CFDataRef inData, bool inNotify)
{
    Q_UNUSED(inNotify);
    mData = inData ? HXCFDataGetBytes(inData) : QByteArray();
}

CFDataRef HXNDPresetWrapper::dataCopy() const
{
    // An empty block and a missing one are the same here: both give null.
    return mData.isEmpty() ? nullptr : HXCFDataCreate(mData);
}

void HXNDPresetWrapper::addCategoryMembership(const std::string& inCategoryUUID)
{
    // An empty uuid is dropped silently.
    if (inCategoryUUID.empty())
        return;
    if (std::find(mCategories.begin(), mCategories.end(), inCategoryUUID) == mCategories.end())
        mCategories.push_back(inCategoryUUID);
}

bool HXNDPresetWrapper::getUUID(QString& outUUID) const
{
    outUUID = QString::fromStdString(mUUID);
    return !outUUID.isEmpty();
}
