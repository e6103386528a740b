/*
 * Keeps a record of the long operations that run behind the progress dialog, so that they can be
 * counted, cancelled and waited for, and converts between plain values and their JSON or code
 * forms. An operation's progress id enters a mutex-guarded set when it is queued and leaves it
 * when its function has returned. Cancelling copies that set, cancels each id and runs the event
 * loop until the set is empty or the time is up. The conversions share nothing with this but
 * constant keys and a constant table.
 */
#include "KVUtils.h"

#include <cmath>
#include <limits>

#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexProgressMgr.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonValue>
#include <QSet>

#include <mutex>

namespace {

const QString kLeftKey = QStringLiteral("left");
const QString kTopKey = QStringLiteral("top");
const QString kRightKey = QStringLiteral("right");
const QString kBottomKey = QStringLiteral("bottom");
const QString kWidthKey = QStringLiteral("width");
const QString kHeightKey = QStringLiteral("height");

// Stands in for unknown codes; it is also the number of "AB".
constexpr int kOrientationUpright = 1;

// The event-loop slices of cancelRunningFunctions's wait.
constexpr int kDrainSliceMs = 50;

// The progresses whose function runs on the pool right now.
struct RunningFunctions {
    std::mutex mutex;
    QSet<int> progressIDs;
};

// The set is made at first use, and the language makes that initialization thread-safe, so the GUI
// thread and pool threads may both come here first.
RunningFunctions& runningFunctions()
{
    static RunningFunctions sRunning;
    return sRunning;
}

// The host names the corners of the stored image in the order it shows them; the EXIF number
// says the same. Built before main and only read afterwards, so any thread may look codes up.
const QHash<QString, int> kOrientationTable = {
    {QStringLiteral("AB"), 1}, {QStringLiteral("BA"), 2}, {QStringLiteral("CD"), 3}, {QStringLiteral("DC"), 4},
    {QStringLiteral("CB"), 5}, {QStringLiteral("BC"), 6}, {QStringLiteral("AD"), 7}, {QStringLiteral("DA"), 8},
};

} // namespace

int KVUtils::runFunctionWithProgress(const QString& inTitle, QWidget* inParent,
                                     std::function<int(HalvexProgressMgr*)> inFn)
{
    // Calling an empty std::function throws, and here that would happen on a pool thread, so it is
    // refused before any dialog opens.
    if (!inFn) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HalvexProgressMgr* mgr = HalvexProgressMgr::sharedInstance();
    // The work reports its stages on the manager itself; its failure is logged where it ends.
    // The function counts as running from the moment it is queued: a cancel that comes
    // before the pool starts it is seen at its first stage call, and waited for like any other.
    return mgr->runTask(inTitle, true, inParent, [mgr, &inFn](int inProgressID) {
        const int status = inFn(mgr);
        {
            // The lock covers the removal alone. The id goes only after inFn has returned, so a
            // count of 0 means that no function still touches its data.
            RunningFunctions& running = runningFunctions();
            std::lock_guard<std::mutex> lock(running.mutex);
            running.progressIDs.remove(inProgressID);
        }
        if (HXStatusIsFailure(status))
            HX_LOG_STATUS(status);
        return status;
    }, [](int inProgressID) {
        // The id must be in the set before the pool can run the function. Otherwise a very short
        // one would remove it first, the late insert would leave it behind, and
        // cancelRunningFunctions would wait its full time for nothing.
        RunningFunctions& running = runningFunctions();
        std::lock_guard<std::mutex> lock(running.mutex);
        running.progressIDs.insert(inProgressID);
    });
}

int KVUtils::runningFunctionCount()
{
    RunningFunctions& running = runningFunctions();
    std::lock_guard<std::mutex> lock(running.mutex);
    return int(running.progressIDs.size());
}

