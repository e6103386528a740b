#include "FakeHostSockets.h"

#include "FakeHostCommands.h"
#include "FakePhotoRecords.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace fakelr {

namespace {

// A flood is handed to the socket in chunks of about this size, and only while the socket holds
// less than kFloodBacklogBytes not yet sent: the host's memory stays bounded however many copies
// are asked for, and its thread returns to the event loop between chunks.
constexpr qint64 kFloodChunkBytes = 64 * 1024;
constexpr qint64 kFloodBacklogBytes = 256 * 1024;

// A valid JSON object line of inBytes bytes before the newline (at least the bare object).
QByteArray oversizedLine(qint64 inBytes)
{
    const QByteArray head = QByteArrayLiteral("{\"padding\":\"");
    const QByteArray tail = QByteArrayLiteral("\"}");
    const qint64 fill = qMax<qint64>(0, inBytes - head.size() - tail.size());
    return head + QByteArray(fill, 'x') + tail + '\n';
}

} // namespace

FakeHostSockets::FakeHostSockets(std::shared_ptr<FakeHostShared> inShared, const FakeLightroom::Options& inOptions)
    : mShared(std::move(inShared))
    , mOptions(inOptions)
{
    mWorkers.setMaxThreadCount(inOptions.exportThreads > 0 ? inOptions.exportThreads : QThread::idealThreadCount());
}

FakeHostSockets::~FakeHostSockets()
{
    shutdown();
}

bool FakeHostSockets::listen(QString* outError)
{
    for (int i = 0; i < kSocketCount; ++i) {
        Channel& channel = mChannels[i];
        channel.server = new QTcpServer(this);
        QObject::connect(channel.server, &QTcpServer::newConnection, this, [this, i] { onNewConnection(i); });
        if (!channel.server->listen(QHostAddress::LocalHost, 0)) {
            *outError = QStringLiteral("cannot listen for the %1 socket: %2")
                            .arg(socketName(socketAt(i)), channel.server->errorString());
            shutdown();
            return false;
        }
        std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->ports[i] = channel.server->serverPort();
    }
    return true;
}

void FakeHostSockets::shutdown()
{
    // Photos not started yet are skipped; the completions posted are dropped with this object.
    mStopping->store(true);
    mWorkers.waitForDone();
    for (int i = 0; i < kSocketCount; ++i) {
        Channel& channel = mChannels[i];
        if (channel.socket) {
            channel.socket->disconnect(this);
            channel.socket->abort();
            delete channel.socket;
            channel.socket = nullptr;
        }
        delete channel.server;
        channel.server = nullptr;
        int lost = 0;
        for (const Outgoing& out : channel.queue)
            lost += int(out.serials.size());
        for (const auto& flight : channel.inFlight)
            lost += int(flight.second.size());
        channel.queue.clear();
        channel.inFlight.clear();
        channel.inBuffer.clear();
        std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->forgetUnwritten(socketAt(i), lost);
        mShared->connected[i] = false;
        mShared->changed.notify_all();
    }
}

void FakeHostSockets::enqueue(Socket inSocket, const QByteArray& inBytes, int inDelayMs, const QList<qint64>& inSerials)
{
    Channel& channel = mChannels[indexOf(inSocket)];
    channel.queue.append(Outgoing{inBytes, inDelayMs, inSerials});
    pump(indexOf(inSocket));
}

void FakeHostSockets::sendLine(Socket inSocket, const QByteArray& inBytes)
{
    QList<qint64> serials;
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        serials = mShared->recordSent(inSocket, inBytes);
    }
    enqueue(inSocket, inBytes, 0, serials);
}

void FakeHostSockets::sendFlood(Socket inSocket, const QByteArray& inLine, qint64 inCount)
{
    qint64 serial = 0;
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        serial = mShared->record(inSocket, false, inLine.chopped(1), inCount);
    }
    Channel& channel = mChannels[indexOf(inSocket)];
    channel.queue.append(Outgoing{inLine, 0, {serial}, inCount});
    pump(indexOf(inSocket));
}

