/*
 * Makes slider positions indexes into a sorted list of distinct values. setSteppedValues fills the
 * list and the three overrides read it; while it is empty they hand over to the base class
 * mapping.
 */
#include "HalvexSteppedHSliderEditWidgetBase.h"

#include <algorithm>

HalvexSteppedHSliderEditWidgetBase::HalvexSteppedHSliderEditWidgetBase(QWidget* inParent)
    : HalvexHSliderEditWidget(inParent)
{
}

void HalvexSteppedHSliderEditWidgetBase::setSteppedValues(const int* inValues, int inCount)
{
    mSteps.clear();
    if (inValues && inCount > 0)
        mSteps = QVector<int>(inValues, inValues + inCount);
    // Sorting comes first: unique drops only adjacent duplicates, and the binary search in
    // positionForValue needs ascending order.
    std::sort(mSteps.begin(), mSteps.end());
    mSteps.erase(std::unique(mSteps.begin(), mSteps.end()), mSteps.end());
    if (mSteps.isEmpty())
        setRange(0, 100);
    else
        setRange(mSteps.first(), mSteps.last());
    refreshSlider();
}

int HalvexSteppedHSliderEditWidgetBase::positionCount() const
{
    return mSteps.isEmpty() ? HalvexHSliderEditWidget::positionCount() : int(mSteps.size());
}

int HalvexSteppedHSliderEditWidgetBase::positionForValue(int inValue) const
{
    if (mSteps.isEmpty())
        return HalvexHSliderEditWidget::positionForValue(inValue);
    const auto it = std::lower_bound(mSteps.begin(), mSteps.end(), inValue);
    if (it == mSteps.begin())
        return 0;
    if (it == mSteps.end())
        return int(mSteps.size()) - 1;
    // From here on the value lies above the first step and not above the last, so both neighbours
    // exist. With steps 10, 20, 40 and value 30, upper is 2, both distances are 10, and the result
    // is 1.
    const int upper = int(it - mSteps.begin());
    // Nearer of the two neighbours; the lower one on a tie.
    return (*it - inValue) < (inValue - *(it - 1)) ? upper : upper - 1;
}

int HalvexSteppedHSliderEditWidgetBase::valueForPosition(int inPosition) const
{
    if (mSteps.isEmpty())
        return HalvexHSliderEditWidget::valueForPosition(inPosition);
    return mSteps.at(qBound(0, inPosition, int(mSteps.size()) - 1));
}
