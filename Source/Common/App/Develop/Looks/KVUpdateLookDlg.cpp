/*
 * Builds the dialog from the shared form's rows; with no name to check it keeps QDialog's accept,
 * and KVLooksView::updateLook reads the choices.
 */
#include "KVUpdateLookDlg.h"

KVUpdateLookDlg::KVUpdateLookDlg(QWidget* inParent, Qt::WindowFlags inFlags) : QDialog(inParent, inFlags)
{
    mForm.setupDialog(this, "KVUpdateLookDlg", 330, 128, tr("Update Look"));
    mForm.addLearnFromRow(this, tr("Learn From"), tr("Current Folder"), tr("Entire Catalog"), tr("Selected Photos"),
                          tr("Adjust Basics"));
    mForm.addButtonRow(this);
}

KVUpdateLookDlg::~KVUpdateLookDlg() = default;