void FakeHostSockets::closeConnection(Socket inSocket)
{
    Channel& channel = mChannels[indexOf(inSocket)];
    if (!channel.socket)
        return;
    // Pending bytes still go out before the FIN: close() flushes, abort() would not.
    channel.socket->close();
}

void FakeHostSockets::onNewConnection(int inIndex)
{
    Channel& channel = mChannels[inIndex];
    while (QTcpSocket* socket = channel.server->nextPendingConnection()) {
        // A newer connection replaces the older one: Kavora reconnects after a restart.
        if (channel.socket) {
            channel.socket->disconnect(this);
            channel.socket->abort();
            channel.socket->deleteLater();
            dropSocket(inIndex);
        }
        channel.socket = socket;
        channel.inBuffer.clear();
        channel.discarding = false;
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, inIndex, socket] { onReadyRead(inIndex, socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this,
                         [this, inIndex, socket] { onDisconnected(inIndex, socket); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, this,
                         [this, inIndex, socket](qint64 inBytes) { onBytesWritten(inIndex, socket, inBytes); });
        {
            std::lock_guard<std::mutex> lock(mShared->mutex);
            mShared->connected[inIndex] = true;
            mShared->changed.notify_all();
        }
        pump(inIndex);
    }
}

// Lines handed to a socket that is going away are never stamped as written.
void FakeHostSockets::dropSocket(int inIndex)
{
    Channel& channel = mChannels[inIndex];
    int lost = 0;
    for (const auto& flight : channel.inFlight)
        lost += int(flight.second.size());
    channel.inFlight.clear();
    channel.handed = 0;
    channel.written = 0;
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->forgetUnwritten(socketAt(inIndex), lost);
}

void FakeHostSockets::onDisconnected(int inIndex, QTcpSocket* inSocket)
{
    Channel& channel = mChannels[inIndex];
    if (channel.socket != inSocket)
        return;
    onReadyRead(inIndex, inSocket); // whatever arrived with the FIN
    channel.socket = nullptr;
    inSocket->deleteLater();
    dropSocket(inIndex);
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->connected[inIndex] = false;
        mShared->changed.notify_all();
    }
    if (socketAt(inIndex) == Socket::Message && mOptions.rewritePortsFileOnDisconnect && mRewritePortsFile)
        mRewritePortsFile();
}

void FakeHostSockets::onBytesWritten(int inIndex, QTcpSocket* inSocket, qint64 inBytes)
{
    Channel& channel = mChannels[inIndex];
    if (channel.socket != inSocket)
        return;
    channel.written += inBytes;
    QList<qint64> done;
    while (!channel.inFlight.isEmpty() && channel.inFlight.first().first <= channel.written)
        done += channel.inFlight.takeFirst().second;
    if (!channel.queue.isEmpty() && channel.queue.first().repeat > 1)
        postPump(inIndex);
    if (done.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->stampWritten(socketAt(inIndex), done);
}

// Writes made while the socket emits bytesWritten are not reported by a nested signal, which
// would leave their lines unstamped; the flood goes on from the event loop instead.
void FakeHostSockets::postPump(int inIndex)
{
    Channel& channel = mChannels[inIndex];
    if (channel.pumpPosted)
        return;
    channel.pumpPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this, inIndex] {
            mChannels[inIndex].pumpPosted = false;
            pump(inIndex);
        },
        Qt::QueuedConnection);
}

void FakeHostSockets::onReadyRead(int inIndex, QTcpSocket* inSocket)
{
    Channel& channel = mChannels[inIndex];
    if (channel.socket != inSocket)
        return;
    QByteArray& buffer = channel.inBuffer;
    if (inSocket->isOpen()) // a socket the host closed itself has nothing left to read
        buffer.append(inSocket->readAll());
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = buffer.indexOf('\n', start);
        if (end < 0)
            break;
        if (channel.discarding)
            channel.discarding = false;
        else if (end - start > mOptions.maxLineBytes)
            countDropped();
        else
            handleLine(socketAt(inIndex), buffer.mid(start, end - start));
        start = end + 1;
        // A handler may have replaced or closed the connection.
        if (channel.socket != inSocket)
            return;
    }
    buffer.remove(0, start);
    if (!channel.discarding && buffer.size() > mOptions.maxLineBytes) {
        countDropped();
        channel.discarding = true;
    }
    if (channel.discarding)
        buffer.clear();
}

