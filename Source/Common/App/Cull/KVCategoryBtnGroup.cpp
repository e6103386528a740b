/*
 * Unchecks the other buttons on a click, while the clicked one can still be turned off, which an
 * exclusive group would prevent.
 */
#include "KVCategoryBtnGroup.h"

#include <QAbstractButton>

KVCategoryBtnGroup::KVCategoryBtnGroup() : QButtonGroup(nullptr)
{
    setExclusive(false);
    // Connected in the constructor, so it runs before slots connected later.
    connect(this, &QButtonGroup::buttonClicked, this, &KVCategoryBtnGroup::buttonClicked, Qt::DirectConnection);
}

KVCategoryBtnGroup::~KVCategoryBtnGroup() = default;

void KVCategoryBtnGroup::buttonClicked(QAbstractButton* inButton)
{
    if (!mUncheckOthersOnClick)
        return;
    for (QAbstractButton* button : buttons()) {
        if (button != inButton && button->isCheckable())
            button->setChecked(false);
    }
}
