// The guard on Windows: a named shared-memory segment, which the system frees with the last
// handle of its holder, so a crashed instance leaves nothing behind. The segment and the
// forwarding pipe carry the user's name, and the pipe admits this user only.

#include "KVSingleInstanceGuard.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSharedMemory>

#include <atomic>
#include <thread>

namespace {

const int kIOTimeoutMs = 2000;
const int kAcceptPollMs = 200;          // how soon the listener notices that it should stop
// A message has to end below this size. An escaped byte takes three, so 22000 escaped characters
// make 66000 bytes, over the limit of 65536.
const qsizetype kMaxMessageBytes = 64 * 1024;

// The segment and the pipe both use this name, so claim and forward must build it the same way.
// "halvex.K.2.1" for user "ann" becomes "halvex.K.2.1.ann".
QString userScoped(const QString& inName)
{
    return inName + QLatin1Char('.') + qEnvironmentVariable("USERNAME");
}

bool readMessage(QLocalSocket& inSocket, bool inUntilClose, QByteArray& outBytes)
{
    outBytes.clear();
    while (outBytes.size() < kMaxMessageBytes) {
        if (!inUntilClose && outBytes.endsWith("\r\n\r\n"))
            return true;
        // Bytes already buffered are taken before waiting. When the wait fails, a closed
        // connection is the proper end of a read until close, while a silent peer that is still
        // connected is a failure.
        if (inSocket.bytesAvailable() == 0 && !inSocket.waitForReadyRead(kIOTimeoutMs))
            return inUntilClose && inSocket.state() != QLocalSocket::ConnectedState;
        outBytes.append(inSocket.readAll());
    }
    return false;
}

} // namespace

struct KVSingleInstanceGuard::Impl {
    std::unique_ptr<QSharedMemory> segment;
    RequestHandler handler;
    QString pipeName;
    std::atomic<bool> stop{false};
    std::thread listener;

    ~Impl()
    {
        // The flag has to be set before the join, or the listener would never leave its loop. The
        // segment is a member and goes only after this body, so the name is freed once the pipe
        // server is gone.
        stop = true;
        if (listener.joinable())
            listener.join();
    }

    void run()
    {
        // The server lives on the thread that uses it, as Qt objects must; with no event loop
        // here, the blocking wait calls do the work.
        QLocalServer server;
        // Takes effect only when set before listen().
        server.setSocketOptions(QLocalServer::UserAccessOption);
        // Without a pipe the guard is still held: later starts are still detected, but cannot
        // deliver their command lines.
        if (!server.listen(pipeName)) {
            HXLog(HXLogLevel::Error, QStringLiteral("KVSingleInstanceGuard: listen: %1").arg(server.errorString()));
            return;
        }
        while (!stop) {
            bool timedOut = false;
            // A timeout is the normal idle case and leads back to the stop test; another failure
            // ends the listener.
            if (!server.waitForNewConnection(kAcceptPollMs, &timedOut) && !timedOut)
                return;
            while (QLocalSocket* connection = server.nextPendingConnection()) {
                QByteArray request;
                if (readMessage(*connection, false, request)) {
                    connection->write(handler(request));
                    connection->waitForBytesWritten(kIOTimeoutMs);
                }
                // The sender reads until the connection closes, so this marks the end of the
                // response.
                connection->disconnectFromServer();
                delete connection;
            }
        }
    }
};

KVSingleInstanceGuard::KVSingleInstanceGuard() : mImpl(std::make_unique<Impl>())
{
}

KVSingleInstanceGuard::~KVSingleInstanceGuard() = default;

KVSingleInstanceGuard::Claim KVSingleInstanceGuard::claim(const QString& inName, RequestHandler inHandler,
                                                          std::unique_ptr<KVSingleInstanceGuard>& outGuard)
{
    outGuard.reset();
    std::unique_ptr<KVSingleInstanceGuard> guard(new KVSingleInstanceGuard());
    Impl& impl = *guard->mImpl;
    impl.segment = std::make_unique<QSharedMemory>(userScoped(inName));
    // Creating the segment is the test itself, as only one process can succeed for a name. Its
    // bytes are not used; the name's length merely gives a size above zero.
    if (!impl.segment->create(static_cast<qsizetype>(inName.size()), QSharedMemory::ReadWrite)) {
        if (impl.segment->error() == QSharedMemory::AlreadyExists)
            return Claim::HeldElsewhere;
        HXLog(HXLogLevel::Error, QStringLiteral("KVSingleInstanceGuard: %1").arg(impl.segment->errorString()));
        return Claim::Failed;
    }
    impl.handler = std::move(inHandler);
    impl.pipeName = userScoped(inName);
    // The thread reads handler and pipeName, so both are set first. Moving the guard afterwards
    // leaves the Impl at its heap address, which keeps the captured reference valid.
    impl.listener = std::thread([&impl] { impl.run(); });
    outGuard = std::move(guard);
    return Claim::Claimed;
}

int KVSingleInstanceGuard::forward(const QString& inName, const QByteArray& inRequest, QByteArray& outResponse)
{
    outResponse.clear();
    QLocalSocket socket;
    socket.connectToServer(userScoped(inName));
    if (!socket.waitForConnected(kIOTimeoutMs))
        return kHXStatusIOError;
    socket.write(inRequest);
    if (!socket.waitForBytesWritten(kIOTimeoutMs))
        return kHXStatusShortWrite;
    if (!readMessage(socket, true, outResponse))
        return kHXStatusTimeout;
    return kHXStatusOK;
}
