/*
 * Drives the progress manager through complete progresses: begin, stage reports, then cancel or
 * end, with runProgress holding the GUI thread until the work is over. Work reports from a second
 * thread or from a signal handler, while the simulated user acts inside slots that run during that
 * wait. An id links the two sides: beginProgress hands it out, and runProgress, endProgress and
 * the state queries take it. Stage calls carry no id and go to the progress that is current.
 * Cancelling does not end a progress; the work learns of it from the status of its next report and
 * still has to call endProgress.
 */
#include "HXWidgets/HalvexProgressMgr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>

#include "Support/KVProgressTestSupport.h"
#include "Support/KVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using KVTest::Watchdog;

// How the simulated user cancels a visible dialog.
enum class CancelGesture { CancelButton, EscapeKey, CloseBox };

// Call this on the GUI thread with a dialog that has a child button named "cancel". Each gesture
// is delivered before the call returns, so a caller can check its effect on the next line.
void perform(QDialog* inDialog, CancelGesture inGesture)
{
    switch (inGesture) {
    case CancelGesture::CancelButton:
        inDialog->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
        break;
    case CancelGesture::EscapeKey: {
        // The event can live on the stack because sendEvent delivers it at once and takes no
        // ownership; postEvent would need one from the heap.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(inDialog, &press);
        break;
    }
    case CancelGesture::CloseBox:
        inDialog->close();
        break;
    }
}

class HalvexProgressMgrTest : public KVTest::ProgressMgrTest {
protected:
    // Sets the title before beginProgress and Cancel after it, so the tests that use this helper
    // rely on both orders working. The id starts at 0 so that the last check proves the manager
    // wrote one.
    int begin(const QString& inTitle, bool inCancelVisible)
    {
        int id = 0;
        mMgr->setTitle(inTitle);
        EXPECT_EQ(mMgr->beginProgress(nullptr, id, kHalvexProgressTypeModal), kHXStatusOK);
        mMgr->setCancelVisible(inCancelVisible);
        EXPECT_NE(id, 0);
        return id;
    }
};

} // namespace

TEST_F(HalvexProgressMgrTest, EndedBeforeRunReturnsAtOnceAndLaterEndsAreIgnored)
{
    Watchdog watchdog("runProgress after an early end");
    HXLogCapture capture;
    const int id = begin(QStringLiteral("Early"), true);
    // The work finishes on another thread before the GUI thread gets to runProgress.
    std::thread worker([&] { mMgr->endProgress(id); });
    // Joining here fixes the order: endProgress has returned before runProgress is called, so
    // there is nothing left to wait for.
    worker.join();

    bool shown = false;
    QObject::connect(mMgr, &HalvexProgressMgr::progressShown, [&](int) { shown = true; });
    EXPECT_EQ(mMgr->runProgress(id), kHXStatusOK);
    QCoreApplication::processEvents();   // the worker's queued end arrives after the fact

    // Ending again, ending 0 or an id never issued: nothing happens, nothing is logged.
    mMgr->endProgress(id);
    mMgr->endProgress(0);
    mMgr->endProgress(id + 1000);
    // The id is still known after its end, so a second run returns OK; an id that was never issued
    // would give kHXStatusBadInput.
    EXPECT_EQ(mMgr->runProgress(id), kHXStatusOK);

    EXPECT_FALSE(shown);
    const HalvexProgressMgr::State state = mMgr->progressState(id);
    EXPECT_TRUE(state.known);
    EXPECT_TRUE(state.ended);
    EXPECT_FALSE(mMgr->progressState(id + 1000).known);
    EXPECT_TRUE(capture.entries().isEmpty());
}

TEST_F(HalvexProgressMgrTest, WorkEndingWithinTheShowDelayShowsNoDialog)
{
    Watchdog watchdog("runProgress with work ending inside the show delay");
    // A delay far beyond the test's watchdog: only the end can release runProgress.
    mMgr->setShowDelay(60 * 60 * 1000);
    const int id = begin(QStringLiteral("Quick"), true);
    bool shown = false;
    QObject::connect(mMgr, &HalvexProgressMgr::progressShown, [&](int) { shown = true; });
    // Declared outside the timer's lambda so that it can be joined below. The lambda runs on this
    // thread during runProgress's wait, so the assignment is complete before runProgress can
    // return.
    std::thread worker;
    // Starts once runProgress is waiting, so the end crosses threads into a running wait.
    QTimer::singleShot(0, [&] { worker = std::thread([&] { mMgr->endProgress(id); }); });

    EXPECT_EQ(mMgr->runProgress(id), kHXStatusOK);
    worker.join();
    EXPECT_FALSE(shown);
    EXPECT_EQ(mMgr->dialogForProgress(id), nullptr);
}

