#include "HalvexButton.h"

#include "HalvexFont.h"
#include "HalvexStyleTheme.h"

HalvexButton::HalvexButton(QWidget* inParent) : QPushButton(inParent)
{
    setFont(HalvexFont::mainFont());
}

HalvexButton::HalvexButton(const QString& inText, QWidget* inParent) : HalvexButton(inParent)
{
    setText(inText);
}

void HalvexButton::setButtonStyle(int inStyle)
{
    if (mButtonStyle == inStyle)
        return;
    mButtonStyle = inStyle;
    HalvexStyleTheme::repolish(this);
}

void HalvexButton::setBackgroundButtonRole(int inRole)
{
    if (mBackgroundRole == inRole)
        return;
    mBackgroundRole = inRole;
    HalvexStyleTheme::repolish(this);
}
