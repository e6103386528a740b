#pragma once

#include "KVLookDlgForm.h"

#include <QDialog>

// "Rename Look": a look's new name. Refuses a name that a look may not take (its own current
// name among them) before it closes.
class KVRenameLookDlg : public QDialog {
    Q_OBJECT
public:
    explicit KVRenameLookDlg(QWidget* inParent = nullptr, Qt::WindowFlags inFlags = Qt::WindowFlags());
    ~KVRenameLookDlg() override;

    const KVLookDlgForm& form() const { return mForm; }

public slots:
    void accept() override;

private:
    KVLookDlgForm mForm;
};
