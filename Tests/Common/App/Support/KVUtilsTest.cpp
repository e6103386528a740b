/*
 * Checks the KVUtils helpers: work run under a progress dialog, orientation codes, rectangles and
 * sizes in JSON, and the OK/Cancel warning. The progress tests hand a lambda to
 * runFunctionWithProgress, which runs it on a pool thread and returns its status, while slots on
 * the manager's signals play the user. Semaphores and atomics order the two sides during a run;
 * plain locals set by a task are read after the call has returned. The JSON tests walk tables of
 * inputs, and the warning test answers through a responder instead of a user.
 */
#include "Common/App/Support/KVUtils.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexProgressMgr.h"

#include <QCoreApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QWidget>

#include "Support/KVProgressTestSupport.h"
#include "Support/KVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using KVTest::Watchdog;

// The tasks wait for the simulated user at most this long, then fail instead of hanging.
constexpr int kUserWaitMs = 10000;

// Gives these tests a suite name of their own. The manager they reach through mMgr comes from the
// base fixture.
class KVUtilsProgressTest : public KVTest::ProgressMgrTest {};

} // namespace

TEST_F(KVUtilsProgressTest, InstantTaskReturnsZeroOnAPoolThreadAndLogsNothing)
{
    Watchdog watchdog("an instant task");
    HXLogCapture capture;
    std::atomic<int> calls{0};
    // Starts as true so that a task that never ran fails the check below as well.
    std::atomic<bool> onGuiThread{true};
    // A plain pointer is enough although the pool thread writes it: it is read only after
    // runFunctionWithProgress has returned, and the call must not return before its function has
    // ended.
    HalvexProgressMgr* seen = nullptr;
    const int status = KVUtils::runFunctionWithProgress(QStringLiteral("Instant"), nullptr, [&](HalvexProgressMgr* inMgr) {
        ++calls;
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        seen = inMgr;
        return kHXStatusOK;
    });
    EXPECT_EQ(status, kHXStatusOK);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(onGuiThread.load());
    EXPECT_EQ(seen, mMgr);
    EXPECT_TRUE(capture.entries().isEmpty());
}

TEST_F(KVUtilsProgressTest, SlowTaskShowsItsStagesUnderTheTitleWithCancel)
{
    Watchdog watchdog("a slow task");
    HXLogCapture capture;
    // With no delay the dialog does not depend on how long the work takes.
    mMgr->setShowDelay(0);

    // The task reports and then waits until the user has seen its stage in the dialog.
    QSemaphore seenByUser;
    QString title;
    bool cancelShown = false;
    // Connected to both signals, because "Photo 2 of 3" may already be set when the dialog appears
    // or may arrive later as an update. Whichever signal finds the stage first records it.
    auto look = [&](int inID) {
        QDialog* dialog = mMgr->dialogForProgress(inID);
        // A permit still available means the stage was already recorded and the task has not yet
        // taken it, so a further signal must not release another.
        if (!dialog || !dialog->isVisible() || seenByUser.available() > 0)
            return;
        if (dialog->findChild<QLabel*>(QStringLiteral("stageName"))->text() != QStringLiteral("Photo 2 of 3"))
            return;
        title = dialog->windowTitle();
        cancelShown = !dialog->findChild<QPushButton*>(QStringLiteral("cancel"))->isHidden();
        // Released last, so title and cancelShown are set before the task may go on.
        seenByUser.release();
    };
    QObject::connect(mMgr, &HalvexProgressMgr::progressShown, look);
    QObject::connect(mMgr, &HalvexProgressMgr::progressUpdated, look);

    const int status = KVUtils::runFunctionWithProgress(QStringLiteral("Auto Tone & Color"), nullptr,
                                                        [&](HalvexProgressMgr* inMgr) {
        HX_CHECK(inMgr->beginStage(0, QStringLiteral("Photo 1 of 3"), 3));
        HX_CHECK(inMgr->updateStageAndName(1, QStringLiteral("Photo 2 of 3")));
        // Without this wait the task could reach "Photo 3 of 3" before the dialog shows, and look
        // would never find the second stage. If the permit does not come, the time-out status
        // fails the test below.
        if (!seenByUser.tryAcquire(1, kUserWaitMs))
            return int(kHXStatusTimeout);
        HX_CHECK(inMgr->updateStageAndName(2, QStringLiteral("Photo 3 of 3")));
        HX_CHECK(inMgr->endStage());
        // The casts give the plain returns one type, as a lambda without a declared return type
        // needs.
        return int(kHXStatusOK);
    });
    EXPECT_EQ(status, kHXStatusOK);
    // The ampersand must arrive as written, neither dropped nor doubled as a shortcut marker.
    EXPECT_EQ(title, QStringLiteral("Auto Tone & Color"));
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(capture.entries().isEmpty());
}