void FakeHostSockets::countDropped()
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    ++mShared->dropped;
    mShared->changed.notify_all();
}

void FakeHostSockets::handleLine(Socket inSocket, const QByteArray& inLine)
{
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->record(inSocket, true, inLine);
    }
    if (inSocket == Socket::Command)
        handleCommand(inLine);
}

void FakeHostSockets::handleCommand(const QByteArray& inLine)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(inLine, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        // Nothing to answer: the host cannot tell which way an unreadable command goes.
        qWarning("fake host: a command line is not a JSON object: %s", qPrintable(parseError.errorString()));
        return;
    }
    const QJsonObject request = doc.object();
    const QString cmd = request.value(QStringLiteral("cmd")).toString();
    const FakeHostCommands::Entry* entry = FakeHostCommands::instance().find(cmd);
    const Way way = entry ? entry->way : Way::Unknown;

    FakeHostShared::ReplyHandler scripted;
    Fault fault;
    QJsonValue builtIn;
    QJsonObject targetMessage;
    FakeCommandWork work;
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        fault = mShared->takeFault(cmd);
        scripted = mShared->replies.value(cmd);
        // A scripted answer replaces the built-in one together with its effect on the state.
        if (!scripted && entry && entry->handler) {
            FakeCommandContext context{mShared->state, mShared->catalog, mShared->catalogPath, mShared->omittedPresets,
                                       false, false, {}};
            builtIn = entry->handler(request, context);
            if (context.stateChanged)
                mShared->saveState();
            if (context.targetChanged && mShared->announceTargetChanges)
                targetMessage = FakePhotoRecords::targetPhotoChangedMessage(mShared->catalog, mShared->state);
            if (way == Way::Asynchronous)
                work = std::move(context.work);
            mShared->changed.notify_all(); // the state may be what a waiter looks for
        }
    }
    // Outside the lock: a handler may call the host's public methods.
    const QJsonValue answer = scripted ? scripted(request) : builtIn;

    if (fault.kind == Fault::Kind::CloseSocket) {
        closeConnection(fault.socket);
        if (work)
            runWork(std::move(work), nullptr); // the files are written all the same
        return;
    }
    switch (way) {
    case Way::WriteOnly:
        break;
    case Way::Synchronous:
        deliver(Socket::Reply, frameLine(answer), fault);
        break;
    case Way::Unknown:
        deliver(Socket::Reply,
                frameLine(QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown command")},
                                      {QStringLiteral("cmd"), cmd}}),
                fault);
        break;
    case Way::Asynchronous: {
        const QString message = entry->completionMessage;
        const QString jobId = request.value(QStringLiteral("job_id")).toString();
        auto complete = [this, message, jobId, fault](const QJsonObject& inMembers) {
            QJsonObject completion = inMembers;
            completion.insert(QStringLiteral("message"), message);
            completion.insert(QStringLiteral("job_id"), jobId);
            deliver(Socket::Message, frameLine(completion), fault);
        };
        if (work)
            runWork(std::move(work), complete);
        else
            complete(answer.toObject());
        break;
    }
    }
    // The plug-in reports a new target photo after the command that changed it.
    if (!targetMessage.isEmpty())
        sendLine(Socket::Message, frameLine(targetMessage));
}

