#pragma once

#include <QCoreApplication>
#include <QString>

class HalvexComboBox;
class HalvexFlaggedButton;
class HalvexRatingWidget;
class QWidget;

// One row of the Set Metadata pane: the grade's pick flag, star rating and colour label, side
// by side in a plain container widget. The control only builds the widgets and keeps pointers
// to them; the container (and with it the widgets) belongs to whoever places it.
class KVSetMetaDataControl {
    Q_DECLARE_TR_FUNCTIONS(KVSetMetaDataControl)
public:
    // Builds the three widgets for a grade and returns their container (no parent).
    QWidget* createWidget(int inRating, int inPickStatus, const QString& inColorNameForLabel);
    // Fills the combo with the six labels and selects inLabel's item (exact match), else None.
    void populateColorLabels(const QString& inLabel);

    // The flag button's state for a pick status (-1 rejected, 0 unflagged, else flagged) and
    // back.
    static int flagStateForPickStatus(int inPickStatus);
    static int pickStatusForFlagState(int inFlagState);

    HalvexRatingWidget* mRatingWidget = nullptr;
    HalvexFlaggedButton* mFlaggedButton = nullptr;
    HalvexComboBox* mComboBox = nullptr;
};
