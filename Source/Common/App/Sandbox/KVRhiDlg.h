#pragma once

#include <QDialog>

#include <memory>

class HXRhiWidget;

// The graphics sandbox: a small modal dialog around the rendering widget, which checks that
// the rendering hardware interface works inside the application. OK, Cancel, Escape and the
// window's close button all close it.
class KVRhiDlg : public QDialog {
    Q_OBJECT
public:
    explicit KVRhiDlg(QWidget* inParent = nullptr, Qt::WindowFlags inFlags = {});
    ~KVRhiDlg() override;

    HXRhiWidget* rhiWidget() const { return mRhiWidget; }

public slots:
    void reject() override;

private:
    struct Form;
    std::unique_ptr<Form> mForm;
    HXRhiWidget* mRhiWidget = nullptr;   // a child of the form's container
};
