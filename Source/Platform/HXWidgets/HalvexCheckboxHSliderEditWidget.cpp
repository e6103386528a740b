#include "HalvexCheckboxHSliderEditWidget.h"

#include "HalvexCheckBox.h"
#include "HalvexLabel.h"
#include "HalvexStyleTheme.h"

#include <QSlider>

#include <QHBoxLayout>

HalvexCheckboxHSliderEditWidget::HalvexCheckboxHSliderEditWidget(QWidget* inParent)
    : HalvexHSliderEditWidget(inParent), mCheckBox(new HalvexCheckBox(this))
{
    rowLayout()->insertWidget(0, mCheckBox);
    rowLayout()->setSpacing(6);
    mCheckBox->setFocusPolicy(Qt::NoFocus);
    label()->setMinimumWidth(130);
    connect(mCheckBox, &QCheckBox::toggled, this, &HalvexCheckboxHSliderEditWidget::activeStateChanged);
    // While off, the filled part of the groove turns grey: the amount is kept but not applied.
    connect(mCheckBox, &QCheckBox::toggled, this, &HalvexCheckboxHSliderEditWidget::updateActiveLook);
    updateActiveLook();
}

void HalvexCheckboxHSliderEditWidget::setChecked(bool inChecked) { mCheckBox->setChecked(inChecked); }
void HalvexCheckboxHSliderEditWidget::setCheckedAndBlockSignals(bool inChecked)
{
    mCheckBox->setCheckedAndBlockSignals(inChecked);
    updateActiveLook();
}

void HalvexCheckboxHSliderEditWidget::updateActiveLook()
{
    slider()->setProperty("halvexInactive", !mCheckBox->isChecked());
    HalvexStyleTheme::repolish(slider());
}
bool HalvexCheckboxHSliderEditWidget::isChecked() const { return mCheckBox->isChecked(); }
