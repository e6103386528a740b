/*
 * Keeps the progress widget in step with running jobs, by two routes. Callers on other threads use
 * addJob, progressUpdate and removeJob, which emit signals queued to the matching slots; the task
 * manager's own signals arrive queued at the onJob slots, which translate fractions into steps and
 * then call the same slots directly. mItems decides what counts: an update or removal for a name
 * that is not in it is dropped.
 */
#include "KVBkgMgrProgressWidget.h"

#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"
#include "HXWidgets/HalvexBackgroundProgressWidget.h"

#include <cmath>

// With a null widget the adapter has no parent and no Cancel, yet it still counts items.
KVBkgMgrProgressWidget::KVBkgMgrProgressWidget(HalvexBackgroundProgressWidget* inWidget)
    : QObject(inWidget), mProgressWidget(inWidget)
{
    if (inWidget)
        connect(inWidget, &HalvexBackgroundProgressWidget::progressCanceled, this, &KVBkgMgrProgressWidget::onCancel);
    connect(this, &KVBkgMgrProgressWidget::addJobSignal, this, &KVBkgMgrProgressWidget::onAddJob, Qt::QueuedConnection);
    connect(this, &KVBkgMgrProgressWidget::removeJobSignal, this, &KVBkgMgrProgressWidget::onRemoveJob,
            Qt::QueuedConnection);
    connect(this, &KVBkgMgrProgressWidget::progressUpdateSignal, this, &KVBkgMgrProgressWidget::onProgressUpdate,
            Qt::QueuedConnection);
}

KVBkgMgrProgressWidget::~KVBkgMgrProgressWidget() = default;

HXBackgroundTaskMgr* KVBkgMgrProgressWidget::taskMgr() const
{
    return mTaskMgr;
}

void KVBkgMgrProgressWidget::setTaskMgr(HXBackgroundTaskMgr* inTaskMgr)
{
    // Without this, setting the same manager twice would deliver each report twice.
    if (mTaskMgr)
        disconnect(mTaskMgr, nullptr, this, nullptr);
    mTaskMgr = inTaskMgr;
    if (!mTaskMgr)
        return;
    // Emitted on the manager's worker threads.
    connect(mTaskMgr, &HXBackgroundTaskMgr::jobAdded, this, &KVBkgMgrProgressWidget::onJobAdded, Qt::QueuedConnection);
    connect(mTaskMgr, &HXBackgroundTaskMgr::jobProgress, this, &KVBkgMgrProgressWidget::onJobProgress,
            Qt::QueuedConnection);
    connect(mTaskMgr, &HXBackgroundTaskMgr::jobFinished, this, &KVBkgMgrProgressWidget::onJobFinished,
            Qt::QueuedConnection);
}

void KVBkgMgrProgressWidget::addJob(const QString& inName, int inTotal, bool inCancelable)
{
    emit addJobSignal(inName, inTotal, inCancelable);
}

void KVBkgMgrProgressWidget::removeJob(const QString& inName)
{
    emit removeJobSignal(inName);
}

void KVBkgMgrProgressWidget::progressUpdate(const QString& inName, int inDone, int inTotal, const QString& inText)
{
    emit progressUpdateSignal(inName, inDone, inTotal, inText);
}

void KVBkgMgrProgressWidget::onAddJob(const QString& inName, int inTotal, bool inCancelable)
{
    // Being a set, it counts a name added twice once, and one removal clears it.
    mItems.insert(inName);
    if (mProgressWidget)
        mProgressWidget->addProgressItem(inName, inCancelable, 0, 0, inTotal);
}

void KVBkgMgrProgressWidget::onRemoveJob(const QString& inName)
{
    // A removal without its addition (a job that began before the adapter listened) must not
    // take another item's place in the count.
    if (!mItems.remove(inName))
        return;
    if (mProgressWidget)
        mProgressWidget->removeProgressItem(inName);
}

void KVBkgMgrProgressWidget::onProgressUpdate(const QString& inName, int inDone, int inTotal, const QString& inText)
{
    if (!mItems.contains(inName))
        return;
    // Without a text, 3 steps of 10 read "3 of 10 Done".
    const QString label = !inText.isEmpty() ? inText : tr("%1 of %2 Done").arg(inDone).arg(inTotal);
    if (mProgressWidget)
        mProgressWidget->updateProgressItem(inName, inDone, label, 0, inTotal);
}

void KVBkgMgrProgressWidget::onCancel()
{
    if (!mTaskMgr || !mProgressWidget)
        return;
    QString name;
    mProgressWidget->getCurrentProgressItem(name);
    if (!name.isEmpty())
        mTaskMgr->cancelJob(name);   // a job that cannot be cancelled simply runs on
}

void KVBkgMgrProgressWidget::onJobAdded(int, const QString& inProgressItemID, const QString& inTitle, double inFraction)
{
    onAddJob(inProgressItemID, kFractionSteps, true);
    onProgressUpdate(inProgressItemID, int(std::lround(inFraction * kFractionSteps)), kFractionSteps, inTitle);
}

// Title "Export" and text "raw" give "Export: raw"; if one is empty the other stands alone, and if
// both are, onProgressUpdate shows the step count. The two-argument arg fills both places in one
// pass, so a "%2" inside a title stays as it is.
void KVBkgMgrProgressWidget::onJobProgress(int, const QString& inProgressItemID, const QString& inTitle,
                                           double inFraction, const QString& inText)
{
    QString text = inTitle;
    if (!inText.isEmpty())
        text = inTitle.isEmpty() ? inText : tr("%1: %2").arg(inTitle, inText);
    onProgressUpdate(inProgressItemID, int(std::lround(inFraction * kFractionSteps)), kFractionSteps, text);
}

// The final status is not looked at: a job reported here as failed leaves the bar like a
// successful one.
void KVBkgMgrProgressWidget::onJobFinished(int, const QString& inProgressItemID, const QString&, double, int)
{
    onRemoveJob(inProgressItemID);
}
