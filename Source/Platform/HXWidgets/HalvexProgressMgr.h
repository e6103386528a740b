#pragma once

#include "HXCore/HXProgress.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QDialog;
class QWidget;

// How a progress is presented. Only the modal dialog exists so far.
enum HalvexProgressType : int {
    kHalvexProgressTypeModal = 0,   // an application-modal dialog with title, stage text, bar and Cancel
};

// The widget kit's modal progress manager. The GUI thread opens a progress (beginProgress), then
// waits in runProgress while worker code reports stages; whoever finishes the work calls
// endProgress, from any thread, which releases runProgress.
//
// Threads: runProgress and dialogForProgress belong to the GUI thread; everything else may be
// called from any thread. The stage calls address the most recently begun progress that has not
// ended.
class HalvexProgressMgr : public QObject {
    Q_OBJECT
public:
    // A consistent copy of one progress, for the dialog and for tests.
    struct State {
        int progressID = 0;
        QString title;
        bool cancelVisible = false;
        int stage = 0;
        QString stageName;
        qint64 step = 0;
        qint64 steps = 0;         // 0: no known length, the bar shows activity only
        bool inStage = false;
        bool cancelled = false;
        bool ended = false;       // also true for an id that was issued and has gone since
        bool known = false;       // false for an id this manager never issued
    };

    static HalvexProgressMgr* sharedInstance();

    // Title of the dialog. It goes to the progress being set up (begun, its runProgress not yet
    // entered) when there is one, otherwise to the next progress begun.
    void setTitle(const QString& inTitle);
    // Opens a progress and stores its id (never 0) in ioProgressID; on failure the id is 0. The
    // dialog is not shown until runProgress.
    int beginProgress(QWidget* inParent, int& ioProgressID, HalvexProgressType inType);
    // Whether the dialog has a Cancel button; goes where setTitle's title goes. Off unless asked
    // for.
    void setCancelVisible(bool inVisible);
    // Blocks the GUI thread in an event loop until endProgress(inProgressID). The dialog appears
    // only once the work has taken longer than the show delay; until then user input stays
    // queued. Returns at once for a progress that has already ended.
    int runProgress(int inProgressID);
    // Ends a progress and releases its runProgress. Any thread. An id that has already ended, 0,
    // or an id never issued, is ignored.
    void endProgress(int inProgressID);

    // Runs inTask on the global thread pool behind a modal progress (title, Cancel shown or not)
    // and returns its status once it has finished; GUI thread. The task gets the progress id;
    // its stage calls on this manager show in the dialog. Work that ends within the show delay
    // runs no event loop of its own, so nothing posted meanwhile (a quit during start-up, say)
    // is taken early. Nothing is logged here but a missing task (kHXStatusBadInput): the
    // callers keep the trail of the task's status. inQueued, when given, gets the progress id
    // on this thread before the task is queued, so a caller can find (and cancel) the work
    // from then on even while the pool has not started it yet.
    int runTask(const QString& inTitle, bool inCancelVisible, QWidget* inParent,
                const std::function<int(int inProgressID)>& inTask,
                const std::function<void(int inProgressID)>& inQueued = {});

    // Stage reports of the work. Each returns 0, or kHXStatusCancelled once the user has
    // cancelled the current progress; with no open progress they do nothing and return 0.
    int beginStage(int inStage, const QString& inName, qint64 inSteps);
    int updateStage(qint64 inStep);
    int updateStageAndName(qint64 inStep, const QString& inName);
    int endStage();

    // The progress's own handle (borrowed; retain it to keep it past endProgress), for work
    // that reports through the core library's progress calls: its stages show in the dialog
    // like the manager's, Cancel cancels it (running its cancel callbacks on the thread that
    // cancels), and cancelling it counts as Cancel. Null for an id that is not open. Any thread.
    HXProgressRef progressHandle(int inProgressID) const;

    // What pressing Cancel does: later stage calls of that progress return kHXStatusCancelled.
    // The progress stays open until the work ends it. Any thread.
    void cancel(int inProgressID);
    bool isCancelled(int inProgressID) const;
    // The progress the stage calls address now, 0 when none is open.
    int currentProgressID() const;
    State progressState(int inProgressID) const;

    // Milliseconds runProgress waits before it shows the dialog (default 300).
    void setShowDelay(int inMilliseconds);
    int showDelay() const;
    // The dialog of a running progress, or null while it is not shown. GUI thread.
    QDialog* dialogForProgress(int inProgressID) const;

signals:
    // On the thread that begins a progress, once it is open (its state holds the title set
    // before beginProgress), whether or not its dialog will ever show: work that ends within
    // the show delay never shows one.
    void progressBegun(int inProgressID);
    // GUI thread, right after the dialog of a progress became visible.
    void progressShown(int inProgressID);
    // GUI thread, after a visible dialog took on new stage values.
    void progressUpdated(int inProgressID);

private:
    struct Record;
    using RecordPtr = std::shared_ptr<Record>;

    explicit HalvexProgressMgr(QObject* inParent);

    bool onGuiThread() const;
    RecordPtr currentLocked() const;   // mMutex held
    RecordPtr settingUpLocked() const; // mMutex held
    int reportStage(const std::function<void(Record&)>& inChange);
    void requestRefresh();
    void onRefresh();
    void onEnded(const RecordPtr& inRecord);
    void onCancelPressed(int inProgressID);
    void onHandleChanged(int inProgressID, const HXProgress::State& inState);
    void showDialog(const RecordPtr& inRecord);
    bool hasEnded(const RecordPtr& inRecord) const;
    static State stateOf(const Record& inRecord);

    mutable QMutex mMutex;
    std::map<int, RecordPtr> mRecords;   // open progresses by id
    std::vector<int> mOrder;             // open ids in the order they were begun
    int mNextID = 1;
    QString mPendingTitle;
    bool mPendingCancelVisible = false;
    int mShowDelayMs = 300;
    std::atomic<bool> mRefreshPending{false};
};
