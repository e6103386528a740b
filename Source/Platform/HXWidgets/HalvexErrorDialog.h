#pragma once

#include <QString>

class QWidget;

// Severity of an error dialog (the second argument of show).
enum HalvexErrorDialogKind : int {
    kHalvexErrorDialogError = 0,
    kHalvexErrorDialogWarning = 1,
    kHalvexErrorDialogInformation = 2,
};

// Tells the user about a refused input: a modal box with one OK button, titled with the
// application's display name. It goes through HalvexMessageBox, so a test's scripted
// responder answers it and nothing blocks. Returns once the box is closed.
class HalvexErrorDialog {
public:
    static void show(const QString& inText, int inKind, QWidget* inParent);
};
