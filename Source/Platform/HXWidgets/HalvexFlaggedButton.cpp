#include "HalvexFlaggedButton.h"

#include "HXWidgetsLoadImage.h"

namespace {

struct FlagState {
    const char* resource;
    const char* toolTip;
};

const FlagState kStates[] = {
    {":/Kavora/flag-unflagged.png", "Unflagged"},
    {":/Kavora/flag-reject.png", "Rejected"},
    {":/Kavora/flag-flagged.png", "Flagged"},
};

} // namespace

HalvexFlaggedButton::HalvexFlaggedButton(QWidget* inParent) : HalvexToolButton(inParent)
{
    // The largest of the three icons.
    setIconSize(QSize(10, 12));
    setMinimumSize(22, 22);
    connect(this, &QToolButton::clicked, this, &HalvexFlaggedButton::onClicked);
    updateIcon();
}

HalvexFlaggedButton::~HalvexFlaggedButton() = default;

void HalvexFlaggedButton::updateIcon()
{
    const int state = (mCheckState >= kUnflagged && mCheckState <= kFlagged) ? mCheckState : kUnflagged;
    const QImage image = HXWidgetsLoadImage(QString::fromLatin1(kStates[state].resource));
    setToolTip(QString::fromLatin1(kStates[state].toolTip));
    setIconOnOffPixmap(image, kHalvexTintAll);
}

void HalvexFlaggedButton::onClicked()
{
    mCheckState = (mCheckState + 1) % 3;
    if (mCheckState < 0)
        mCheckState = kUnflagged;
    updateIcon();
    emit checkStateChanged(mCheckState);
}
