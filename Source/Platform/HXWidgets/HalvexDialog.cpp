#include "HalvexDialog.h"

#include <QMutex>

namespace {

// Dialogs are a GUI-thread affair, but tests may swap the responder from a fixture running
// elsewhere; the lock keeps the swap whole.
QMutex sResponderMutex;
HalvexDialog::Responder sResponder;

HalvexDialog::Responder currentResponder()
{
    QMutexLocker lock(&sResponderMutex);
    return sResponder;
}

} // namespace

void HalvexDialog::setResponder(Responder inResponder)
{
    QMutexLocker lock(&sResponderMutex);
    sResponder = std::move(inResponder);
}

HalvexDialog::HalvexDialog(QWidget* inParent, Qt::WindowFlags inFlags) : QDialog(inParent, inFlags) {}

HalvexDialog::~HalvexDialog() = default;

int HalvexDialog::exec()
{
    const Responder responder = currentResponder();
    if (!responder)
        return QDialog::exec();
    mClosed = false;
    setResult(Rejected);
    for (int i = 0; i < kMaxResponses && !mClosed; ++i)
        responder(*this);
    if (!mClosed)
        done(Rejected);
    return result();
}

void HalvexDialog::done(int inResult)
{
    mClosed = true;
    QDialog::done(inResult);
}
