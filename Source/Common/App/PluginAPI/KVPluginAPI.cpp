// Connection of the link: the ports file, the three sockets, the connector thread and
// shut-down. A lost connection is in KVPluginAPILostLink.cpp, commands in
// KVPluginAPITransport.cpp and KVPluginAPICommands.cpp, incoming messages in
// KVPluginAPIMessages.cpp.

#include "KVPluginAPI.h"

#include "KVPluginAPIKeys.h"

#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXLineReader.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonParseError>

#include <chrono>

#include <unistd.h>

using namespace KVPluginAPIKeys;

namespace {

// A port member of the ports file: an integral number from 1 to 65535, else 0.
unsigned short portFromJson(const QJsonValue& inValue)
{
    if (!inValue.isDouble())
        return 0;
    const double d = inValue.toDouble();
    if (d < 1 || d > 65535 || d != qint64(d))
        return 0;
    return static_cast<unsigned short>(d);
}

} // namespace

KVPluginAPI::KVPluginAPI() : mMaxLineBytes(HXLineReader::kDefaultMaxLineBytes)
{
    qRegisterMetaType<KVTargetPhotoChangedMsg>();
    qRegisterMetaType<KVTargetPhotoSettingsChangedMsg>();
    qRegisterMetaType<KVActiveSource>();
}

KVPluginAPI::~KVPluginAPI()
{
    stopConnection();
}

HXQtPath KVPluginAPI::portsFilePath()
{
    return HXQtPathUtils::getUserAppDataPathForProductPath(gKVHostConfig.productKey())
        .child(QStringLiteral("KavoraPorts.json"));
}

int KVPluginAPI::startConnection(unsigned short inServerPort)
{
    if (mConnectorThread.joinable() || mStopped.load())
        return kHXStatusOK;
    mServerPort = inServerPort;
    launchConnector();
    return kHXStatusOK;
}

void KVPluginAPI::launchConnector()
{
    const unsigned short serverPort = mServerPort;
    mConnectorThread = std::thread([this, serverPort] {
        runConnector(serverPort);
        // Finishes the connection on the thread that owns the link; dropped if the link is gone.
        QMetaObject::invokeMethod(this, &KVPluginAPI::onConnectorThreadFinished, Qt::QueuedConnection);
    });
}

void KVPluginAPI::runConnector(unsigned short inServerPort)
{
    while (connectToPlugin(inServerPort) != kHXStatusOK) {
        if (!sleepUnlessStopped(kConnectRetryMs))
            return;
    }
}

bool KVPluginAPI::sleepUnlessStopped(int inMilliseconds)
{
    std::unique_lock<std::mutex> lock(mStopMutex);
    mStopCondition.wait_for(lock, std::chrono::milliseconds(inMilliseconds), [this] { return mStopRequested; });
    return !mStopRequested;
}

void KVPluginAPI::logPortsFileProblem(int inStatus, const QString& inText, const QByteArray& inSignature)
{
    // The connector retries every 250 ms: one entry per distinct bad file, not per attempt.
    const QByteArray signature = QByteArray::number(inStatus) + ':' + inSignature;
    if (signature == mLastPortsProblem)
        return;
    mLastPortsProblem = signature;
    HXLog(HXLogLevel::Error, QStringLiteral("Ports file %1: %2").arg(portsFilePath().path(), inText));
    HX_LOG_STATUS(inStatus);
    emit portsFileProblem(inText);
}

