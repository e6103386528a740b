#include "HalvexFileDialog.h"

#include "HalvexResponderSlot.h"

#include <QFileDialog>

namespace {

HalvexResponderSlot<HalvexFileDialog::Responder> sResponder;

} // namespace

void HalvexFileDialog::setResponder(Responder inResponder)
{
    sResponder.set(std::move(inResponder));
}

QString HalvexFileDialog::getSaveFileName(QWidget* inParent, const QString& inCaption, const QString& inProposal,
                                          const QString& inFilter)
{
    if (const Responder responder = sResponder.get())
        return responder({Kind::Save, inCaption, inProposal, inFilter, inParent}).value(0);
    return QFileDialog::getSaveFileName(inParent, inCaption, inProposal, inFilter);
}

QStringList HalvexFileDialog::getOpenFileNames(QWidget* inParent, const QString& inCaption, const QString& inFolder,
                                               const QString& inFilter)
{
    if (const Responder responder = sResponder.get())
        return responder({Kind::OpenFiles, inCaption, inFolder, inFilter, inParent});
    return QFileDialog::getOpenFileNames(inParent, inCaption, inFolder, inFilter);
}