// Work that ends within the show delay shows nothing, yet its progress is announced as begun,
// with its title, so what ran under which title never depends on how fast the work was.
TEST_F(HalvexProgressMgrTest, EveryProgressIsAnnouncedAsBegunWithItsTitle)
{
    mMgr->setShowDelay(60 * 60 * 1000);
    // The slot reads the title while progressBegun is being emitted, so the title must be stored
    // before the signal goes out. Comparing the whole list also catches a missing, repeated or
    // misordered announcement.
    QStringList begun;
    int shown = 0;
    QObject::connect(mMgr, &HalvexProgressMgr::progressBegun,
                     [&](int inID) { begun.append(mMgr->progressState(inID).title); });
    QObject::connect(mMgr, &HalvexProgressMgr::progressShown, [&](int) { ++shown; });
    EXPECT_EQ(mMgr->runTask(QStringLiteral("Quick"), false, nullptr, [](int) { return 0; }), 0);
    EXPECT_EQ(mMgr->runTask(QStringLiteral("Quicker"), true, nullptr, [](int) { return 0; }), 0);
    EXPECT_EQ(begun, (QStringList{"Quick", "Quicker"}));
    EXPECT_EQ(shown, 0);
}

TEST_F(HalvexProgressMgrTest, DialogShowsTheWorkersStagesAndEveryCancelGestureCancels)
{
    const struct {
        const char* name;
        CancelGesture gesture;
    } cases[] = {
        {"Cancel button", CancelGesture::CancelButton},
        {"Escape key", CancelGesture::EscapeKey},
        {"close box", CancelGesture::CloseBox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watchdog watchdog(c.name);
        HXLogCapture capture;
        mMgr->setShowDelay(0);
        const int id = begin(QStringLiteral("Reading Photos"), true);

        // Holds the worker between its first and second step until the gesture has been made.
        // Without it the second report could overtake the cancel and return OK.
        QSemaphore go;
        // The -1 values mark reports that were never made. The worker writes them and this thread
        // reads them after join, so they need no lock.
        int afterCancel = -1;
        int stagesBefore[2] = {-1, -1};
        std::thread worker([&] {
            stagesBefore[0] = mMgr->beginStage(0, QStringLiteral("Reading"), 4);
            stagesBefore[1] = mMgr->updateStageAndName(1, QStringLiteral("Reading photo 1"));
            go.acquire();
            afterCancel = mMgr->updateStageAndName(2, QStringLiteral("Reading photo 2"));
            mMgr->endProgress(id);
        });

        // The simulated user waits until the dialog shows the worker's stage, checks what it
        // sees, then cancels.
        bool sawStage = false;
        QString title;
        bool cancelShown = false;
        // Connected to both signals because the worker's first report may come before or after the
        // dialog appears; whichever call first finds the dialog complete does the checking.
        auto look = [&](int inID) {
            QDialog* dialog = mMgr->dialogForProgress(inID);
            if (sawStage || inID != id || !dialog || !dialog->isVisible())
                return;
            auto* label = dialog->findChild<QLabel*>(QStringLiteral("stageName"));
            auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("stageProgress"));
            // A maximum of 0 is Qt's busy bar, which shows no position. Step 1 of 4 must stand at
            // a quarter of the range, whatever that is: with a maximum of 100 the value is 25.
            if (label->text() != QStringLiteral("Reading photo 1") || bar->maximum() == 0
                || bar->value() != bar->maximum() / 4)
                return;
            // Set before the gesture, so that a signal emitted in response to it cannot make this
            // slot cancel again.
            sawStage = true;
            // Read now, because the dialog is gone once runProgress has returned.
            title = dialog->windowTitle();
            cancelShown = !dialog->findChild<QPushButton*>(QStringLiteral("cancel"))->isHidden();
            perform(dialog, c.gesture);
            go.release();
        };
        QObject::connect(mMgr, &HalvexProgressMgr::progressShown, look);
        QObject::connect(mMgr, &HalvexProgressMgr::progressUpdated, look);

        // A cancelled progress still returns OK here; the cancellation shows in the worker's
        // afterCancel.
        EXPECT_EQ(mMgr->runProgress(id), kHXStatusOK);
        worker.join();
        // The slots refer to locals of this pass and have no context object to end the connection.
        // Left connected, they would be called in the next pass after those locals are gone.
        QObject::disconnect(mMgr, nullptr, nullptr, nullptr);

        EXPECT_TRUE(sawStage);
        EXPECT_EQ(title, QStringLiteral("Reading Photos"));
        EXPECT_TRUE(cancelShown);
        EXPECT_EQ(stagesBefore[0], kHXStatusOK);
        EXPECT_EQ(stagesBefore[1], kHXStatusOK);
        EXPECT_EQ(afterCancel, kHXStatusCancelled);
        EXPECT_EQ(mMgr->dialogForProgress(id), nullptr);
        EXPECT_TRUE(capture.entries().isEmpty());
    }
}

