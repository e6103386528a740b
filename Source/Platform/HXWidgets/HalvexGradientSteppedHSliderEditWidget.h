#pragma once

#include "HalvexSteppedHSliderEditWidgetBase.h"

// A stepped slider whose groove runs from a dark grey to the accent colour, for scales that
// grow from "off" to "most" (time windows, strengths).
class HalvexGradientSteppedHSliderEditWidget : public HalvexSteppedHSliderEditWidgetBase {
    Q_OBJECT
public:
    explicit HalvexGradientSteppedHSliderEditWidget(QWidget* inParent = nullptr);
};
