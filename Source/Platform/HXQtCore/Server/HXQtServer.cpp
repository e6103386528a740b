/*
 * Runs a one-request-per-connection HTTP server on its own thread. startListening creates the
 * thread and the listening socket; each new connection goes through acceptConnection, which
 * gathers bytes until the blank line, then serveRequest, which parses the head, emits
 * serverRequest and sends what the receivers left in the response. The controlling thread talks to
 * the server thread through blocking queued calls, and the port and connection count are shared
 * under mMutex. initialize must come before startListening.
 */
#include "HXQtServer.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

QByteArray reasonPhrase(int inCode)
{
    switch (inCode) {
    case 200: return QByteArrayLiteral("OK");
    case 400: return QByteArrayLiteral("Bad Request");
    case 403: return QByteArrayLiteral("Forbidden");
    case 405: return QByteArrayLiteral("Method Not Allowed");
    case 413: return QByteArrayLiteral("Payload Too Large");
    default: return QByteArrayLiteral("Error");
    }
}

// Writes the whole response and closes the connection once it has gone out.
void respond(QTcpSocket* inSocket, int inCode, const QByteArray& inBody = QByteArray())
{
    // The length counts the body's bytes, not characters, so UTF-8 text is announced correctly.
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(inCode) + ' ' + reasonPhrase(inCode) + "\r\n";
    bytes += "Content-Type: text/plain; charset=utf-8\r\n";
    bytes += "Content-Length: " + QByteArray::number(inBody.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    bytes += inBody;
    // From here on the readyRead handler discards input instead of parsing it, so a connection
    // gets no second response.
    inSocket->setProperty("hxResponded", true);
    inSocket->write(bytes);
    // Closes only after the pending bytes are written, whereas abort would drop them.
    inSocket->disconnectFromHost();
}

// The request line and headers; false for anything that is not HTTP/1.x.
bool parseHead(const QByteArray& inHead, HXHttpMessage& outRequest)
{
    // Lines are split at the line feed alone; trimming removes the carriage return left at the
    // end.
    const QList<QByteArray> lines = inHead.split('\n');
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/1."))
        return false;
    const QByteArray target = parts.at(1);
    if (!target.startsWith('/'))
        return false;
    outRequest.method = QString::fromLatin1(parts.at(0));
    const qsizetype question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    // The path is cut at the question mark before decoding, so an encoded "%3F" stays part of the
    // path. "/kavora?cmd=x" gives the uri "kavora" and the query "cmd=x".
    outRequest.uri = QUrl::fromPercentEncoding(path.mid(1));
    if (question >= 0)
        outRequest.params.setQuery(QString::fromUtf8(target.mid(question + 1)));
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with an empty name, are skipped rather than failing the
        // request.
        if (colon <= 0)
            continue;
        // A repeated header name overwrites the earlier value, so the last one stays.
        outRequest.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return true;
}

} // namespace

HXQtServer::HXQtServer()
{
    // Lets the struct travel as a signal argument through queued connections, which must copy it
    // by type name.
    qRegisterMetaType<HXQtServerMsg>("HXQtServerMsg");
}

bool HXQtServer::isAllowedPeer(const QHostAddress& inAddress)
{
    if (inAddress.isLoopback())
        return true;
    bool isV4 = false;
    const quint32 v4 = inAddress.toIPv4Address(&isV4);   // also for IPv4-mapped IPv6
    return isV4 && (v4 >> 24) == 127;
}

