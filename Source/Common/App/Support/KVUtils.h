#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QSize>
#include <QString>

#include <functional>

class HalvexProgressMgr;
class QWidget;

// Static helpers shared by the subsystems: long operations behind the modal progress dialog,
// the OK/Cancel confirmation, and the link protocol's JSON forms of crop rectangles, sizes and
// orientation codes. No state except the orientation table, which is fixed before main runs.
class KVUtils {
public:
    KVUtils() = delete;

    // GUI thread. Runs inFn once on a thread of the global pool while the modal progress dialog
    // (titled inTitle, with Cancel, over inParent) keeps the GUI thread's events flowing; returns
    // inFn's status once it has finished. inFn reports through the manager's stage calls and
    // returns kHXStatusCancelled when one of them does; it never ends the progress itself.
    static int runFunctionWithProgress(const QString& inTitle, QWidget* inParent,
                                       std::function<int(HalvexProgressMgr*)> inFn);
    // GUI thread. Cancels every function that runFunctionWithProgress runs now (as the dialog's
    // Cancel does) and runs the event loop (user input held back) until each has returned, at
    // most inWaitMs: before what they work on goes away. 0, or kHXStatusTimeout (logged).
    static int cancelRunningFunctions(int inWaitMs);
    // How many such functions are running. Any thread.
    static int runningFunctionCount();
    // GUI thread. Runs the event loop (user input held back) in slices of at most inSliceMs until
    // inDone holds or inWaitMs have passed; whether it holds. For bounded waits on work that
    // reports its end through this thread's events.
    static bool processEventsUntil(const std::function<bool()>& inDone, int inWaitMs, int inSliceMs);

    // A warning box over the main window, titled with the product's display name, with OK and
    // Cancel; true only for OK.
    static bool warningOkCancel(const QString& inText);

    // {"left", "top", "right", "bottom"} as numbers, unchanged (no scaling, no range check).
    static QJsonObject rectToJson(double inLeft, double inTop, double inRight, double inBottom);
    // A missing or non-numeric member reads as 0.
    static void rectFromJson(const QJsonObject& inObject, double& outLeft, double& outTop, double& outRight,
                             double& outBottom);
    // {"width", "height"} under inKey; a missing key, a non-object value or a missing or
    // non-numeric member reads as 0.
    static QSize sizeFromJson(const QJsonObject& inObject, const QString& inKey);
    // The host's two-letter corner-order code ("AB", "BC", ...) to the EXIF orientation 1 to 8;
    // anything else, compared case-sensitively, gives 1 (upright). Any thread.
    static int orientationFromString(const QString& inCode);

    // {"width", "height"} of a size.
    static QJsonObject sizeToJson(const QSize& inSize);
    // The code of an orientation 1 to 8; empty for any other number.
    static QString orientationToString(int inOrientation);
    // A JSON value as a 32-bit integer; 0 when it is not an integral number in range.
    static int intFromJson(const QJsonValue& inValue);
};
