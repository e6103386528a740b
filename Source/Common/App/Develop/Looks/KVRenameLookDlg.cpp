/*
 * Builds the rename dialog from the shared form's rows; accept closes it only when acceptName
 * agrees, and otherwise leaves it open.
 */
#include "KVRenameLookDlg.h"

KVRenameLookDlg::KVRenameLookDlg(QWidget* inParent, Qt::WindowFlags inFlags) : QDialog(inParent, inFlags)
{
    mForm.setupDialog(this, "KVRenameLookDlg", 348, 123, tr("Rename Look"));
    mForm.addNameRow(this, tr("Look Name"));
    mForm.addButtonRow(this);
}

KVRenameLookDlg::~KVRenameLookDlg() = default;

void KVRenameLookDlg::accept()
{
    if (mForm.acceptName(this))
        QDialog::accept();
}