void HXQtServer::acceptConnection(QTcpSocket* inSocket)
{
    {
        // Counted before the peer check, so refused connections are included. The lock ends before
        // any signal is emitted.
        QMutexLocker lock(&mMutex);
        ++mAccepted;
    }
    // The socket frees itself once disconnected; its timer is a child and its handlers use it as
    // context, so they go with it.
    QObject::connect(inSocket, &QTcpSocket::disconnected, inSocket, &QObject::deleteLater);
    if (!isAllowedPeer(inSocket->peerAddress())) {
        HXLog(HXLogLevel::Warning,
              QStringLiteral("HXQtServer: refused a connection from %1").arg(inSocket->peerAddress().toString()));
        respond(inSocket, 403);
        return;
    }
    // These messages are fresh placeholders; serveRequest builds its own pair later.
    emit serverConnectionAdded(HXQtServerMsg{std::make_shared<HXHttpMessage>(), std::make_shared<HXHttpMessage>()});

    // A peer that never completes its request does not keep the connection.
    auto* timer = new QTimer(inSocket);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, inSocket, [inSocket] {
        inSocket->abort();
        inSocket->deleteLater();
    });
    timer->start(kRequestTimeoutMs);

    // A head may arrive in several pieces, so the buffer is shared with the handler and lives as
    // long as that connection does.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(inSocket, &QTcpSocket::readyRead, inSocket, [this, inSocket, buffer, timer] {
        if (inSocket->property("hxResponded").toBool()) {
            inSocket->readAll();
            return;
        }
        // Reads at most one byte past the limit, which is enough to tell a full buffer from an
        // oversized one: 16384 bytes without a blank line still wait, 16385 are refused.
        buffer->append(inSocket->read(kMaxRequestBytes + 1 - buffer->size()));
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        // The four bytes of the blank line count towards the limit: a head ending at 16380 passes
        // with exactly 16384, one at 16381 gets 413. With no end found and room left, the handler
        // waits for more.
        if (end < 0 || end + 4 > kMaxRequestBytes) {
            if (buffer->size() > kMaxRequestBytes || end >= 0) {
                timer->stop();
                HXLog(HXLogLevel::Warning, QStringLiteral("HXQtServer: refused a request over %1 bytes").arg(kMaxRequestBytes));
                respond(inSocket, 413);
            }
            return;
        }
        timer->stop();
        // Only the head is passed on; bytes after the blank line are ignored.
        serveRequest(inSocket, buffer->left(end));
    });
}

void HXQtServer::serveRequest(QTcpSocket* inSocket, const QByteArray& inHead)
{
    HXQtServerMsg msg{std::make_shared<HXHttpMessage>(), std::make_shared<HXHttpMessage>()};
    if (!parseHead(inHead, *msg.request)) {
        respond(inSocket, 400);
        return;
    }
    if (msg.request->method != QLatin1String("GET")) {
        respond(inSocket, 405);
        return;
    }
    // The response is read as soon as the emit returns, so receivers need a direct connection; a
    // queued one would fill it too late.
    emit serverRequest(msg);
    respond(inSocket, 200, msg.response->content);
}

HXQtServer* HXQtServer::sharedInstance()
{
    static HXQtServer* sInstance = new HXQtServer;
    return sInstance;
}

int HXQtServer::initialize(CFStringRef inProductKey)
{
    const QString key = HXCFStringGetQString(inProductKey);
    if (key.isEmpty()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    mProductKey = key;
    return kHXStatusOK;
}

int HXQtServer::startListening()
{
    if (mProductKey.isEmpty()) {
        HX_LOG_STATUS(kHXStatusServiceOrder);
        return kHXStatusServiceOrder;
    }
    if (mServer)
        return kHXStatusOK;

    // The thread must run its event loop before the blocking call below, which would otherwise
    // wait forever. The server has no parent, as moveToThread requires.
    mThread = new QThread;
    mThread->setObjectName(QStringLiteral("HXQtServer"));
    mThread->start();
    mServer = new QTcpServer;
    mServer->moveToThread(mThread);

    bool listening = false;
    QTcpServer* server = mServer;
    QMetaObject::invokeMethod(
        server,
        [this, server, &listening] {
            // Runs on the server's thread, so the socket and its notifiers belong to it.
            QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
                while (QTcpSocket* socket = server->nextPendingConnection())
                    acceptConnection(socket);
            });
            // Port 0 lets the system pick a free port, which serverPort then reports.
            listening = server->listen(QHostAddress::LocalHost, 0);
            QMutexLocker lock(&mMutex);
            mPort = listening ? server->serverPort() : 0;
            mAccepted = 0;
        },
        Qt::BlockingQueuedConnection);

    // The blocking call has finished, so the local flag is already set; shutdown then removes the
    // idle server and thread, and a later start begins afresh.
    if (!listening) {
        shutdown();
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    return kHXStatusOK;
}

unsigned short HXQtServer::listeningPort() const
{
    QMutexLocker lock(&mMutex);
    return mPort;
}

int HXQtServer::acceptedConnectionCount() const
{
    QMutexLocker lock(&mMutex);
    return mAccepted;
}

int HXQtServer::shutdown()
{
    // The server is deleted on its own thread while that event loop still runs, taking its
    // remaining sockets along as children; only then may the thread quit. Calling this from the
    // server's thread would deadlock on the blocking call.
    if (mServer) {
        QTcpServer* server = mServer;
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        mServer = nullptr;
    }
    if (mThread) {
        mThread->quit();
        mThread->wait();
        delete mThread;
        mThread = nullptr;
    }
    QMutexLocker lock(&mMutex);
    mPort = 0;
    return kHXStatusOK;
}
