// Command transport of the link: framing, the three ways of sending, the pending-job table
// and the settle wait.

#include "KVPluginAPI.h"

#include "KVPluginAPIKeys.h"

#include "HXCore/HXLineReader.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QJsonParseError>
#include <QThread>

#include <chrono>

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

int KVPluginAPI::writeCommand(const QByteArray& inBytes)
{
    const HXSocketHandle socket = commandSocket();
    if (!socket) {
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
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    if (count != size_t(inBytes.size())) {
        HX_LOG_STATUS(kHXStatusShortWrite);
        return kHXStatusShortWrite;
    }
    return kHXStatusOK;
}

int KVPluginAPI::readReply(QJsonDocument& outReply, const QString& inCommand)
{
    QByteArray line;
    const int timeout = mReplyTimeoutMs.load();
    const int status = mReplyReader->readLine(line, timeout);
    if (status == kHXStatusTimeout)
        HXLog(HXLogLevel::Error, QStringLiteral("Lightroom did not answer \"%1\" within %2 ms").arg(inCommand).arg(timeout));
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        HXLog(HXLogLevel::Error, QStringLiteral("The reply to \"%1\" is not JSON: %2").arg(inCommand, error.errorString()));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    outReply = doc;
    return kHXStatusOK;
}

int KVPluginAPI::sendCommand(const QJsonObject& inRequest, QJsonDocument& outReply)
{
    const QString command = inRequest.value(kCmd).toString();
    QMutexLocker sync(&mSyncMutex);
    if (!mReplyReader) {
        HXLog(HXLogLevel::Error, QStringLiteral("Not connected to Lightroom; \"%1\" not sent").arg(command));
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    // Nothing is in flight while we hold the lock, so lines waiting on the reply socket are
    // late answers to commands that timed out; reading them as this command's reply would
    // shift every answer by one.
    const int stale = mReplyReader->discardPending();
    if (stale > 0)
        HXLog(HXLogLevel::Warning, QStringLiteral("Dropped %1 late reply line(s) before \"%2\"").arg(stale).arg(command));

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

int KVPluginAPI::sendAsyncCommand(QJsonObject inRequest, QJsonDocument& outCompletion, const QString& inJobID)
{
    // Completions are dispatched on the main thread: waiting there would never end.
    if (QCoreApplication::instance() && QCoreApplication::instance()->thread() == QThread::currentThread()) {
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
        {
            QMutexLocker lock(&mJobMutex);
            const QDeadlineTimer deadline(timeoutMs);
            while (!future.isFinished() && mJobFinished.wait(&mJobMutex, deadline)) {
            }
            finished = future.isFinished();
            // Out of the table under the same lock, so a late completion finds no job to finish.
            mPendingJobs.remove(jobID);
        }
        if (!finished) {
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
    mJobFinished.wakeAll();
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
    mJobFinished.wakeAll();
}
