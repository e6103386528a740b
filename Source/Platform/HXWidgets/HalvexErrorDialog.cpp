#include "HalvexErrorDialog.h"

#include "HalvexMessageBox.h"

#include <QGuiApplication>

void HalvexErrorDialog::show(const QString& inText, int inKind, QWidget* inParent)
{
    const QString title = QGuiApplication::applicationDisplayName();
    switch (inKind) {
    case kHalvexErrorDialogWarning:
        HalvexMessageBox::warning(inParent, title, inText, QMessageBox::Ok);
        break;
    case kHalvexErrorDialogInformation:
        HalvexMessageBox::information(inParent, title, inText, QMessageBox::Ok);
        break;
    default:
        HalvexMessageBox::critical(inParent, title, inText, QMessageBox::Ok);
        break;
    }
}
