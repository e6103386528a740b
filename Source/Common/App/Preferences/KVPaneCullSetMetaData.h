#pragma once

#include "Common/App/Support/KVCullGradeSettings.h"

#include "HXWidgets/HalvexPaneControlsWidget.h"

#include <QVector>

class HalvexComboBox;
class HalvexFlaggedButton;
class HalvexRatingWidget;

// The "Set Metadata" pane of the Cull preferences: one row per grade (Selected, Duplicates,
// Eyes Closed, Blurred) with its pick flag, rating and colour label. The rows are read only
// when the dialog validates and saves.
class KVPaneCullSetMetaData : public HalvexPaneControlsWidget {
    Q_OBJECT
public:
    struct Row {
        HalvexRatingWidget* mRatingWidget = nullptr;
        HalvexFlaggedButton* mFlaggedButton = nullptr;
        HalvexComboBox* mComboBox = nullptr;
        int mGradeIndex = 0;   // KVCullGradeSettings::Index
    };

    // Builds the rows from the stored grades.
    KVPaneCullSetMetaData();
    ~KVPaneCullSetMetaData() override;

    // The defaults, each row's grade overwritten from its widgets; the None item gives "none".
    KVCullGradeSettings gradeSettings() const;

    // In display order.
    const QVector<Row>& rows() const { return mRows; }

private:
    struct Form;
    Form* const mForm;
    QVector<Row> mRows;
};
