#pragma once

#include "KVLookDlgForm.h"

#include <QDialog>

// "Learn New Look": the new look's name, where to learn it from and whether to adjust the
// basic settings too. Refuses a name that a new look may not take before it closes.
class KVLearnNewLookDlg : public QDialog {
    Q_OBJECT
public:
    explicit KVLearnNewLookDlg(QWidget* inParent = nullptr, Qt::WindowFlags inFlags = Qt::WindowFlags());
    ~KVLearnNewLookDlg() override;

    const KVLookDlgForm& form() const { return mForm; }

public slots:
    void accept() override;

private:
    KVLookDlgForm mForm;
};
