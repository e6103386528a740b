#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class HalvexBackgroundProgressWidget;
class HXBackgroundTaskMgr;

// Carries the background task manager's job reports to the main window's progress widget and
// the widget's Cancel back to the manager. The report calls may come from any thread: each
// only emits a signal, queued to the adapter's own (GUI) thread, so every widget call happens
// there and in report order. A child of the progress widget, so it ends with the window.
class KVBkgMgrProgressWidget : public QObject {
    Q_OBJECT
public:
    explicit KVBkgMgrProgressWidget(HalvexBackgroundProgressWidget* inWidget);
    ~KVBkgMgrProgressWidget() override;

    // Listens to the manager's job signals (queued) and cancels through it; null detaches.
    void setTaskMgr(HXBackgroundTaskMgr* inTaskMgr);
    HXBackgroundTaskMgr* taskMgr() const;

    // Reports, from any thread. inTotal is the number of steps; inCancelable lets the user
    // cancel the item.
    void addJob(const QString& inName, int inTotal, bool inCancelable);
    void removeJob(const QString& inName);
    void progressUpdate(const QString& inName, int inDone, int inTotal, const QString& inText);

    // Items added and not yet removed; never negative.
    int itemCount() const { return int(mItems.size()); }

    // Steps of the bar for the manager's fraction reports.
    static constexpr int kFractionSteps = 100;

signals:
    void addJobSignal(const QString& inName, int inTotal, bool inCancelable);
    void removeJobSignal(const QString& inName);
    void progressUpdateSignal(const QString& inName, int inDone, int inTotal, const QString& inText);

public slots:
    void onAddJob(const QString& inName, int inTotal, bool inCancelable);
    void onRemoveJob(const QString& inName);
    void onProgressUpdate(const QString& inName, int inDone, int inTotal, const QString& inText);
    void onCancel();

private slots:
    // The manager's signals, delivered queued.
    void onJobAdded(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction);
    void onJobProgress(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction,
                       const QString& inText);
    void onJobFinished(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction,
                       int inStatus);

private:
    QPointer<HalvexBackgroundProgressWidget> mProgressWidget;   // owned by the main window
    QPointer<HXBackgroundTaskMgr> mTaskMgr;
    QSet<QString> mItems;   // names added and not yet removed
};
