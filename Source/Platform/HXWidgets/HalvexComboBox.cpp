#include "HalvexComboBox.h"

#include "HalvexFont.h"
#include "HalvexWheelFocus.h"

#include <QSignalBlocker>

HalvexComboBox::HalvexComboBox(QWidget* inParent) : QComboBox(inParent)
{
    setFont(HalvexFont::mainFont());
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    HalvexWheelFocus::guard(this);
}

void HalvexComboBox::setCurrentIndexAndBlockSignals(int inIndex)
{
    const QSignalBlocker blocker(this);
    setCurrentIndex(inIndex);
}
