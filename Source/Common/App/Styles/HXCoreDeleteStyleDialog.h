#pragma once

#include "HXWidgets/HalvexDialog.h"

#include <QString>

class IHXNDServicePresetIterator;
class QComboBox;
class QDialogButtonBox;
class QLabel;

// Lets the user choose one of the user styles to delete. Factory styles are not offered; the
// first entry is a placeholder that cannot be chosen, and Delete is enabled only once a style
// is. GUI thread; run with exec.
class HXCoreDeleteStyleDialog : public HalvexDialog {
    Q_OBJECT
public:
    // inPresets may be null (nothing to choose); the dialog reads it once and neither keeps nor
    // releases it. inTypeName names the kind of item in the title and the question.
    HXCoreDeleteStyleDialog(QWidget* inParent, IHXNDServicePresetIterator* inPresets, const QString& inTypeName);
    ~HXCoreDeleteStyleDialog() override;

    // The uuid of the chosen style, once the dialog was accepted.
    QString selectedStyleID() const { return mSelectedStyleID; }
    QComboBox* stylesComboBox() const;
    QLabel* label() const;
    QDialogButtonBox* buttonBox() const;

public slots:
    void onAccepted();
    void onRejected();
    void onIndexChanged(int inIndex);

private:
    void fillStyles(IHXNDServicePresetIterator* inPresets, const QString& inTypeName);

    struct Form;
    Form* mForm;               // owned
    QString mSelectedStyleID;
};