TEST_F(HalvexProgressMgrTest, WithoutCancelButtonEscapeAndCloseLeaveTheWorkRunning)
{
    Watchdog watchdog("a progress without Cancel");
    mMgr->setShowDelay(0);
    const int id = begin(QStringLiteral("Loading"), false);
    int status = -1;
    // No worker is needed: this slot runs inside runProgress's wait, and its endProgress call
    // releases that wait.
    QObject::connect(mMgr, &HalvexProgressMgr::progressShown, [&](int inID) {
        QDialog* dialog = mMgr->dialogForProgress(inID);
        EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("cancel"))->isHidden());
        perform(dialog, CancelGesture::EscapeKey);
        perform(dialog, CancelGesture::CloseBox);
        EXPECT_TRUE(dialog->isVisible());
        // OK here means neither gesture was recorded as a cancel. The initial -1 makes the check
        // below fail if the slot never ran.
        status = mMgr->updateStage(1);
        mMgr->endProgress(inID);
    });
    EXPECT_EQ(mMgr->runProgress(id), kHXStatusOK);
    EXPECT_EQ(status, kHXStatusOK);
    EXPECT_FALSE(mMgr->isCancelled(id));
}

TEST_F(HalvexProgressMgrTest, TitleAndCancelGoToTheProgressBeingSetUpAndDoNotLinger)
{
    // The order some callers use: begin first, then title and Cancel.
    int first = 0;
    mMgr->beginProgress(nullptr, first, kHalvexProgressTypeModal);
    mMgr->setTitle(QStringLiteral("Opening"));
    mMgr->setCancelVisible(true);
    EXPECT_EQ(mMgr->progressState(first).title, QStringLiteral("Opening"));
    EXPECT_TRUE(mMgr->progressState(first).cancelVisible);
    mMgr->endProgress(first);

    // Title and Cancel set before beginProgress belong to that progress only.
    const int second = begin(QStringLiteral("Sweep"), true);
    mMgr->endProgress(second);
    int third = 0;
    // Begun without a title or Cancel of its own, so anything left over from "Sweep" would show up
    // here.
    mMgr->beginProgress(nullptr, third, kHalvexProgressTypeModal);
    EXPECT_NE(third, second);
    EXPECT_TRUE(mMgr->progressState(third).title.isEmpty());
    EXPECT_FALSE(mMgr->progressState(third).cancelVisible);
    mMgr->endProgress(third);
}

