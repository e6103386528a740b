#pragma once

#include <QDialog>

#include <functional>

// The widget kit's modal dialog: a QDialog whose exec can be answered by a scripted responder
// in place of the user (tests), as HalvexMessageBox's can, so that no modal loop ever blocks
// there. GUI thread only.
class HalvexDialog : public QDialog {
    Q_OBJECT
public:
    // Called with the open dialog (never shown) to act as the user would: fill in fields,
    // press a button. It is called again while the dialog stays open (a refused input, say),
    // at most kMaxResponses times; a dialog still open then is rejected.
    using Responder = std::function<void(QDialog& ioDialog)>;
    static constexpr int kMaxResponses = 16;

    // While a responder is set, every HalvexDialog's exec asks it instead of the user. An
    // empty function restores the real dialogs.
    static void setResponder(Responder inResponder);

    explicit HalvexDialog(QWidget* inParent = nullptr, Qt::WindowFlags inFlags = Qt::WindowFlags());
    ~HalvexDialog() override;

    int exec() override;
    void done(int inResult) override;

private:
    bool mClosed = false;
};
