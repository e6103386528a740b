// Command transport of the link: framing, the three ways of sending, the pending-job table
// and the settle wait.

#include "KVPluginAPI.h"

#include "KVPluginAPIKeys.h"

#include "KVReplyWait.h"

#include "HXCore/HXLineReader.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QJsonParseError>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <mutex>

using namespace KVPluginAPIKeys;

namespace {

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

QByteArray KVPluginAPI::frameCommand(const QJsonObject& inRequest)
{
    QByteArray bytes = QJsonDocument(inRequest).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    return bytes;
}

void KVPluginAPI::setReplyTimeoutMs(int inMilliseconds)
{
    mReplyTimeoutMs.store(inMilliseconds);
    const HXSocketHandle socket = commandSocket();
    if (socket)
        HXSocketSetWriteTimeout(socket.get(), inMilliseconds);
}

HXSocketHandle KVPluginAPI::commandSocket() const
{
    QMutexLocker lock(&mSocketMutex);
    return mCommandSocket;
}

bool KVPluginAPI::onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

int KVPluginAPI::writeCommand(const QByteArray& inBytes)
{
    const HXSocketHandle socket = commandSocket();
    if (!socket || !mConnected.load()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Not connected to Lightroom; command not sent"));
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    size_t count = size_t(inBytes.size());
    int status;
    {
        QMutexLocker lock(&mWriteMutex);
        status = HXSocketWriteChunk(socket.get(), inBytes.constData(), &count);
    }
    if (status == kHXStatusOK && count != size_t(inBytes.size()))
        status = kHXStatusShortWrite;
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        // Part of a line may be on the wire: whatever the plug-in reads next is garbled.
        dropConnection(QStringLiteral("writing a command failed after %1 of %2 bytes (status %3)")
                           .arg(count)
                           .arg(inBytes.size())
                           .arg(status));
        return status;
    }
    return kHXStatusOK;
}

int KVPluginAPI::waitInSlices(const QString& inCommand, const QDeadlineTimer& inDeadline, const QElapsedTimer& inSince,
                              const std::function<int(int inSliceMs)>& inStep)
{
    auto remaining = [&] {
        return inDeadline.isForever() ? (1 << 30) : int(qMin<qint64>(qMax<qint64>(0, inDeadline.remainingTime()), 1 << 30));
    };
    if (!onMainThread())
        return inStep(inDeadline.isForever() ? -1 : remaining());
    // The window keeps painting between slices of this length once the wait is long.
    constexpr int kSliceMs = 25;
    for (;;) {
        int slice = remaining();
        if (mReplyWait)
            slice = qMin(slice, kSliceMs);
        else
            slice = qMin<qint64>(slice, qMax<qint64>(0, kReplyWaitNoticeMs - inSince.elapsed()));
        const int status = inStep(slice);
        if (status != kHXStatusTimeout || inDeadline.hasExpired())
            return status;
        if (!mReplyWait && inSince.elapsed() >= kReplyWaitNoticeMs) {
            mReplyWait = new KVReplyWait(QStringLiteral("Lightroom to answer \"%1\"").arg(inCommand));
            emit replyWaitStarted(inCommand);
        }
        if (mReplyWait)
            mReplyWait->processEvents();
    }
}

void KVPluginAPI::endReplyWait()
{
    if (!mReplyWait)
        return;
    delete mReplyWait;
    mReplyWait = nullptr;
    emit replyWaitEnded();
    // What the wait held back runs from the event loop, after this command has returned.
    if (mDispatchAfterWait) {
        mDispatchAfterWait = false;
        QMetaObject::invokeMethod(this, &KVPluginAPI::onMessagesQueued, Qt::QueuedConnection);
    }
}

int KVPluginAPI::readReply(QJsonDocument& outReply, const QString& inCommand)
{
    QByteArray line;
    const int timeout = mReplyTimeoutMs.load();
    const QDeadlineTimer deadline(timeout);
    QElapsedTimer since;
    since.start();
    const int status = waitInSlices(inCommand, deadline, since,
                                    [&](int inSliceMs) { return mReplyReader->readLine(line, inSliceMs); });
    if (status != kHXStatusOK) {
        // The reply may still come, or the rest of it: nothing read from here on can be
        // matched to its command. The loss's reason, logged first, is the text of the status's
        // one entry in the log.
        if (status == kHXStatusTimeout)
            dropConnection(QStringLiteral("Lightroom did not answer \"%1\" within %2 ms").arg(inCommand).arg(timeout));
        else if (status == kHXStatusTooLarge)
            dropConnection(QStringLiteral("the reply to \"%1\" is over the %2-byte limit")
                               .arg(inCommand)
                               .arg(mReplyReader->maxLineBytes()));
        else
            dropConnection(QStringLiteral("reading the reply to \"%1\" failed (status %2)").arg(inCommand).arg(status));
        HX_LOG_STATUS(status);
        return status;
    }
    // A whole line came: the stream is still in step, even when the line is not JSON.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        HXLog(HXLogLevel::Error, QStringLiteral("The reply to \"%1\" is not JSON: %2 (%3)")
                                     .arg(inCommand, error.errorString(), HXLogPeerText(line)));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    outReply = doc;
    return kHXStatusOK;
}

