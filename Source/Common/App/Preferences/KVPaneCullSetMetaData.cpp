/*
 * Shows one row of metadata widgets per cull grade and turns the rows back into grade settings on
 * request. The constructor fills the widgets from the stored grades and records them in mRows
 * together with the grade they belong to. Nothing is written to the settings here: gradeSettings
 * only returns what the widgets show, and the caller decides whether to store it.
 */
#include "KVPaneCullSetMetaData.h"

#include "KVSetMetaDataControl.h"

#include "Common/App/Support/KVSettings.h"

#include "HXWidgets/HalvexComboBox.h"
#include "HXWidgets/HalvexFlaggedButton.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexRatingWidget.h"

#include <QFormLayout>

namespace {

// Ties a row's label to its grade, so that the display order can change without touching how
// grades are indexed. The label is only marked for translation here and is translated when the row
// is built.
struct RowInfo {
    const char* label;
    int gradeIndex;
};

// Display order; the grades' own order puts blurred before eyes closed.
const RowInfo kRows[] = {
    {QT_TRANSLATE_NOOP("KVPaneCullSetMetaData", "Selected"), KVCullGradeSettings::kSelect},
    {QT_TRANSLATE_NOOP("KVPaneCullSetMetaData", "Duplicates"), KVCullGradeSettings::kDupes},
    {QT_TRANSLATE_NOOP("KVPaneCullSetMetaData", "Eyes Closed"), KVCullGradeSettings::kEyesClosed},
    {QT_TRANSLATE_NOOP("KVPaneCullSetMetaData", "Blurred"), KVCullGradeSettings::kBlurred},
};

} // namespace

struct KVPaneCullSetMetaData::Form {
    QFormLayout* formLayout = nullptr;

    void setupUi(QWidget* inPane)
    {
        if (inPane->objectName().isEmpty())
            inPane->setObjectName(QStringLiteral("KVPaneCullSetMetaData"));
        inPane->resize(451, 184);

        formLayout = new QFormLayout(inPane);
        formLayout->setObjectName(QStringLiteral("formLayout"));
        formLayout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        formLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        formLayout->setFormAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
};

KVPaneCullSetMetaData::KVPaneCullSetMetaData() : HalvexPaneControlsWidget(nullptr), mForm(new Form)
{
    mForm->setupUi(this);
    // The local copy keeps the references taken in the loop valid until the last row is built.
    const KVCullGradeSettings grades = KVSettings::sharedInstance()->cullGradeSettings();
    for (const RowInfo& info : kRows) {
        const KVCullGrade& grade = grades[info.gradeIndex];
        // The control is a temporary builder: createWidget makes the row's field, and the widget
        // pointers are copied into mRows before the control goes out of scope.
        KVSetMetaDataControl control;
        QWidget* field = control.createWidget(grade.rating, grade.pickStatus, grade.colorNameForLabel);
        // The form layout gives the label and the field the pane as parent, which then deletes
        // them.
        mForm->formLayout->addRow(new HalvexLabel(tr(info.label)), field);
        mRows.append({control.mRatingWidget, control.mFlaggedButton, control.mComboBox, info.gradeIndex});
    }
}

KVPaneCullSetMetaData::~KVPaneCullSetMetaData()
{
    delete mForm;
}

KVCullGradeSettings KVPaneCullSetMetaData::gradeSettings() const
{
    KVCullGradeSettings grades;
    // Goes by the stored grade index, not the row position: the third row, Eyes Closed, is written
    // to grades[kEyesClosed] although Blurred comes first among the grades.
    for (const Row& row : mRows) {
        KVCullGrade& grade = grades[row.mGradeIndex];
        grade.rating = row.mRatingWidget->rating();
        grade.pickStatus = KVSetMetaDataControl::pickStatusForFlagState(row.mFlaggedButton->mCheckState);
        grade.colorNameForLabel = row.mComboBox->currentData(Qt::UserRole).toString();
    }
    return grades;
}
