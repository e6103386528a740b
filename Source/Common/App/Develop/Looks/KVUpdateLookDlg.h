#pragma once

#include "KVLookDlgForm.h"

#include <QDialog>

// "Update Look": where to learn a listed look from again, and whether to adjust the basic
// settings too.
class KVUpdateLookDlg : public QDialog {
    Q_OBJECT
public:
    explicit KVUpdateLookDlg(QWidget* inParent = nullptr, Qt::WindowFlags inFlags = Qt::WindowFlags());
    ~KVUpdateLookDlg() override;

    const KVLookDlgForm& form() const { return mForm; }

private:
    KVLookDlgForm mForm;
};
