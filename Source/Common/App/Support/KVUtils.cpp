#include "KVUtils.h"

#include <cmath>
#include <limits>

#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexProgressMgr.h"

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonValue>
#include <QThreadPool>
#include <QtConcurrent/qtconcurrenttask.h>

namespace {

const QString kLeftKey = QStringLiteral("left");
const QString kTopKey = QStringLiteral("top");
const QString kRightKey = QStringLiteral("right");
const QString kBottomKey = QStringLiteral("bottom");
const QString kWidthKey = QStringLiteral("width");
const QString kHeightKey = QStringLiteral("height");

constexpr int kOrientationUpright = 1;

// The host names the corners of the stored image in the order it shows them; the EXIF number
// says the same. Built before main and only read afterwards, so any thread may look codes up.
const QHash<QString, int> kOrientationTable = {
    {QStringLiteral("AB"), 1}, {QStringLiteral("BA"), 2}, {QStringLiteral("CD"), 3}, {QStringLiteral("DC"), 4},
    {QStringLiteral("CB"), 5}, {QStringLiteral("BC"), 6}, {QStringLiteral("AD"), 7}, {QStringLiteral("DA"), 8},
};

// Waits for the task while the GUI thread's posted events keep flowing (a queued call from the
// task would otherwise never arrive) and user input stays held back. Normally the task has
// already ended the progress and only its last instructions remain.
int waitForTask(const QFuture<int>& inFuture)
{
    if (!inFuture.isFinished()) {
        QFutureWatcher<int> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<int>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(inFuture);
        if (!inFuture.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return inFuture.result();
}

} // namespace

int KVUtils::runFunctionWithProgress(const QString& inTitle, QWidget* inParent,
                                     std::function<int(HalvexProgressMgr*)> inFn)
{
    if (!inFn) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HalvexProgressMgr* mgr = HalvexProgressMgr::sharedInstance();
    int progressID = 0;
    mgr->setTitle(inTitle);
    // The kit's own calls report their failures themselves; the work runs regardless.
    mgr->beginProgress(inParent, progressID, kHalvexProgressTypeModal);
    mgr->setCancelVisible(true);

    // inFn stays alive in this frame until the task has finished, so the task borrows it.
    QFuture<int> future = QtConcurrent::task([progressID, mgr, &inFn] {
                              const int status = inFn(mgr);
                              if (HXStatusIsFailure(status))
                                  HX_LOG_STATUS(status);
                              if (progressID != 0)
                                  mgr->endProgress(progressID);
                              return status;
                          })
                              .onThreadPool(*QThreadPool::globalInstance())
                              .withPriority(0)
                              .spawn();

    mgr->runProgress(progressID);
    const int status = waitForTask(future);
    // The task ended it already; a second end is harmless and covers a task that never got
    // that far.
    if (progressID != 0)
        mgr->endProgress(progressID);
    return status;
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
    if (!inValue.isDouble())
        return 0;
    const double d = inValue.toDouble();
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}
