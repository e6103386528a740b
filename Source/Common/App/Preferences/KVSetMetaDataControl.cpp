/*
 * Builds a row of three widgets showing a photo's flag, rating and colour label, and translates
 * between pick status numbers and the flag button's states. createWidget makes the widgets, sets
 * their starting values and hands them over inside one container. The member pointers stay usable
 * only as long as that container lives.
 */
#include "KVSetMetaDataControl.h"

#include "HXWidgets/HalvexComboBox.h"
#include "HXWidgets/HalvexFlaggedButton.h"
#include "HXWidgets/HalvexRatingWidget.h"

#include <QHBoxLayout>

namespace {

struct ColorLabel {
    const char* text;   // shown, translated
    const char* data;   // the grade's value, sent to Lightroom
};

// None has to stay first, because populateColorLabels falls back to index 0. The texts are only
// marked for translation here; tr looks them up when the combo is filled.
const ColorLabel kColorLabels[] = {
    {QT_TRANSLATE_NOOP("KVSetMetaDataControl", "None"), "none"},
    {QT_TRANSLATE_NOOP("KVSetMetaDataControl", "Red"), "red"},
    {QT_TRANSLATE_NOOP("KVSetMetaDataControl", "Yellow"), "yellow"},
    {QT_TRANSLATE_NOOP("KVSetMetaDataControl", "Green"), "green"},
    {QT_TRANSLATE_NOOP("KVSetMetaDataControl", "Blue"), "blue"},
    {QT_TRANSLATE_NOOP("KVSetMetaDataControl", "Purple"), "purple"},
};

const int kPickRejected = -1;
const int kPickNone = 0;
const int kPickFlagged = 1;

} // namespace

int KVSetMetaDataControl::flagStateForPickStatus(int inPickStatus)
{
    if (inPickStatus == kPickRejected)
        return HalvexFlaggedButton::kRejected;
    if (inPickStatus == kPickNone)
        return HalvexFlaggedButton::kUnflagged;
    // Other numbers count as flagged too, so 5 becomes flagged and comes back from
    // pickStatusForFlagState as 1.
    return HalvexFlaggedButton::kFlagged;
}

int KVSetMetaDataControl::pickStatusForFlagState(int inFlagState)
{
    if (inFlagState == HalvexFlaggedButton::kRejected)
        return kPickRejected;
    if (inFlagState == HalvexFlaggedButton::kFlagged)
        return kPickFlagged;
    return kPickNone;
}

QWidget* KVSetMetaDataControl::createWidget(int inRating, int inPickStatus, const QString& inColorNameForLabel)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);

    mFlaggedButton = new HalvexFlaggedButton;
    mFlaggedButton->setCheckable(false);
    mFlaggedButton->mCheckState = flagStateForPickStatus(inPickStatus);
    // The state was assigned directly to the member, so the icon is brought in line by hand.
    mFlaggedButton->updateIcon();
    layout->addWidget(mFlaggedButton);

    mRatingWidget = new HalvexRatingWidget;
    mRatingWidget->setRating(inRating);
    layout->addWidget(mRatingWidget);

    mComboBox = new HalvexComboBox;
    layout->addWidget(mComboBox);
    populateColorLabels(inColorNameForLabel);

    auto* container = new QWidget;
    // Installing the layout makes the container the parent of the three widgets, which had none
    // until now.
    container->setLayout(layout);
    return container;
}

void KVSetMetaDataControl::populateColorLabels(const QString& inLabel)
{
    int current = 0;
    for (const ColorLabel& label : kColorLabels) {
        const QString data = QLatin1String(label.data);
        // The count before adding is the index the new item will get: "red" matches while the
        // combo holds one item, which gives 1.
        if (data == inLabel)
            current = mComboBox->count();
        mComboBox->addItem(tr(label.text), data);
    }
    mComboBox->setCurrentIndex(current);
}