// Before what a long operation works on goes away (the store of a catalog), it is cancelled as
// the dialog's Cancel would and waited for; one that does not stop is given up on in time.
TEST_F(KVUtilsProgressTest, RunningFunctionsAreCancelledAndWaitedForWithinABound)
{
    Watchdog watchdog("cancelling running functions");
    mMgr->setShowDelay(0);
    for (const bool stops : {true, false}) {
        SCOPED_TRACE(stops ? "a function that sees the cancel" : "one that does not stop");
        // Set only after cancelRunningFunctions has returned, so the function that ignores the
        // cancel surely outlasts the whole wait.
        std::atomic<bool> released{false};
        int drained = -1;
        // Stays -1 if the slot never ran, which the expected count of 1 then reveals.
        int runningWhileWaited = -1;
        // The slot refers to locals of this loop pass. A single-shot connection keeps it from
        // running again in the next pass, when those locals are gone.
        QObject::connect(mMgr, &HalvexProgressMgr::progressShown, mMgr, [&](int) {
            runningWhileWaited = KVUtils::runningFunctionCount();
            drained = KVUtils::cancelRunningFunctions(300);
            released.store(true);
        }, Qt::SingleShotConnection);
        const int status = KVUtils::runFunctionWithProgress(QStringLiteral("Sync Selected"), nullptr, [&](HalvexProgressMgr* inMgr) {
            // The cancel may come before the pool starts the function: its first stage call
            // sees it then. The one that does not stop ignores what its calls return.
            const int begun = inMgr->beginStage(0, QStringLiteral("Photo 1"), 1000);
            if (stops)
                HX_CHECK(begun);
            for (int i = 0;; ++i) {
                if (stops) {
                    // The remainder keeps the step inside the stage's 1000 steps: after 999 comes
                    // 0 again. The loop has no end of its own, so in this case only the cancelled
                    // status leaves it.
                    HX_CHECK(inMgr->updateStage(i % 1000));
                } else if (released.load()) {
                    return int(kHXStatusOK);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        EXPECT_EQ(runningWhileWaited, 1);
        EXPECT_EQ(drained, stops ? kHXStatusOK : kHXStatusTimeout);
        // The status is the function's own. One that ignored the cancel and finished returns OK,
        // even though the wait for it timed out.
        EXPECT_EQ(status, stops ? kHXStatusCancelled : kHXStatusOK);
        EXPECT_EQ(KVUtils::runningFunctionCount(), 0);
    }
}

TEST_F(KVUtilsProgressTest, UserCancelReturns1007WithoutLogEntry)
{
    Watchdog watchdog("a cancelled task");
    HXLogCapture capture;
    mMgr->setShowDelay(0);

    // The user presses Cancel as soon as the dialog is up.
    QSemaphore pressed;
    // The click comes before the release, so the cancel is already in place when the task resumes.
    QObject::connect(mMgr, &HalvexProgressMgr::progressShown, [&](int inID) {
        mMgr->dialogForProgress(inID)->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
        pressed.release();
    });

    int stepsDone = 0;
    const int status = KVUtils::runFunctionWithProgress(QStringLiteral("Sweep"), nullptr, [&](HalvexProgressMgr* inMgr) {
        // The dialog may be up before the function starts. Then this call already reports the
        // cancel, and the outcome is the same.
        HX_CHECK(inMgr->beginStage(0, QStringLiteral("Exposure"), 100));
        if (!pressed.tryAcquire(1, kUserWaitMs))
            return int(kHXStatusTimeout);
        for (int i = 1; i <= 100; ++i) {
            HX_CHECK(inMgr->updateStageAndName(i, QStringLiteral("Exposure %1").arg(i)));
            // Counted only after the update was accepted: the first one, with i = 1, is refused,
            // so the count stays 0.
            ++stepsDone;
        }
        return int(kHXStatusOK);
    });
    EXPECT_EQ(status, kHXStatusCancelled);
    EXPECT_EQ(stepsDone, 0);
    EXPECT_TRUE(capture.entries().isEmpty());
}

TEST_F(KVUtilsProgressTest, FailureIsLoggedOnceByTheTaskAndPassedUp)
{
    Watchdog watchdog("a failing task");
    HXLogCapture capture;
    const int status = KVUtils::runFunctionWithProgress(QStringLiteral("Thumbnail"), nullptr,
                                                        [](HalvexProgressMgr*) { return int(kHXStatusNotFound); });
    EXPECT_EQ(status, kHXStatusNotFound);
    const auto events = capture.events();
    // Stops the test on an empty list, where front() would be undefined.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front().status, kHXStatusNotFound);
    // The lambda only returns its status, so the single entry has to come from the code that ran
    // it.
    EXPECT_EQ(events.front().file, QStringLiteral("KVUtils.cpp"));
}

TEST_F(KVUtilsProgressTest, ConsecutiveRunsStartAfreshWhateverTheLastOneDid)
{
    // Each run ends its id twice (task and caller) and a cancelled run leaves its progress
    // cancelled: none of that may reach the next run, whether its work ends before or after the
    // dialog shows.
    Watchdog watchdog("consecutive runs");
    HXLogCapture capture;
    for (int delay : {0, 300}) {
        mMgr->setShowDelay(delay);
        for (int run = 0; run < 4; ++run) {
            // Names both loop variables in one number: delay 300 and run 2 give 30002.
            SCOPED_TRACE(delay * 100 + run);
            // Runs 0 and 2 are cancelled, 1 and 3 are not, so each cancelled run is followed by
            // one that must succeed.
            const bool cancelThisRun = run % 2 == 0;
            int firstReport = -1;
            const int status = KVUtils::runFunctionWithProgress(QStringLiteral("Run"), nullptr, [&](HalvexProgressMgr* inMgr) {
                // A cancel left over from the previous run would show here, before this run
                // cancels anything.
                firstReport = inMgr->beginStage(0, QStringLiteral("Only"), 1);
                if (cancelThisRun)
                    inMgr->cancel(inMgr->currentProgressID());   // as a click on Cancel would
                // The cancel came after beginStage, so this is the call that reports it and gives
                // the run its status.
                return inMgr->endStage();
            });
            EXPECT_EQ(firstReport, kHXStatusOK);
            EXPECT_EQ(status, cancelThisRun ? kHXStatusCancelled : kHXStatusOK);
        }
    }
    EXPECT_TRUE(capture.entries().isEmpty());
}

TEST(KVUtilsJson, OrientationCodes)
{
    // Upright is also what "AB" means, so a result of 1 does not tell a known code from an unknown
    // one.
    const struct {
        const char* code;
        int orientation;
    } cases[] = {
        {"AB", 1}, {"BA", 2}, {"CD", 3}, {"DC", 4}, {"CB", 5}, {"BC", 6}, {"AD", 7}, {"DA", 8},
        // Exact, case-sensitive match only; everything else is upright.
        {"ab", 1}, {"da", 1}, {"", 1}, {" DA", 1}, {"DA ", 1}, {"D A", 1}, {"DAB", 1}, {"XY", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KVUtils::orientationFromString(QString::fromLatin1(c.code)), c.orientation);
    }
    EXPECT_EQ(KVUtils::orientationFromString(QString()), 1);
}

TEST(KVUtilsJson, RectRoundTripKeepsValuesUnchanged)
{
    const struct {
        double left, top, right, bottom;
    } cases[] = {
        {0, 0, 1, 1},
        {0.125, 0.2, 0.875, 0.9},
        {-0.5, 1.5, 2.25, -3e-9},   // no scaling and no range check
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        const QJsonObject json = KVUtils::rectToJson(c.left, c.top, c.right, c.bottom);
        // Exactly the four edges, with no extra member.
        EXPECT_EQ(json.size(), 4);
        for (const char* key : {"left", "top", "right", "bottom"})
            EXPECT_TRUE(json.value(QLatin1String(key)).isDouble()) << key;
        EXPECT_EQ(json.value(QStringLiteral("left")).toDouble(), c.left);
        EXPECT_EQ(json.value(QStringLiteral("top")).toDouble(), c.top);
        EXPECT_EQ(json.value(QStringLiteral("right")).toDouble(), c.right);
        EXPECT_EQ(json.value(QStringLiteral("bottom")).toDouble(), c.bottom);

        // Through text as well, the way the link carries it.
        const QJsonObject back = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        // No case expects 9, so an output left unwritten is noticed.
        double l = 9, t = 9, r = 9, b = 9;
        KVUtils::rectFromJson(back, l, t, r, b);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(t, c.top);
        EXPECT_EQ(r, c.right);
        EXPECT_EQ(b, c.bottom);
    }
}

TEST(KVUtilsJson, RectFromJsonReadsMissingOrNonNumericMembersAsZero)
{
    // Nothing is converted: the text "0.25", null, true and an array each read as 0. The last row
    // shows that member order does not matter and that unknown members are ignored.
    const struct {
        const char* json;
        double left, top, right, bottom;
    } cases[] = {
        {"{}", 0, 0, 0, 0},
        {R"({"left": 0.25})", 0.25, 0, 0, 0},
        {R"({"left": "0.25", "top": null, "right": true, "bottom": [1]})", 0, 0, 0, 0},
        {R"({"bottom": 1, "right": 0.5, "top": 0.1, "left": 0.2, "extra": 7})", 0.2, 0.1, 0.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        double l = 9, t = 9, r = 9, b = 9;   // every output is written, whatever came before
        KVUtils::rectFromJson(QJsonDocument::fromJson(c.json).object(), l, t, r, b);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(t, c.top);
        EXPECT_EQ(r, c.right);
        EXPECT_EQ(b, c.bottom);
    }
}

TEST(KVUtilsJson, SizeFromJson)
{
    // Each member is read on its own, so a width without a height gives 6000 x 0. A default QSize
    // is -1 x -1, so the zeros have to be set explicitly.
    const struct {
        const char* json;
        int width, height;
    } cases[] = {
        {"{}", 0, 0},                                           // key absent
        {R"({"dimensions": {"width": 6000}})", 6000, 0},
        {R"({"dimensions": {"width": 6000, "height": 4000}})", 6000, 4000},
        {R"({"dimensions": {"height": 4000}})", 0, 4000},
        {R"({"dimensions": 6000})", 0, 0},                      // not an object
        {R"({"dimensions": [6000, 4000]})", 0, 0},
        {R"({"dimensions": {"width": "6000", "height": null}})", 0, 0},
        {R"({"other": {"width": 6000, "height": 4000}})", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(KVUtils::sizeFromJson(QJsonDocument::fromJson(c.json).object(), QStringLiteral("dimensions")),
                  QSize(c.width, c.height));
    }
}

TEST(KVUtilsWarning, OkCancelThroughTheScriptedResponder)
{
    gKVHostConfig.completeForProduct(kHXProductKavora);
    QWidget mainWindow;
    // The controller's pointer is global and the window lives on this stack, so the old value is
    // put back at the end; later tests would otherwise hold a dangling pointer.
    QWidget* const savedMainWindow = gKVCtrlr.mMainWindow;
    gKVCtrlr.mMainWindow = &mainWindow;

    const struct {
        const char* name;
        HalvexMessageBox::Answer answer;
        bool expected;
    } cases[] = {
        {"OK", QMessageBox::Ok, true},
        {"Cancel", QMessageBox::Cancel, false},
        {"closed", HalvexMessageBox::Answer::closed(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so a size of 1 means that this call asked exactly once.
        std::vector<HalvexMessageBox::Request> requests;
        // Captures requests and the case by reference, so it must be replaced before the next call
        // and cleared after the loop.
        HalvexMessageBox::setResponder([&](const HalvexMessageBox::Request& inRequest) {
            requests.push_back(inRequest);
            return c.answer;
        });
        EXPECT_EQ(KVUtils::warningOkCancel(QStringLiteral("Delete the look \"Warm\"?")), c.expected);
        ASSERT_EQ(requests.size(), 1u);
        const HalvexMessageBox::Request& r = requests.front();
        EXPECT_EQ(r.kind, HalvexMessageBox::Kind::Warning);
        EXPECT_EQ(r.title, gKVHostConfig.productDisplayName());
        // The literal also pins the configured name itself, which the comparison above would not
        // notice changing.
        EXPECT_EQ(r.title, QStringLiteral("Kavora"));
        EXPECT_EQ(r.text, QStringLiteral("Delete the look \"Warm\"?"));
        EXPECT_EQ(r.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(r.defaultButton, QMessageBox::NoButton);
        EXPECT_EQ(r.parent, &mainWindow);
    }
    HalvexMessageBox::setResponder({});
    gKVCtrlr.mMainWindow = savedMainWindow;
}