int KVPluginAPI::readPortsFile(unsigned short& outReceivePort, unsigned short& outSenderPort, unsigned short& outMessagePort)
{
    outReceivePort = outSenderPort = outMessagePort = 0;
    const HXQtPath path = portsFilePath();
    const QFileInfo info(path.path());
    if (!info.exists() && !info.isSymLink()) {
        mLastPortsProblem.clear();
        mEmptyPortsSignature.clear();
        return kHXStatusNotFound;
    }
    const QByteArray fileSignature = QByteArray::number(info.size()) + ':' +
                                     QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    // The ports decide where Kavora sends the user's photos: accept only a plain file that
    // this user owns and nobody else can change.
    if (info.isSymLink() || !info.isFile()) {
        logPortsFileProblem(kHXStatusBadInput, QStringLiteral("not a regular file"), fileSignature);
        return kHXStatusBadInput;
    }
    if (info.ownerId() != uint(::geteuid())) {
        logPortsFileProblem(kHXStatusBadInput, QStringLiteral("owned by another user"), fileSignature);
        return kHXStatusBadInput;
    }
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)) {
        logPortsFileProblem(kHXStatusBadInput, QStringLiteral("writable by other users"), fileSignature);
        return kHXStatusBadInput;
    }
    if (info.size() > kMaxPortsFileBytes) {
        logPortsFileProblem(kHXStatusTooLarge, QStringLiteral("%1 bytes, over the limit").arg(info.size()), fileSignature);
        return kHXStatusTooLarge;
    }

    QFile file(path.path());
    if (!file.open(QIODevice::ReadOnly)) {
        logPortsFileProblem(kHXStatusUnreadable, QStringLiteral("cannot be read (%1)").arg(file.errorString()), fileSignature);
        return kHXStatusUnreadable;
    }
    const QByteArray bytes = file.read(kMaxPortsFileBytes + 1);
    file.close();
    if (bytes.isEmpty()) {
        // The plug-in may be writing it right now; one that stays empty is said once.
        if (fileSignature != mEmptyPortsSignature) {
            mEmptyPortsSignature = fileSignature;
            mEmptyPortsAttempts = 0;
        }
        if (++mEmptyPortsAttempts > kEmptyPortsFileGraceAttempts)
            logPortsFileProblem(kHXStatusUnreadable, QStringLiteral("empty"), fileSignature);
        return kHXStatusUnreadable;
    }
    mEmptyPortsSignature.clear();
    const QByteArray contentSignature = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
    if (bytes.size() > kMaxPortsFileBytes) {
        logPortsFileProblem(kHXStatusTooLarge, QStringLiteral("over the size limit"), contentSignature);
        return kHXStatusTooLarge;
    }

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        logPortsFileProblem(kHXStatusBadInput, QStringLiteral("not a JSON object (%1)").arg(error.errorString()), contentSignature);
        return kHXStatusBadInput;
    }
    const QJsonObject object = doc.object();
    const unsigned short receive = portFromJson(object.value(kReceivePort));
    const unsigned short sender = portFromJson(object.value(kSenderPort));
    const unsigned short message = portFromJson(object.value(kMessagePort));
    if (receive == 0 || sender == 0 || message == 0) {
        logPortsFileProblem(kHXStatusBadInput, QStringLiteral("each of \"%1\", \"%2\" and \"%3\" must be a port from 1 to 65535")
                                                   .arg(kReceivePort, kSenderPort, kMessagePort),
                            contentSignature);
        return kHXStatusBadInput;
    }
    mLastPortsProblem.clear();
    mLastPortsBytes = bytes;
    outReceivePort = receive;
    outSenderPort = sender;
    outMessagePort = message;
    return kHXStatusOK;
}

int KVPluginAPI::openSocket(unsigned short inPort, HXSocketHandle& outSocket)
{
    outSocket.reset();
    HXSocketRef socket = nullptr;
    int status = HXSocketCreate(&socket);
    if (status != kHXStatusOK)
        return status;
    HXSocketHandle created = HXSocketHandle::adopt(socket);
    status = HXSocketSetAddress(socket, CFSTR("127.0.0.1"), inPort);
    if (status == kHXStatusOK)
        status = HXSocketOpen(socket);
    if (status == kHXStatusOK)
        outSocket = created;
    return status;
}