int KVUtils::cancelRunningFunctions(int inWaitMs)
{
    QSet<int> ids;
    {
        RunningFunctions& running = runningFunctions();
        std::lock_guard<std::mutex> lock(running.mutex);
        // A copy, so that the mutex is free during the cancels and the wait: a function needs it
        // to take its id out.
        ids = running.progressIDs;
    }
    if (ids.isEmpty())
        return kHXStatusOK;
    for (const int id : ids)
        HalvexProgressMgr::sharedInstance()->cancel(id);
    if (processEventsUntil([] { return runningFunctionCount() == 0; }, inWaitMs, kDrainSliceMs))
        return kHXStatusOK;
    HXLog(HXLogLevel::Error, QStringLiteral("%1 long operation(s) did not end within %2 ms of their cancel")
                                 .arg(runningFunctionCount())
                                 .arg(inWaitMs));
    HX_LOG_STATUS(kHXStatusTimeout);
    return kHXStatusTimeout;
}

// inDone is called at least twice, so it must be repeatable. With a wait of 0 no events are
// processed and the result is simply what inDone says. The slice shrinks towards the end: with
// slices of 50 ms, 200 ms left gives 50 and 30 ms left gives 30, but never less than 1.
bool KVUtils::processEventsUntil(const std::function<bool()>& inDone, int inWaitMs, int inSliceMs)
{
    QDeadlineTimer deadline(inWaitMs);
    while (!inDone() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents,
                                        int(qBound<qint64>(1, deadline.remainingTime(), qint64(inSliceMs))));
    return inDone();
}

bool KVUtils::warningOkCancel(const QString& inText)
{
    const QMessageBox::StandardButton answer =
        HalvexMessageBox::warning(gKVCtrlr.mMainWindow, gKVHostConfig.productDisplayName(), inText,
                                  QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    return answer == QMessageBox::Ok;
}

QJsonObject KVUtils::rectToJson(double inLeft, double inTop, double inRight, double inBottom)
{
    QJsonObject object;
    object.insert(kLeftKey, inLeft);
    object.insert(kTopKey, inTop);
    object.insert(kRightKey, inRight);
    object.insert(kBottomKey, inBottom);
    return object;
}

void KVUtils::rectFromJson(const QJsonObject& inObject, double& outLeft, double& outTop, double& outRight,
                           double& outBottom)
{
    outLeft = inObject.value(kLeftKey).toDouble(0.0);
    outTop = inObject.value(kTopKey).toDouble(0.0);
    outRight = inObject.value(kRightKey).toDouble(0.0);
    outBottom = inObject.value(kBottomKey).toDouble(0.0);
}

// toObject gives an empty object for anything else, so both members then fall to 0. A fractional
// number also reads as 0: a width of 640.5 gives 0, not 640.
QSize KVUtils::sizeFromJson(const QJsonObject& inObject, const QString& inKey)
{
    const QJsonObject size = inObject.value(inKey).toObject();
    return QSize(size.value(kWidthKey).toInt(0), size.value(kHeightKey).toInt(0));
}

int KVUtils::orientationFromString(const QString& inCode)
{
    return kOrientationTable.value(inCode, kOrientationUpright);
}

QJsonObject KVUtils::sizeToJson(const QSize& inSize)
{
    return QJsonObject{{QStringLiteral("width"), inSize.width()}, {QStringLiteral("height"), inSize.height()}};
}

// Searches the table by value. The numbers in it are unique, so the hash's unspecified order does
// not matter: 6 gives "BC", and 9 runs through to the empty string.
QString KVUtils::orientationToString(int inOrientation)
{
    for (auto it = kOrientationTable.cbegin(); it != kOrientationTable.cend(); ++it) {
        if (it.value() == inOrientation)
            return it.key();
    }
    return QString();
}

int KVUtils::intFromJson(const QJsonValue& inValue)
{
    // A number written as a string, such as "5", is not converted and gives 0.
    if (!inValue.isDouble())
        return 0;
    const double d = inValue.toDouble();
    // Checked before the cast, because converting an out-of-range double to int is undefined. NaN
    // differs from its own floor and infinity fails the range test, so both give 0, as do 7.5 and
    // 2147483648; 7.0 gives 7.
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}
