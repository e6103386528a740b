#include "HalvexFileDialog.h"

#include <QFileDialog>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex sResponderMutex;
HalvexFileDialog::Responder sResponder;

HalvexFileDialog::Responder currentResponder()
{
    QMutexLocker lock(&sResponderMutex);
    return sResponder;
}

} // namespace

void HalvexFileDialog::setResponder(Responder inResponder)
{
    QMutexLocker lock(&sResponderMutex);
    sResponder = std::move(inResponder);
}

QString HalvexFileDialog::getSaveFileName(QWidget* inParent, const QString& inCaption, const QString& inProposal,
                                          const QString& inFilter)
{
    if (const Responder responder = currentResponder())
        return responder({Kind::Save, inCaption, inProposal, inFilter, inParent}).value(0);
    return QFileDialog::getSaveFileName(inParent, inCaption, inProposal, inFilter);
}

QStringList HalvexFileDialog::getOpenFileNames(QWidget* inParent, const QString& inCaption, const QString& inFolder,
                                               const QString& inFilter)
{
    if (const Responder responder = currentResponder())
        return responder({Kind::OpenFiles, inCaption, inFolder, inFilter, inParent});
    return QFileDialog::getOpenFileNames(inParent, inCaption, inFolder, inFilter);
}
