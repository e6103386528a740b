#include "HalvexCheckBox.h"

#include "HalvexFont.h"

#include <QSignalBlocker>

HalvexCheckBox::HalvexCheckBox(QWidget* inParent) : QCheckBox(inParent)
{
    setFont(HalvexFont::mainFont());
    connect(this, &QCheckBox::stateChanged, this,
            [this](int inState) { emit checkStateChanged(static_cast<Qt::CheckState>(inState)); });
}

HalvexCheckBox::HalvexCheckBox(const QString& inText, QWidget* inParent) : HalvexCheckBox(inParent)
{
    setText(inText);
}

void HalvexCheckBox::setCheckStateAndBlockSignals(Qt::CheckState inState)
{
    const QSignalBlocker blocker(this);
    setCheckState(inState);
}

void HalvexCheckBox::setCheckedAndBlockSignals(bool inChecked)
{
    const QSignalBlocker blocker(this);
    setChecked(inChecked);
}
