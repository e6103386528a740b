#pragma once

#include "HXWidgets/HalvexDialog.h"

class HalvexTabWidget;
class KVPrefsView;

// Kavora's modal preferences dialog: the General, Cull and Develop pages. The pages load when
// the dialog is built; OK saves them only once every page has validated, then flushes the
// settings and emits the controller's settingsDidChange. Cancel saves nothing. Build it on the
// stack over the main window and exec it.
class KVPreferencesDlg : public HalvexDialog {
    Q_OBJECT
public:
    explicit KVPreferencesDlg(QWidget* inParent = nullptr, Qt::WindowFlags inFlags = Qt::WindowFlags());
    ~KVPreferencesDlg() override;

    HalvexTabWidget* tabWidget() const;
    // The page of a tab; null for a tab that holds no page.
    KVPrefsView* page(int inIndex) const;

public slots:
    void accept() override;

private:
    struct Form;
    Form* const mForm;
};