TEST_F(HalvexProgressMgrTest, StageCallsAddressTheCurrentProgress)
{
    // Nothing open: the calls report nowhere and succeed.
    EXPECT_EQ(mMgr->beginStage(0, QStringLiteral("Idle"), 3), kHXStatusOK);
    EXPECT_EQ(mMgr->endStage(), kHXStatusOK);

    const int outer = begin(QStringLiteral("Outer"), true);
    // Begun while the outer one is open, so the inner one becomes current and takes the stage
    // calls that follow.
    const int inner = begin(QStringLiteral("Inner"), true);
    EXPECT_EQ(mMgr->beginStage(2, QStringLiteral("Inner stage"), 10), kHXStatusOK);
    EXPECT_EQ(mMgr->updateStageAndName(4, QStringLiteral("Inner step")), kHXStatusOK);
    // This is a copy taken at step 4 of 10. The checks after endStage ask for the state again,
    // because ending the stage moves the step on to 10.
    HalvexProgressMgr::State state = mMgr->progressState(inner);
    EXPECT_EQ(state.stage, 2);
    EXPECT_EQ(state.stageName, QStringLiteral("Inner step"));
    EXPECT_EQ(state.step, 4);
    EXPECT_EQ(state.steps, 10);
    EXPECT_TRUE(state.inStage);
    EXPECT_TRUE(mMgr->progressState(outer).stageName.isEmpty());
    EXPECT_EQ(mMgr->endStage(), kHXStatusOK);
    EXPECT_EQ(mMgr->progressState(inner).step, 10);
    EXPECT_FALSE(mMgr->progressState(inner).inStage);

    // Cancelling the inner one stops its reports only; once it has ended, the outer one is
    // current again and was never cancelled.
    mMgr->cancel(inner);
    EXPECT_EQ(mMgr->updateStage(5), kHXStatusCancelled);
    EXPECT_EQ(mMgr->endStage(), kHXStatusCancelled);
    mMgr->endProgress(inner);
    EXPECT_EQ(mMgr->beginStage(0, QStringLiteral("Outer stage"), 1), kHXStatusOK);
    EXPECT_EQ(mMgr->progressState(outer).stageName, QStringLiteral("Outer stage"));
    mMgr->endProgress(outer);
}

TEST_F(HalvexProgressMgrTest, RunProgressRefusesIdsItNeverIssued)
{
    HXLogCapture capture;
    EXPECT_EQ(mMgr->runProgress(0), kHXStatusBadInput);
    // A large positive id is refused just like 0, and each refusal logs one entry, hence the count
    // of 2. Ending an unknown id, by contrast, logs nothing.
    EXPECT_EQ(mMgr->runProgress(1 << 30), kHXStatusBadInput);
    EXPECT_EQ(capture.countStatus(kHXStatusBadInput), 2);
}

// The core library's progress calls on a progress's handle: their stages are the progress's,
// and Cancel reaches the handle's cancel callbacks, which is how work inside the platform's
// libraries learns of it.
TEST_F(HalvexProgressMgrTest, TheHandleReportsLikeTheManagerAndCarriesCancel)
{
    const int id = begin(QStringLiteral("Handle"), true);
    HXProgressRef handle = mMgr->progressHandle(id);
    ASSERT_TRUE(handle);
    EXPECT_EQ(HXProgressDoProgressBeginStage(handle, 1, QStringLiteral("first.jpg"), 2), kHXStatusOK);
    EXPECT_EQ(HXProgressSetStageName(handle, QStringLiteral("second.jpg")), kHXStatusOK);
    EXPECT_EQ(HXProgressDoProgressUpdateStage(handle, 2), kHXStatusOK);
    const HalvexProgressMgr::State state = mMgr->progressState(id);
    EXPECT_EQ(state.stage, 1);
    EXPECT_EQ(state.stageName, QStringLiteral("second.jpg"));
    EXPECT_EQ(state.step, 2);
    EXPECT_EQ(state.steps, 2);

    // Stands in for a progress used inside a library. The callback receives it as a bare pointer,
    // so it has to outlive the registration.
    HXRef<HXProgress> worker = HXRef<HXProgress>::adopt(HXProgressCreate());
    // Captures nothing, so it converts to a plain function pointer; the target travels through the
    // context argument instead.
    const auto forward = [](void* inContext) { HXProgressSetCancel(static_cast<HXProgressRef>(inContext)); };
    HXProgressAddCancelCB(handle, forward, worker.get());
    mMgr->cancel(id);
    // Checked with no event processing in between, so the callback must have run before cancel
    // returned.
    EXPECT_TRUE(HXProgressGetCancel(worker.get()));
    EXPECT_EQ(HXProgressDoProgressUpdateStage(handle, 3), kHXStatusCancelled);
    // Takes the same function and context pair that was registered, while the worker is still
    // alive.
    HXProgressRemoveCancelCB(handle, forward, worker.get());
    mMgr->endProgress(id);
    EXPECT_FALSE(mMgr->progressHandle(id));

    // Cancelling the handle itself counts as Cancel.
    const int other = begin(QStringLiteral("Other"), true);
    HXProgressSetCancel(mMgr->progressHandle(other));
    EXPECT_TRUE(mMgr->isCancelled(other));
    EXPECT_EQ(mMgr->updateStage(1), kHXStatusCancelled);
    mMgr->endProgress(other);
}
