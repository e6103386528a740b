#pragma once

#include "HalvexHSliderEditWidget.h"

class HalvexCheckBox;

// A slider whose row starts with a check box that switches what the slider controls on and
// off (activeStateChanged). The slider stays usable while off, so an amount can be chosen
// before switching on.
class HalvexCheckboxHSliderEditWidget : public HalvexHSliderEditWidget {
    Q_OBJECT
public:
    explicit HalvexCheckboxHSliderEditWidget(QWidget* inParent = nullptr);

    void setChecked(bool inChecked);
    void setCheckedAndBlockSignals(bool inChecked);
    bool isChecked() const;
    HalvexCheckBox* checkBox() const { return mCheckBox; }

signals:
    void activeStateChanged(bool inActive);

private:
    void updateActiveLook();

    HalvexCheckBox* mCheckBox;
};
