#pragma once

#include "HalvexHSliderEditWidget.h"

#include <QVector>

// A slider that moves over a list of values (steps) instead of every integer. setValue keeps
// the value it is given, also one between two steps, and places the handle on the nearest
// step (the lower one on a tie); the value becomes a step once the user moves the handle.
// So a stored value that is no step survives being shown and read back unchanged.
class HalvexSteppedHSliderEditWidgetBase : public HalvexHSliderEditWidget {
    Q_OBJECT
public:
    explicit HalvexSteppedHSliderEditWidgetBase(QWidget* inParent = nullptr);

    // Copies inCount values from inValues; they are sorted and duplicates dropped. The range
    // becomes first .. last step. An empty list makes a plain 0 .. 100 slider again.
    void setSteppedValues(const int* inValues, int inCount);
    const QVector<int>& steppedValues() const { return mSteps; }

protected:
    int positionCount() const override;
    int positionForValue(int inValue) const override;
    int valueForPosition(int inPosition) const override;

private:
    QVector<int> mSteps;
};
