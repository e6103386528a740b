/*
 * Checks a progress widget that shows one item at a time, counts the waiting ones and hides when
 * none are left. Two tests call it directly; the third feeds it through queued signals from a
 * worker thread, where nothing changes until the widget's thread processes events.
 */
#include "HXWidgets/HalvexBackgroundProgressWidget.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexToolButton.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Emits what the background task manager emits, from whatever thread it runs on.
class FakeTaskMgr : public QObject {
    Q_OBJECT
signals:
    // The parameters must stay compatible with the widget's onJob... slots, because the
    // connections below are checked at compile time.
    void jobAdded(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction);
    void jobProgress(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction,
                     const QString& inText);
    void jobFinished(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction,
                     int inStatus);
};

} // namespace

TEST(HalvexBackgroundProgressWidgetTest, ShowsUpdatesAndHidesWithItsItems)
{
    HalvexBackgroundProgressWidget widget;
    EXPECT_TRUE(widget.isHidden());
    EXPECT_TRUE(widget.currentProgressItem().isEmpty());

    widget.addProgressItem("job-1", true, 0, 0, 10);
    EXPECT_FALSE(widget.isHidden());
    EXPECT_EQ(widget.textLabel()->text(), "job-1");
    widget.updateProgressItem("job-1", 3, "3 of 10 Done", 0, 10);
    EXPECT_EQ(widget.textLabel()->text(), "3 of 10 Done");
    EXPECT_EQ(widget.progressBar()->value(), 3);
    EXPECT_EQ(widget.progressBar()->maximum(), 10);
    widget.updateProgressItem("job-1", 4, QString(), 0, 10);
    EXPECT_EQ(widget.textLabel()->text(), "3 of 10 Done") << "an empty text keeps the last one";
    // An unknown name is ignored: the bar keeps the 4 from the update before it, not 9.
    widget.updateProgressItem("nobody", 9, "ignored", 0, 10);
    EXPECT_EQ(widget.progressBar()->value(), 4);

    widget.addProgressItem("job-2", true, 0, 0, 0);
    QString current;
    widget.getCurrentProgressItem(current);
    EXPECT_EQ(current, "job-1") << "the oldest item stays current";
    EXPECT_EQ(widget.moreLabel()->text(), "+1");

    // Removing the current item moves the next one up, so job-2 takes over text and bar.
    widget.removeProgressItem("job-1");
    EXPECT_EQ(widget.currentProgressItem(), "job-2");
    EXPECT_EQ(widget.progressBar()->maximum(), 0) << "no total: a busy bar";
    widget.removeProgressItem("job-2");
    EXPECT_TRUE(widget.isHidden());
}

TEST(HalvexBackgroundProgressWidgetTest, CancelAsksOnceForTheCurrentCancelableItem)
{
    HalvexBackgroundProgressWidget widget;
    QStringList cancels;
    QObject::connect(&widget, &HalvexBackgroundProgressWidget::progressCanceled,
                     [&](const QString& inName) { cancels << inName; });

    // This click and the cancelCurrent() on "fixed" must emit nothing; the comparison at the end
    // would show an extra name.
    widget.cancelButton()->click();   // nothing to cancel
    widget.addProgressItem("fixed", false, 0, 0, 5);
    widget.cancelCurrent();
    EXPECT_FALSE(widget.cancelButton()->isEnabled());
    widget.removeProgressItem("fixed");
    widget.addProgressItem("job-7", true, 0, 0, 5);
    widget.addProgressItem("job-8", true, 0, 0, 5);
    // Three requests in a row reach job-7 but give one signal. They also must not pass on to
    // job-8, which is waiting behind it.
    widget.cancelButton()->click();
    widget.cancelButton()->click();
    widget.cancelCurrent();

    EXPECT_EQ(cancels, QStringList{"job-7"});
    EXPECT_TRUE(widget.textLabel()->text().startsWith("Cancelling"));
    EXPECT_TRUE(widget.hasProgressItem("job-7")) << "the item stays until the job reports its end";
}

TEST(HalvexBackgroundProgressWidgetTest, FollowsTheTaskManagersQueuedSignalsFromAWorkerThread)
{
    HalvexBackgroundProgressWidget widget;
    FakeTaskMgr mgr;
    // A queued connection copies the arguments into an event for the widget's thread, so the slot
    // does not run on the emitting thread.
    QObject::connect(&mgr, &FakeTaskMgr::jobAdded, &widget, &HalvexBackgroundProgressWidget::onJobAdded, Qt::QueuedConnection);
    QObject::connect(&mgr, &FakeTaskMgr::jobProgress, &widget, &HalvexBackgroundProgressWidget::onJobProgress, Qt::QueuedConnection);
    QObject::connect(&mgr, &FakeTaskMgr::jobFinished, &widget, &HalvexBackgroundProgressWidget::onJobFinished, Qt::QueuedConnection);

    QThread* worker = QThread::create([&mgr] {
        emit mgr.jobAdded(4, "job-4", "Analyze", 0.0);
        emit mgr.jobProgress(4, "job-4", "Analyze", 0.25, "Loading previews");
    });
    worker->start();
    // Once this returns both signals have been emitted, so a widget that is still hidden proves
    // they are waiting in the queue. The thread object may be deleted only after it has ended.
    worker->wait();
    delete worker;
    EXPECT_TRUE(widget.isHidden()) << "nothing reaches the widget outside its own thread's event loop";
    QCoreApplication::processEvents();

    EXPECT_EQ(widget.currentProgressItem(), "job-4");
    EXPECT_EQ(widget.textLabel()->text(), "Analyze \u2013 Loading previews");
    // A fraction of 0.25 must land on a quarter of the range, whatever maximum the widget uses.
    EXPECT_EQ(widget.progressBar()->value(), widget.progressBar()->maximum() / 4);

    emit mgr.jobFinished(4, "job-4", "Analyze", 1.0, 0);
    // Needed although the signal came from this same thread, because the connection is explicitly
    // queued.
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.isHidden());
}

#include "HalvexBackgroundProgressWidgetTest.moc"