int KVPluginAPI::sendCommand(const QJsonObject& inRequest, QJsonDocument& outReply)
{
    const QString command = inRequest.value(kCmd).toString();
    const bool onGui = onMainThread();
    if (onGui && mGuiCommandInProgress) {
        // Only reachable from the event processing of a long wait: this command would have to
        // wait for the very one that is waiting.
        HXLog(HXLogLevel::Error, QStringLiteral("\"%1\" not sent: another command from the window waits for "
                                                "Lightroom").arg(command));
        HX_LOG_STATUS(kHXStatusBusy);
        return kHXStatusBusy;
    }
    // Ends the long wait (if any) once the transport is free again; a loss noticed meanwhile
    // is finished from the event loop.
    struct GuiCommand {
        KVPluginAPI* link;
        bool active;
        ~GuiCommand()
        {
            if (!active)
                return;
            link->endReplyWait();
            link->mGuiCommandInProgress = false;
            if (link->mDropAfterWait) {
                link->mDropAfterWait = false;
                QMetaObject::invokeMethod(link, &KVPluginAPI::onConnectionDropped, Qt::QueuedConnection);
            }
        }
    } guiCommand{this, onGui};
    if (onGui)
        mGuiCommandInProgress = true;

    // Another thread's command may hold the transport. Its own wait is bounded by the reply
    // time-out (and a loss releases it), so the turn comes; the GUI thread waits for it in
    // slices, as for a reply.
    QElapsedTimer since;
    since.start();
    waitInSlices(command, QDeadlineTimer(QDeadlineTimer::Forever), since, [this](int inSliceMs) {
        if (inSliceMs < 0) {
            mSyncMutex.lock();
            return int(kHXStatusOK);
        }
        return mSyncMutex.tryLock(inSliceMs) ? int(kHXStatusOK) : int(kHXStatusTimeout);
    });
    std::unique_lock<QMutex> sync(mSyncMutex, std::adopt_lock);
    if (!mReplyReader || !mConnected.load()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Not connected to Lightroom; \"%1\" not sent").arg(command));
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    // Nothing is in flight while we hold the lock, so anything waiting on the reply socket is a
    // line no command asked for (a second line to one command, the rest of a broken one): this
    // command's reply could not be told from it.
    if (mReplyReader->hasPendingBytes()) {
        dropConnection(QStringLiteral("unexpected data on the reply socket before \"%1\"").arg(command));
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }

    int status = writeCommand(frameCommand(inRequest));
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    status = readReply(outReply, command);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    return kHXStatusOK;
}

int KVPluginAPI::sendNamedCommand(const QString& inCommand, QJsonObject inMembers, QJsonDocument& outReply)
{
    inMembers.insert(kCmd, inCommand);
    const int status = sendCommand(inMembers, outReply);
    if (status != kHXStatusOK)
        HX_LOG_STATUS(status);
    return status;
}

int KVPluginAPI::sendWriteOnlyCommand(const QJsonObject& inRequest)
{
    const int status = writeCommand(frameCommand(inRequest));
    if (status != kHXStatusOK)
        HX_LOG_STATUS(status);
    return status;
}

int KVPluginAPI::sendDevelopPush(const QJsonObject& inRequest)
{
    const int status = sendWriteOnlyCommand(inRequest);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    noteDevelopPush();
    return kHXStatusOK;
}

void KVPluginAPI::noteDevelopPush()
{
    mLastDevelopPushMs.store(monotonicMs());
}

qint64 KVPluginAPI::settleDelayMs(qint64 inElapsedSincePushMs)
{
    if (inElapsedSincePushMs < 0 || inElapsedSincePushMs > kSettleWindowMs)
        return 0;
    return inElapsedSincePushMs;
}