int KVPluginAPI::connectToPlugin(unsigned short inServerPort)
{
    if (mConnected.load())
        return kHXStatusOK;
    unsigned short receivePort = 0, senderPort = 0, messagePort = 0;
    int status = readPortsFile(receivePort, senderPort, messagePort);
    if (status != kHXStatusOK)
        return status;
    const QByteArray portsBytes = mLastPortsBytes;

    // A plug-in that is gone leaves a stale file behind: refused connections are expected
    // then and are not logged.
    HXSocketHandle reply, message, command;
    status = openSocket(senderPort, reply);
    if (status == kHXStatusOK)
        status = openSocket(messagePort, message);
    if (status == kHXStatusOK)
        status = openSocket(receivePort, command);
    if (status != kHXStatusOK)
        return status;

    // The announcement is the first line on the command socket: no other writer can reach the
    // socket before the members below are set.
    HXSocketSetWriteTimeout(command.get(), mReplyTimeoutMs.load());
    const QByteArray announcement = frameCommand(QJsonObject{{kCmd, kSetServerPort}, {kServerPort, int(inServerPort)}});
    size_t count = size_t(announcement.size());
    status = HXSocketWriteChunk(command.get(), announcement.constData(), &count);
    if (status == kHXStatusOK && count != size_t(announcement.size()))
        status = kHXStatusShortWrite;
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        HXSocketClose(command.get());
        HXSocketClose(message.get());
        HXSocketClose(reply.get());
        return status;
    }

    // Gives the plug-in time to take the announcement in before the first command.
    if (!sleepUnlessStopped(kConnectSettleMs)) {
        HXSocketClose(command.get());
        HXSocketClose(message.get());
        HXSocketClose(reply.get());
        return kHXStatusCancelled;
    }

    // No command has gone out on this connection yet: a line on its reply socket can only be
    // a late answer from an earlier one, carried over by the plug-in. It would be taken for the
    // first command's reply, so this connection is refused and the next attempt starts clean.
    auto replyReader = std::make_unique<HXLineReader>(reply.get(), mMaxLineBytes);
    if (replyReader->hasPendingBytes()) {
        HXLog(HXLogLevel::Warning, QStringLiteral("Lightroom wrote on the reply socket before any command; connecting again"));
        HXSocketClose(command.get());
        HXSocketClose(message.get());
        HXSocketClose(reply.get());
        return kHXStatusBadInput;
    }

    {
        QMutexLocker sync(&mSyncMutex);
        QMutexLocker sockets(&mSocketMutex);
        if (mStopped.load()) {
            HXSocketClose(command.get());
            HXSocketClose(message.get());
            HXSocketClose(reply.get());
            return kHXStatusCancelled;
        }
        mCommandSocket = command;
        mReplySocket = reply;
        mMessageSocket = message;
        mReplyReader = std::move(replyReader);
        mLossReason.clear();
        mDropping.store(false);
        mConnected.store(true);
    }
    {
        // Completions can arrive again.
        QMutexLocker jobs(&mJobMutex);
        mJobsClosed = false;
    }

    // Delete the file only if the plug-in has not written a new one meanwhile.
    QFile file(portsFilePath().path());
    if (file.open(QIODevice::ReadOnly) && file.read(kMaxPortsFileBytes) == portsBytes) {
        file.close();
        file.remove();
    }
    return kHXStatusOK;
}

void KVPluginAPI::onConnectorThreadFinished()
{
    // The thread stays joinable until stopConnection, so a later startConnection does nothing.
    if (mStopped.load() || !mConnected.load())
        return;
    startMessageThread();
    emit connectionComplete();
}

int KVPluginAPI::startMessageThread()
{
    if (mMessageThread.joinable())
        return kHXStatusOK;
    HXSocketHandle socket;
    {
        QMutexLocker lock(&mSocketMutex);
        socket = mMessageSocket;
    }
    if (!socket) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    mMessageThreadEnded.store(false);
    mMessageThread = std::thread([this, socket] {
        runMessageThread(socket);
        QMetaObject::invokeMethod(this, &KVPluginAPI::onReceiveThreadFinished, Qt::QueuedConnection);
    });
    return kHXStatusOK;
}

void KVPluginAPI::onReceiveThreadFinished()
{
}

void KVPluginAPI::stopConnection()
{
    if (mStopped.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(mStopMutex);
        mStopRequested = true;
        mStopCondition.notify_all();
    }
    // The connector must not finish an attempt after the sockets are gone.
    if (mConnectorThread.joinable())
        mConnectorThread.join();

    HXSocketHandle command, message, reply;
    {
        QMutexLocker lock(&mSocketMutex);
        command = std::move(mCommandSocket);
        message = std::move(mMessageSocket);
        reply = std::move(mReplySocket);
        mConnected.store(false);
    }
    // Command first, then messages; closing the reply socket wakes a command that waits for
    // its reply, and closing the message socket ends the message thread's read.
    for (const HXSocketHandle& socket : {command, message, reply}) {
        if (socket) {
            const int status = HXSocketClose(socket.get());
            if (status != kHXStatusOK)
                HX_LOG_STATUS(status);
        }
    }
    {
        QMutexLocker sync(&mSyncMutex);
        mReplyReader.reset();
    }
    if (mMessageThread.joinable())
        mMessageThread.join();
    closeJobs(true);
}
