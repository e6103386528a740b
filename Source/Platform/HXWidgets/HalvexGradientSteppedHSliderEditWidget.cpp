/*
 * Sets a dynamic property on the slider, then repolishes it, since Qt doesn't re-evaluate style
 * sheet rules when a property changes.
 */
#include "HalvexGradientSteppedHSliderEditWidget.h"

#include "HalvexStyleTheme.h"

#include <QSlider>

HalvexGradientSteppedHSliderEditWidget::HalvexGradientSteppedHSliderEditWidget(QWidget* inParent)
    : HalvexSteppedHSliderEditWidgetBase(inParent)
{
    slider()->setProperty("halvexGradient", true);
    HalvexStyleTheme::repolish(slider());
}
