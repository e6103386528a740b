/*
 * Puts a caption and a popup menu button in one row and hands texts, menu and chosen actions
 * through to and from these two children, which hold all the state.
 */
#include "HalvexLabeledPopupMenuButton.h"

#include "HalvexLabel.h"
#include "HalvexPopupMenuButton.h"

#include <QHBoxLayout>
#include <QMenu>

HalvexLabeledPopupMenuButton::HalvexLabeledPopupMenuButton(QWidget* inParent)
    : QWidget(inParent), mLabel(new HalvexLabel(this)), mButton(new HalvexPopupMenuButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    mLabel->setLabelStyle(kHalvexLabelStyleSecondary);
    layout->addWidget(mLabel);
    layout->addWidget(mButton);
    mButton->setMinimumWidth(96);
    // Signal to signal: the button's triggered is passed on with the same action, so owners can
    // connect to this widget without reaching for the inner button.
    connect(mButton, &QToolButton::triggered, this, &HalvexLabeledPopupMenuButton::triggered);
}

void HalvexLabeledPopupMenuButton::setLabelText(const QString& inText) { mLabel->setText(inText); }
QString HalvexLabeledPopupMenuButton::labelText() const { return mLabel->text(); }
void HalvexLabeledPopupMenuButton::setText(const QString& inText) { mButton->setText(inText); }
QString HalvexLabeledPopupMenuButton::text() const { return mButton->text(); }
void HalvexLabeledPopupMenuButton::setMenu(QMenu* inMenu) { mButton->setMenu(inMenu); }
QMenu* HalvexLabeledPopupMenuButton::menu() const { return mButton->menu(); }