void FakeHostSockets::runWork(FakeCommandWork inWork, std::function<void(const QJsonObject&)> inDone)
{
    struct Running {
        FakeCommandWork work;
        std::function<void(const QJsonObject&)> done;
        std::atomic<int> left{0};
    };
    auto running = std::make_shared<Running>();
    running->work = std::move(inWork);
    running->done = std::move(inDone);
    const int items = qMax(0, running->work.items);
    running->left = qMax(1, items);
    const std::shared_ptr<std::atomic<bool>> stopping = mStopping;
    // The last item to end finishes the work and hands the completion to the host thread,
    // which writes it after whatever it wrote before (the transcript stays in order).
    auto end = [this, running, stopping] {
        if (running->left.fetch_sub(1, std::memory_order_acq_rel) != 1 || stopping->load())
            return;
        const QJsonObject members = running->work.finish();
        if (running->done)
            QMetaObject::invokeMethod(this, [running, members] { running->done(members); }, Qt::QueuedConnection);
    };
    if (items == 0) {
        mWorkers.start(end);
        return;
    }
    for (int i = 0; i < items; ++i) {
        mWorkers.start([running, stopping, end, i] {
            if (!stopping->load())
                running->work.item(i);
            end();
        });
    }
}

// Writes one answer line on inSocket as the fault says.
void FakeHostSockets::deliver(Socket inSocket, const QByteArray& inLine, const Fault& inFault)
{
    QByteArray bytes = inLine;
    switch (inFault.kind) {
    case Fault::Kind::Stall:
        return;
    case Fault::Kind::Merge:
        bytes += inFault.bytes;
        break;
    case Fault::Kind::Oversized:
        bytes = oversizedLine(inFault.size);
        break;
    case Fault::Kind::Invalid:
        bytes = QByteArrayLiteral("this is not JSON {\n");
        break;
    case Fault::Kind::Raw:
        bytes = inFault.bytes;
        break;
    default:
        break;
    }
    QList<qint64> serials;
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        serials = mShared->recordSent(inSocket, bytes);
    }
    if (inFault.kind == Fault::Kind::Split) {
        const qsizetype pieceSize = qMax<qsizetype>(1, (bytes.size() + inFault.pieces - 1) / inFault.pieces);
        for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
            const bool last = at + pieceSize >= bytes.size();
            enqueue(inSocket, bytes.mid(at, pieceSize), at == 0 ? 0 : inFault.delayMs, last ? serials : QList<qint64>());
        }
        return;
    }
    enqueue(inSocket, bytes, inFault.kind == Fault::Kind::Delay ? inFault.delayMs : 0, serials);
}

void FakeHostSockets::pump(int inIndex)
{
    Channel& channel = mChannels[inIndex];
    while (!channel.waiting && channel.socket && channel.socket->state() == QAbstractSocket::ConnectedState &&
           !channel.queue.isEmpty()) {
        Outgoing& head = channel.queue.first();
        if (head.delayMs > 0) {
            const int delay = head.delayMs;
            head.delayMs = 0;
            channel.waiting = true;
            QTimer::singleShot(delay, this, [this, inIndex] {
                mChannels[inIndex].waiting = false;
                pump(inIndex);
            });
            return;
        }
        if (head.repeat > 1) {
            if (!pumpFlood(inIndex))
                return;
            continue;
        }
        const Outgoing out = channel.queue.takeFirst();
        channel.handed += out.bytes.size();
        if (!out.serials.isEmpty())
            channel.inFlight.append(qMakePair(channel.handed, out.serials));
        channel.socket->write(out.bytes);
        // Each queued piece leaves as a write of its own; bytesWritten stamps its lines.
        channel.socket->flush();
    }
}

// Hands the socket one chunk of the flood at the queue's head, all copies but the last (which
// leaves as an ordinary piece, carrying the flood's transcript entry). False while the socket
// still holds enough: onBytesWritten goes on once it drains.
bool FakeHostSockets::pumpFlood(int inIndex)
{
    Channel& channel = mChannels[inIndex];
    if (channel.socket->bytesToWrite() >= kFloodBacklogBytes)
        return false;
    Outgoing& head = channel.queue.first();
    const qint64 lineBytes = qMax<qint64>(1, head.bytes.size());
    const qint64 copies = qBound<qint64>(1, kFloodChunkBytes / lineBytes, head.repeat - 1);
    QByteArray chunk;
    chunk.reserve(qsizetype(copies * head.bytes.size()));
    for (qint64 i = 0; i < copies; ++i)
        chunk += head.bytes;
    head.repeat -= copies;
    channel.handed += chunk.size();
    channel.socket->write(chunk);
    return true;
}

} // namespace fakelr
