#include "HalvexComboBox.h"

#include "HalvexFont.h"

#include <QSignalBlocker>

HalvexComboBox::HalvexComboBox(QWidget* inParent) : QComboBox(inParent)
{
    setFont(HalvexFont::mainFont());
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void HalvexComboBox::setCurrentIndexAndBlockSignals(int inIndex)
{
    const QSignalBlocker blocker(this);
    setCurrentIndex(inIndex);
}
