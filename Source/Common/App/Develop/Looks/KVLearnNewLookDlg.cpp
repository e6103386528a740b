/*
 * Builds its rows through the shared form object and overrides accept(), so that the dialog closes
 * on Learn only once the form has accepted the name.
 */
#include "KVLearnNewLookDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>

KVLearnNewLookDlg::KVLearnNewLookDlg(QWidget* inParent, Qt::WindowFlags inFlags) : QDialog(inParent, inFlags)
{
    mForm.setupDialog(this, "KVLearnNewLookDlg", 350, 201, tr("Learn New Look"));
    mForm.addIntroduction(this, tr("Learn your editing style so Kavora can mimic it."));
    mForm.addNameRow(this, tr("Look Name"));
    mForm.addLearnFromRow(this, tr("Learn From"), tr("Current Folder"), tr("Entire Catalog"), tr("Selected Photos"),
                          tr("Adjust Basics"));
    mForm.addButtonRow(this);
    // The OK button is taken from the button box, so this follows addButtonRow().
    mForm.mButtonBox->button(QDialogButtonBox::Ok)->setText(tr("Learn"));
}

KVLearnNewLookDlg::~KVLearnNewLookDlg() = default;

void KVLearnNewLookDlg::accept()
{
    if (mForm.acceptName(this))
        QDialog::accept();
}