void KVPluginAPI::settleWait()
{
    const qint64 last = mLastDevelopPushMs.load();
    if (last < 0)
        return;
    const qint64 delay = settleDelayMs(monotonicMs() - last);
    if (delay > 0)
        QThread::msleep(static_cast<unsigned long>(delay));
}

int KVPluginAPI::sendAsyncCommand(QJsonObject inRequest, QJsonDocument& outCompletion, const QString& inJobID,
                                  HXProgressRef inProgress)
{
    // The main thread must not block for as long as a job may take.
    if (onMainThread()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Asynchronous command \"%1\" refused on the main thread")
                                     .arg(inRequest.value(kCmd).toString()));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const QString jobID = inJobID.isEmpty() ? HXQtStringUtils::createUniqueID() : inJobID;
    inRequest.insert(kJobID, jobID);

    auto promise = std::make_unique<QPromise<QJsonDocument>>();
    QFuture<QJsonDocument> future = promise->future();
    promise->start();
    // Registered before the write, so a completion that arrives before the wait is kept.
    int status = registerJob(jobID, promise.get());
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    status = writeCommand(frameCommand(inRequest));
    if (status == kHXStatusOK) {
        const int timeoutMs = completionTimeoutMs();
        bool finished = false;
        bool cancelled = false;
        {
            std::unique_lock<QMutex> lock(mJobMutex);
            const QDeadlineTimer deadline(timeoutMs);
            while (!future.isFinished() && !deadline.hasExpired()) {
                if (inProgress && HXProgressGetCancel(inProgress)) {
                    cancelled = true;
                    break;
                }
                // With a progress handle the wait wakes now and then to look at its cancel.
                qint64 waitMs = deadline.isForever() ? qint64(kCancelPollMs) : deadline.remainingTime();
                if (inProgress)
                    waitMs = std::min<qint64>(waitMs, kCancelPollMs);
                mJobFinished.wait_for(lock, std::chrono::milliseconds(waitMs));
            }
            finished = future.isFinished();
            // Out of the table under the same lock, so a late completion finds no job to finish.
            mPendingJobs.remove(jobID);
        }
        if (!finished && cancelled) {
            status = kHXStatusCancelled;
        } else if (!finished) {
            HXLog(HXLogLevel::Error,
                  QStringLiteral("Job %1 (\"%2\") not completed within %3 ms")
                      .arg(jobID, inRequest.value(kCmd).toString())
                      .arg(timeoutMs));
            status = kHXStatusTimeout;
        } else if (future.resultCount() > 0) {
            outCompletion = future.result();
        } else {
            HXLog(HXLogLevel::Error, QStringLiteral("Job %1 ended without its completion: the message socket closed").arg(jobID));
            status = kHXStatusClosed;
        }
    }
    unregisterJob(jobID);
    if (status != kHXStatusOK)
        HX_LOG_STATUS(status);
    return status;
}

int KVPluginAPI::registerJob(const QString& inJobID, QPromise<QJsonDocument>* inPromise)
{
    QMutexLocker lock(&mJobMutex);
    if (mJobsClosed)
        return kHXStatusClosed;
    if (mPendingJobs.contains(inJobID)) {
        HXLog(HXLogLevel::Error, QStringLiteral("Job id %1 is already pending").arg(inJobID));
        return kHXStatusBadInput;
    }
    mPendingJobs.insert(inJobID, inPromise);
    return kHXStatusOK;
}

void KVPluginAPI::unregisterJob(const QString& inJobID)
{
    QMutexLocker lock(&mJobMutex);
    mPendingJobs.remove(inJobID);
}

void KVPluginAPI::completeJob(const QString& inJobID, const QJsonDocument& inMessage)
{
    QMutexLocker lock(&mJobMutex);
    QPromise<QJsonDocument>* promise = mPendingJobs.value(inJobID, nullptr);
    if (!promise)
        return;
    QFuture<QJsonDocument> future = promise->future();
    if (future.isFinished() || future.isCanceled())
        return;
    promise->addResult(inMessage);
    promise->finish();
    mJobFinished.notify_all();
}

void KVPluginAPI::closeJobs(bool inRelease)
{
    QMutexLocker lock(&mJobMutex);
    mJobsClosed = true;
    if (!inRelease)
        return;
    // Finished without a result: each sender wakes and returns a failure.
    for (QPromise<QJsonDocument>* promise : std::as_const(mPendingJobs)) {
        if (!promise->future().isFinished())
            promise->finish();
    }
    mJobFinished.notify_all();
}
