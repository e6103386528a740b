#include "HalvexDialog.h"

#include "HalvexResponderSlot.h"

namespace {

HalvexResponderSlot<HalvexDialog::Responder> sResponder;

} // namespace

void HalvexDialog::setResponder(Responder inResponder)
{
    sResponder.set(std::move(inResponder));
}

HalvexDialog::HalvexDialog(QWidget* inParent, Qt::WindowFlags inFlags) : QDialog(inParent, inFlags) {}

HalvexDialog::~HalvexDialog() = default;

int HalvexDialog::exec()
{
    const Responder responder = sResponder.get();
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
