#include "FakeLightroom.h"

#include "FakeCatalogState.h"
#include "FakeHostCommands.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWaitCondition>

#include <cstdio>
#include <mutex>

namespace fakelr {

namespace {

constexpr int kSocketCount = 3;

int indexOf(Socket inSocket)
{
    return static_cast<int>(inSocket);
}

Socket socketAt(int inIndex)
{
    return static_cast<Socket>(inIndex);
}

const char* portsKeyOf(Socket inSocket)
{
    switch (inSocket) {
    case Socket::Command: return "receive_port";
    case Socket::Reply: return "sender_port";
    case Socket::Message: return "message_port";
    }
    return "";
}

QByteArray frame(const QJsonValue& inValue)
{
    QJsonDocument doc;
    if (inValue.isArray())
        doc = QJsonDocument(inValue.toArray());
    else
        doc = QJsonDocument(inValue.toObject()); // anything else answers as an empty object
    return doc.toJson(QJsonDocument::Compact) + '\n';
}

// A valid JSON object line of inBytes bytes before the newline (at least the bare object).
QByteArray oversizedLine(qint64 inBytes)
{
    const QByteArray head = QByteArrayLiteral("{\"padding\":\"");
    const QByteArray tail = QByteArrayLiteral("\"}");
    const qint64 fill = qMax<qint64>(0, inBytes - head.size() - tail.size());
    return head + QByteArray(fill, 'x') + tail + '\n';
}

// A loopback port that nothing listens on right now.
quint16 unusedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

const QString FakeLightroom::kStateFileName = QStringLiteral("FakeLightroomState.json");
const QString FakeLightroom::kTranscriptFileName = QStringLiteral("FakeLightroomTranscript.txt");
const QString FakeLightroom::kPortsFileName = QStringLiteral("KavoraPorts.json");

QString socketName(Socket inSocket)
{
    switch (inSocket) {
    case Socket::Command: return QStringLiteral("command");
    case Socket::Reply: return QStringLiteral("reply");
    case Socket::Message: return QStringLiteral("message");
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Fault builders

Fault Fault::delayed(int inMs)
{
    Fault f;
    f.kind = Kind::Delay;
    f.delayMs = inMs;
    return f;
}

Fault Fault::stalled()
{
    Fault f;
    f.kind = Kind::Stall;
    return f;
}

Fault Fault::split(int inPieces, int inGapMs)
{
    Fault f;
    f.kind = Kind::Split;
    f.pieces = qMax(2, inPieces);
    f.delayMs = inGapMs;
    return f;
}

Fault Fault::merged(const QByteArray& inSecondLine)
{
    Fault f;
    f.kind = Kind::Merge;
    f.bytes = inSecondLine;
    return f;
}

Fault Fault::oversized(qint64 inBytes)
{
    Fault f;
    f.kind = Kind::Oversized;
    f.size = inBytes;
    return f;
}

Fault Fault::invalid()
{
    Fault f;
    f.kind = Kind::Invalid;
    return f;
}

Fault Fault::raw(const QByteArray& inBytes)
{
    Fault f;
    f.kind = Kind::Raw;
    f.bytes = inBytes;
    return f;
}

Fault Fault::closing(Socket inSocket)
{
    Fault f;
    f.kind = Kind::CloseSocket;
    f.socket = inSocket;
    return f;
}

Fault Fault::once() const
{
    Fault f = *this;
    f.times = 1;
    return f;
}

// ---------------------------------------------------------------------------------------------
// State shared between the caller's threads and the host thread, all under one mutex.

struct FakeLightroom::Shared {
    using ReplyHandler = std::function<QJsonValue(const QJsonObject&)>;

    mutable QMutex mutex;
    mutable QWaitCondition changed; // woken on every new line, connection and announcement
    QElapsedTimer clock;
    QList<TranscriptEntry> transcript;
    QList<QByteArray> received[kSocketCount];
    QFile transcriptFile;
    FakeCatalogState state;
    QString statePath;
    QString catalogPath;
    QString portsFilePath;
    QHash<QString, ReplyHandler> replies;
    QHash<QString, Fault> faults;
    quint16 ports[kSocketCount] = {0, 0, 0};
    bool connected[kSocketCount] = {false, false, false};
    int dropped = 0;
    bool running = false;
    QString error;

    // Called with the mutex held.
    void record(Socket inSocket, bool inReceived, const QByteArray& inLine)
    {
        TranscriptEntry entry;
        entry.socket = inSocket;
        entry.received = inReceived;
        entry.line = inLine;
        entry.msecsSinceStart = clock.isValid() ? clock.elapsed() : 0;
        transcript.append(entry);
        if (inReceived)
            received[indexOf(inSocket)].append(inLine);
        if (transcriptFile.isOpen()) {
            transcriptFile.write(QByteArray::number(entry.msecsSinceStart) + ' ' + socketName(inSocket).toLatin1() +
                                 (inReceived ? " < " : " > ") + inLine + '\n');
            transcriptFile.flush();
        }
        changed.wakeAll();
    }

    // Every line of bytes the host writes, a last unterminated piece included.
    void recordSent(Socket inSocket, const QByteArray& inBytes)
    {
        qsizetype start = 0;
        while (start < inBytes.size()) {
            qsizetype end = inBytes.indexOf('\n', start);
            if (end < 0)
                end = inBytes.size();
            record(inSocket, false, inBytes.mid(start, end - start));
            start = end + 1;
        }
    }

    Fault takeFault(const QString& inCmd)
    {
        auto it = faults.find(inCmd);
        if (it == faults.end())
            it = faults.find(QString());
        if (it == faults.end())
            return Fault();
        const Fault fault = it.value();
        if (it->times > 0 && --it->times == 0)
            faults.erase(it);
        return fault;
    }

    void saveState()
    {
        QString saveError;
        if (!state.save(statePath, &saveError))
            qWarning("fake host: %s", qPrintable(saveError));
    }
};

// ---------------------------------------------------------------------------------------------
// The host's sockets; lives on the host thread and is only touched there.

class FakeLightroom::Host : public QObject
{
public:
    Host(std::shared_ptr<Shared> inShared, const Options& inOptions)
        : mShared(std::move(inShared))
        , mOptions(inOptions)
    {
    }

    bool listen(QString* outError)
    {
        for (int i = 0; i < kSocketCount; ++i) {
            Channel& channel = mChannels[i];
            channel.server = new QTcpServer(this);
            // One pending connection at a time is all Kavora makes per socket.
            QObject::connect(channel.server, &QTcpServer::newConnection, this, [this, i] { onNewConnection(i); });
            if (!channel.server->listen(QHostAddress::LocalHost, 0)) {
                *outError = QStringLiteral("cannot listen for the %1 socket: %2")
                                .arg(socketName(socketAt(i)), channel.server->errorString());
                shutdown();
                return false;
            }
            QMutexLocker lock(&mShared->mutex);
            mShared->ports[i] = channel.server->serverPort();
        }
        return true;
    }

    void shutdown()
    {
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
            channel.queue.clear();
            channel.inBuffer.clear();
            QMutexLocker lock(&mShared->mutex);
            mShared->connected[i] = false;
            mShared->changed.wakeAll();
        }
    }

    // Queues bytes for inSocket, written once it is connected and the writes before are out.
    void enqueue(Socket inSocket, const QByteArray& inBytes, int inDelayMs = 0)
    {
        Channel& channel = mChannels[indexOf(inSocket)];
        channel.queue.append(Outgoing{inBytes, inDelayMs});
        pump(indexOf(inSocket));
    }

    void closeConnection(Socket inSocket)
    {
        Channel& channel = mChannels[indexOf(inSocket)];
        if (!channel.socket)
            return;
        // Pending bytes still go out before the FIN: close() flushes, abort() would not.
        channel.socket->close();
    }

private:
    struct Outgoing {
        QByteArray bytes;
        int delayMs = 0;
    };

    struct Channel {
        QTcpServer* server = nullptr;
        QTcpSocket* socket = nullptr;
        QByteArray inBuffer;
        bool discarding = false; // inside a line that went over the cap
        QList<Outgoing> queue;
        bool waiting = false;    // a delay of the queue's head is running
    };

    void onNewConnection(int inIndex)
    {
        Channel& channel = mChannels[inIndex];
        while (QTcpSocket* socket = channel.server->nextPendingConnection()) {
            // A newer connection replaces the older one: Kavora reconnects after a restart.
            if (channel.socket) {
                channel.socket->disconnect(this);
                channel.socket->abort();
                channel.socket->deleteLater();
            }
            channel.socket = socket;
            channel.inBuffer.clear();
            channel.discarding = false;
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, inIndex, socket] { onReadyRead(inIndex, socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, inIndex, socket] { onDisconnected(inIndex, socket); });
            {
                QMutexLocker lock(&mShared->mutex);
                mShared->connected[inIndex] = true;
                mShared->changed.wakeAll();
            }
            pump(inIndex);
        }
    }

    void onDisconnected(int inIndex, QTcpSocket* inSocket)
    {
        Channel& channel = mChannels[inIndex];
        if (channel.socket != inSocket)
            return;
        onReadyRead(inIndex, inSocket); // whatever arrived with the FIN
        channel.socket = nullptr;
        inSocket->deleteLater();
        {
            QMutexLocker lock(&mShared->mutex);
            mShared->connected[inIndex] = false;
            mShared->changed.wakeAll();
        }
        if (socketAt(inIndex) == Socket::Message && mOptions.rewritePortsFileOnDisconnect && mRewrite)
            mRewrite();
    }

    void onReadyRead(int inIndex, QTcpSocket* inSocket)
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
        }
        buffer.remove(0, start);
        if (!channel.discarding && buffer.size() > mOptions.maxLineBytes) {
            countDropped();
            channel.discarding = true;
        }
        if (channel.discarding)
            buffer.clear();
    }

    void countDropped()
    {
        QMutexLocker lock(&mShared->mutex);
        ++mShared->dropped;
        mShared->changed.wakeAll();
    }

    void handleLine(Socket inSocket, const QByteArray& inLine)
    {
        {
            QMutexLocker lock(&mShared->mutex);
            mShared->record(inSocket, true, inLine);
        }
        if (inSocket == Socket::Command)
            handleCommand(inLine);
    }

    void handleCommand(const QByteArray& inLine)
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

        Shared::ReplyHandler scripted;
        Fault fault;
        QJsonValue builtIn;
        {
            QMutexLocker lock(&mShared->mutex);
            fault = mShared->takeFault(cmd);
            scripted = mShared->replies.value(cmd);
            // A scripted answer replaces the built-in one together with its effect on the state.
            if (!scripted && entry && entry->handler) {
                FakeCommandContext context{mShared->state, mShared->catalogPath};
                builtIn = entry->handler(request, context);
                if (context.stateChanged)
                    mShared->saveState();
                if (cmd == QLatin1String("set_server_port"))
                    mShared->changed.wakeAll();
            }
        }
        // Outside the lock: a handler may call the host's public methods.
        const QJsonValue answer = scripted ? scripted(request) : builtIn;

        if (fault.kind == Fault::Kind::CloseSocket) {
            closeConnection(fault.socket);
            return;
        }
        switch (way) {
        case Way::WriteOnly:
            return;
        case Way::Synchronous:
            deliver(Socket::Reply, frame(answer), fault);
            return;
        case Way::Unknown:
            deliver(Socket::Reply,
                    frame(QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown command")},
                                      {QStringLiteral("cmd"), cmd}}),
                    fault);
            return;
        case Way::Asynchronous: {
            QJsonObject completion = answer.toObject();
            completion.insert(QStringLiteral("message"), entry->completionMessage);
            completion.insert(QStringLiteral("job_id"), request.value(QStringLiteral("job_id")).toString());
            deliver(Socket::Message, frame(completion), fault);
            return;
        }
        }
    }

    // Writes one answer line on inSocket as the fault says.
    void deliver(Socket inSocket, const QByteArray& inLine, const Fault& inFault)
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
        {
            QMutexLocker lock(&mShared->mutex);
            mShared->recordSent(inSocket, bytes);
        }
        if (inFault.kind == Fault::Kind::Split) {
            const qsizetype pieceSize = qMax<qsizetype>(1, (bytes.size() + inFault.pieces - 1) / inFault.pieces);
            for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
                enqueue(inSocket, bytes.mid(at, pieceSize), at == 0 ? 0 : inFault.delayMs);
            return;
        }
        enqueue(inSocket, bytes, inFault.kind == Fault::Kind::Delay ? inFault.delayMs : 0);
    }

    void pump(int inIndex)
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
            channel.socket->write(head.bytes);
            // Each queued piece leaves as a write of its own.
            channel.socket->flush();
            channel.queue.removeFirst();
        }
    }

    std::shared_ptr<Shared> mShared;
    Options mOptions;
    Channel mChannels[kSocketCount];

public:
    std::function<void()> mRewrite; // writes the ports file again (set by the owner)
};

// ---------------------------------------------------------------------------------------------

namespace {
// Serialises start, stop and the hops onto the host thread from other threads.
std::recursive_mutex& lifecycleMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The host whose thread this is, so that calls made on it (from scripted handlers) run directly.
thread_local const FakeLightroom* tHostThreadOwner = nullptr;
} // namespace

FakeLightroom::FakeLightroom(const Options& inOptions)
    : mShared(std::make_shared<Shared>())
    , mOptions(inOptions)
{
    if (mOptions.appDataDir.isEmpty())
        mOptions.appDataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                              QStringLiteral("/Kavora");
    const QDir catalogDir(mOptions.catalogDir);
    mShared->statePath = catalogDir.filePath(kStateFileName);
    mShared->catalogPath = catalogDir.filePath(mOptions.catalogFileName);
    mShared->portsFilePath = QDir(mOptions.appDataDir).filePath(kPortsFileName);
}

FakeLightroom::~FakeLightroom()
{
    stop();
}

bool FakeLightroom::start()
{
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex());
    if (mThread)
        return true;
    {
        QMutexLocker lock(&mShared->mutex);
        mShared->error.clear();
        if (mOptions.catalogDir.isEmpty() || !QDir().mkpath(mOptions.catalogDir)) {
            mShared->error = QStringLiteral("no usable catalog folder: \"%1\"").arg(mOptions.catalogDir);
            return false;
        }
        QString loadError;
        if (!mShared->state.load(mShared->statePath, &loadError)) {
            mShared->error = loadError;
            return false;
        }
        if (!mOptions.transcriptFile.isEmpty()) {
            mShared->transcriptFile.setFileName(mOptions.transcriptFile);
            if (!mShared->transcriptFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
                mShared->error = QStringLiteral("cannot open the transcript file %1").arg(mOptions.transcriptFile);
                return false;
            }
        }
        mShared->clock.start();
    }

    mThread = new QThread;
    mThread->setObjectName(QStringLiteral("FakeLightroom"));
    mHost = std::make_unique<Host>(mShared, mOptions);
    mHost->mRewrite = [this] { writePortsFile(); };
    mHost->moveToThread(mThread);
    mThread->start();

    QString listenError;
    bool listening = false;
    QMetaObject::invokeMethod(
        mHost.get(),
        [&] {
            tHostThreadOwner = this;
            listening = mHost->listen(&listenError);
        },
        Qt::BlockingQueuedConnection);
    {
        QMutexLocker lock(&mShared->mutex);
        mShared->running = listening;
        mShared->error = listenError;
    }
    if (!listening || (mOptions.writePortsFile && !writePortsFile())) {
        const QString error = errorString();
        stop();
        QMutexLocker lock(&mShared->mutex);
        mShared->error = error;
        return false;
    }
    return true;
}

void FakeLightroom::stop()
{
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex());
    if (!mThread)
        return;
    QMetaObject::invokeMethod(mHost.get(), [this] { mHost->shutdown(); }, Qt::BlockingQueuedConnection);
    mThread->quit();
    mThread->wait();
    mHost.reset();
    delete mThread;
    mThread = nullptr;
    QMutexLocker lock(&mShared->mutex);
    mShared->running = false;
    for (quint16& port : mShared->ports)
        port = 0;
    mShared->transcriptFile.close();
    mShared->changed.wakeAll();
}

bool FakeLightroom::isRunning() const
{
    QMutexLocker lock(&mShared->mutex);
    return mShared->running;
}

QString FakeLightroom::errorString() const
{
    QMutexLocker lock(&mShared->mutex);
    return mShared->error;
}

quint16 FakeLightroom::port(Socket inSocket) const
{
    QMutexLocker lock(&mShared->mutex);
    return mShared->ports[indexOf(inSocket)];
}

QString FakeLightroom::portsFilePath() const
{
    return mShared->portsFilePath;
}

QString FakeLightroom::catalogPath() const
{
    return mShared->catalogPath;
}

QString FakeLightroom::stateFilePath() const
{
    return mShared->statePath;
}

bool FakeLightroom::writePortsFile(PortsFileFault inFault)
{
    QJsonObject ports;
    {
        QMutexLocker lock(&mShared->mutex);
        for (int i = 0; i < kSocketCount; ++i)
            ports.insert(QLatin1String(portsKeyOf(socketAt(i))), mShared->ports[i]);
    }
    QByteArray content;
    switch (inFault) {
    case PortsFileFault::WrongPort:
        ports.insert(QStringLiteral("receive_port"), unusedLoopbackPort());
        break;
    case PortsFileFault::ZeroPort:
        ports.insert(QStringLiteral("receive_port"), 0);
        break;
    case PortsFileFault::OutOfRange:
        ports.insert(QStringLiteral("receive_port"), 70000);
        break;
    case PortsFileFault::MissingMember:
        ports.remove(QStringLiteral("message_port"));
        break;
    case PortsFileFault::NotJson:
        content = QByteArrayLiteral("{\"receive_port\": 1, sender_port");
        break;
    case PortsFileFault::Empty:
        content = QByteArray("");
        break;
    default:
        break;
    }
    if (inFault != PortsFileFault::NotJson && inFault != PortsFileFault::Empty)
        content = QJsonDocument(ports).toJson(QJsonDocument::Compact);
    if (inFault == PortsFileFault::TooBig)
        content += QByteArray(1024 * 1024 + 1, ' ');

    const QString path = mShared->portsFilePath;
    const QString tempPath = path + QStringLiteral(".tmp");
    QString error;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("cannot create the folder of %1").arg(path);
    } else {
        QFile::remove(tempPath);
        QFile file(tempPath);
        // Created owner-only from the start: the file names ports that accept commands.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(content) != content.size() || !file.flush()) {
            error = QStringLiteral("cannot write %1: %2").arg(tempPath, file.errorString());
        }
        file.close();
        // Renamed into place, so a reader polling for the file never sees half of it.
        if (error.isEmpty() &&
            std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(path).constData()) != 0)
            error = QStringLiteral("cannot rename %1 to %2").arg(tempPath, path);
        if (error.isEmpty() && inFault == PortsFileFault::WorldWritable)
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
        if (!error.isEmpty())
            QFile::remove(tempPath);
    }
    if (!error.isEmpty()) {
        QMutexLocker lock(&mShared->mutex);
        mShared->error = error;
        return false;
    }
    return true;
}

bool FakeLightroom::portsFileExists() const
{
    return QFile::exists(mShared->portsFilePath);
}

bool FakeLightroom::isConnected(Socket inSocket) const
{
    QMutexLocker lock(&mShared->mutex);
    return mShared->connected[indexOf(inSocket)];
}

bool FakeLightroom::waitForConnected(Socket inSocket, int inTimeoutMs) const
{
    QDeadlineTimer deadline(inTimeoutMs);
    QMutexLocker lock(&mShared->mutex);
    while (!mShared->connected[indexOf(inSocket)]) {
        if (!mShared->changed.wait(&mShared->mutex, deadline))
            return mShared->connected[indexOf(inSocket)];
    }
    return true;
}

quint16 FakeLightroom::serverPort() const
{
    QMutexLocker lock(&mShared->mutex);
    return mShared->state.serverPort();
}

quint16 FakeLightroom::waitForServerPort(int inTimeoutMs) const
{
    QDeadlineTimer deadline(inTimeoutMs);
    QMutexLocker lock(&mShared->mutex);
    while (mShared->state.serverPort() == 0) {
        if (!mShared->changed.wait(&mShared->mutex, deadline))
            break;
    }
    return mShared->state.serverPort();
}

QList<QByteArray> FakeLightroom::receivedLines(Socket inSocket) const
{
    QMutexLocker lock(&mShared->mutex);
    return mShared->received[indexOf(inSocket)];
}

QList<TranscriptEntry> FakeLightroom::transcript() const
{
    QMutexLocker lock(&mShared->mutex);
    return mShared->transcript;
}

QList<QJsonObject> FakeLightroom::receivedCommands() const
{
    QList<QJsonObject> commands;
    for (const QByteArray& line : receivedLines(Socket::Command)) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            commands.append(doc.object());
    }
    return commands;
}

void FakeLightroom::clearTranscript()
{
    QMutexLocker lock(&mShared->mutex);
    mShared->transcript.clear();
    for (QList<QByteArray>& lines : mShared->received)
        lines.clear();
}

bool FakeLightroom::waitForLine(const std::function<bool(const QByteArray&)>& inPredicate, int inTimeoutMs,
                                QByteArray* outLine, Socket inSocket, int inFromIndex) const
{
    QDeadlineTimer deadline(inTimeoutMs);
    QMutexLocker lock(&mShared->mutex);
    int next = qMax(0, inFromIndex);
    bool timedOut = false;
    for (;;) {
        const QList<QByteArray>& lines = mShared->received[indexOf(inSocket)];
        for (; next < lines.size(); ++next) {
            if (inPredicate(lines.at(next))) {
                if (outLine)
                    *outLine = lines.at(next);
                return true;
            }
        }
        // A cleared transcript starts the count again.
        next = qMin(next, int(lines.size()));
        if (timedOut)
            return false;
        timedOut = !mShared->changed.wait(&mShared->mutex, deadline);
    }
}

bool FakeLightroom::waitForLine(const QByteArray& inSubstring, int inTimeoutMs, QByteArray* outLine, Socket inSocket,
                                int inFromIndex) const
{
    return waitForLine([&inSubstring](const QByteArray& inLine) { return inLine.contains(inSubstring); }, inTimeoutMs,
                       outLine, inSocket, inFromIndex);
}

bool FakeLightroom::waitForCommand(const QString& inCmd, int inTimeoutMs, QJsonObject* outRequest, int inFromIndex) const
{
    QByteArray line;
    const bool found = waitForLine(
        [&inCmd](const QByteArray& inLine) {
            const QJsonDocument doc = QJsonDocument::fromJson(inLine);
            return doc.isObject() && doc.object().value(QStringLiteral("cmd")).toString() == inCmd;
        },
        inTimeoutMs, &line, Socket::Command, inFromIndex);
    if (found && outRequest)
        *outRequest = QJsonDocument::fromJson(line).object();
    return found;
}

int FakeLightroom::droppedLineCount() const
{
    QMutexLocker lock(&mShared->mutex);
    return mShared->dropped;
}

Way FakeLightroom::wayOf(const QString& inCmd)
{
    const FakeHostCommands::Entry* entry = FakeHostCommands::instance().find(inCmd);
    return entry ? entry->way : Way::Unknown;
}

QString FakeLightroom::completionMessageOf(const QString& inCmd)
{
    const FakeHostCommands::Entry* entry = FakeHostCommands::instance().find(inCmd);
    return entry ? entry->completionMessage : QString();
}

void FakeLightroom::setReply(const QString& inCmd, const QJsonObject& inReply)
{
    setReplyHandler(inCmd, [inReply](const QJsonObject&) { return QJsonValue(inReply); });
}

void FakeLightroom::setReply(const QString& inCmd, const QJsonArray& inReply)
{
    setReplyHandler(inCmd, [inReply](const QJsonObject&) { return QJsonValue(inReply); });
}

void FakeLightroom::setReplyHandler(const QString& inCmd, const std::function<QJsonValue(const QJsonObject&)>& inHandler)
{
    QMutexLocker lock(&mShared->mutex);
    mShared->replies.insert(inCmd, inHandler);
}

void FakeLightroom::clearReply(const QString& inCmd)
{
    QMutexLocker lock(&mShared->mutex);
    mShared->replies.remove(inCmd);
}

void FakeLightroom::setFault(const QString& inCmd, const Fault& inFault)
{
    QMutexLocker lock(&mShared->mutex);
    if (inFault.kind == Fault::Kind::None || inFault.times == 0)
        mShared->faults.remove(inCmd);
    else
        mShared->faults.insert(inCmd, inFault);
}

void FakeLightroom::clearFault(const QString& inCmd)
{
    QMutexLocker lock(&mShared->mutex);
    mShared->faults.remove(inCmd);
}

void FakeLightroom::clearFaults()
{
    QMutexLocker lock(&mShared->mutex);
    mShared->faults.clear();
}

bool FakeLightroom::runOnHost(const std::function<void(Host&)>& inAction)
{
    if (tHostThreadOwner == this) {
        inAction(*mHost);
        return true;
    }
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex());
    if (!mThread || !mHost)
        return false;
    Host* host = mHost.get();
    QMetaObject::invokeMethod(host, [host, &inAction] { inAction(*host); }, Qt::BlockingQueuedConnection);
    return true;
}

bool FakeLightroom::sendRaw(Socket inSocket, const QByteArray& inBytes)
{
    return runOnHost([this, inSocket, &inBytes](Host& ioHost) {
        {
            QMutexLocker lock(&mShared->mutex);
            mShared->recordSent(inSocket, inBytes);
        }
        ioHost.enqueue(inSocket, inBytes);
    });
}

bool FakeLightroom::sendMessage(const QJsonObject& inMessage)
{
    return sendRaw(Socket::Message, frame(inMessage));
}

bool FakeLightroom::sendMessages(const QList<QJsonObject>& inMessages, bool inOneWrite)
{
    if (inOneWrite) {
        QByteArray bytes;
        for (const QJsonObject& message : inMessages)
            bytes += frame(message);
        return sendRaw(Socket::Message, bytes);
    }
    bool ok = true;
    for (const QJsonObject& message : inMessages)
        ok = sendMessage(message) && ok;
    return ok;
}

bool FakeLightroom::sendTargetPhotoChanged(const QJsonObject& inMembers)
{
    QJsonObject message = inMembers;
    message.insert(QStringLiteral("message"), QStringLiteral("target_photo_changed"));
    return sendMessage(message);
}

bool FakeLightroom::sendTargetSettingsChanged(const QJsonObject& inMembers)
{
    QJsonObject message = inMembers;
    message.insert(QStringLiteral("message"), QStringLiteral("target_settings_changed"));
    return sendMessage(message);
}

bool FakeLightroom::sendActiveSourceChanged(const QJsonObject& inSource)
{
    return sendMessage(QJsonObject{{QStringLiteral("message"), QStringLiteral("active_source_changed")},
                                   {QStringLiteral("active_source"), inSource}});
}

bool FakeLightroom::sendCompletion(const QString& inMessage, const QString& inJobID, const QJsonObject& inMembers)
{
    QJsonObject message = inMembers;
    message.insert(QStringLiteral("message"), inMessage);
    message.insert(QStringLiteral("job_id"), inJobID);
    return sendMessage(message);
}

void FakeLightroom::closeSocket(Socket inSocket)
{
    runOnHost([inSocket](Host& ioHost) { ioHost.closeConnection(inSocket); });
}

QJsonObject FakeLightroom::state() const
{
    QMutexLocker lock(&mShared->mutex);
    return mShared->state.toJson();
}

void FakeLightroom::setModuleName(const QString& inModule)
{
    QMutexLocker lock(&mShared->mutex);
    mShared->state.setModuleName(inModule);
    mShared->saveState();
}

void FakeLightroom::setSecondaryView(const QString& inView)
{
    QMutexLocker lock(&mShared->mutex);
    mShared->state.setSecondaryViewName(inView);
    mShared->saveState();
}

void FakeLightroom::setUndoable(bool inCanUndo, bool inCanRedo)
{
    QMutexLocker lock(&mShared->mutex);
    mShared->state.setUndoable(inCanUndo, inCanRedo);
    mShared->saveState();
}

// ---------------------------------------------------------------------------------------------
// Kavora's local server, reached as the plug-in reaches it: one HTTP request per connection.

namespace {

QByteArray decodeChunked(const QByteArray& inBody, bool* outComplete)
{
    QByteArray out;
    qsizetype at = 0;
    *outComplete = false;
    for (;;) {
        const qsizetype lineEnd = inBody.indexOf("\r\n", at);
        if (lineEnd < 0)
            return out;
        bool ok = false;
        const qint64 size = inBody.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok)
            return out;
        if (size == 0) {
            *outComplete = true;
            return out;
        }
        if (lineEnd + 2 + size + 2 > inBody.size())
            return out;
        out += inBody.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

} // namespace

ServerResponse FakeLightroom::sendServerRequest(const QString& inCmd, const QList<QPair<QString, QString>>& inParams,
                                                int inTimeoutMs, quint16 inPort) const
{
    ServerResponse response;
    const quint16 port = inPort ? inPort : serverPort();
    if (port == 0) {
        response.error = QStringLiteral("Kavora has announced no server port");
        return response;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("cmd"), inCmd);
    for (const auto& param : inParams)
        query.addQueryItem(param.first, param.second);
    const QByteArray target = "/kavora?" + query.toString(QUrl::FullyEncoded).toUtf8();

    QDeadlineTimer deadline(inTimeoutMs);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        response.error = socket.errorString();
        return response;
    }
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nConnection: close\r\n\r\n");
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
        response.error = socket.errorString();
        return response;
    }

    QByteArray data;
    qsizetype headerEnd = -1;
    qint64 contentLength = -1;
    bool chunked = false;
    for (;;) {
        if (headerEnd < 0) {
            headerEnd = data.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                const QList<QByteArray> lines = data.left(headerEnd).split('\n');
                const QList<QByteArray> status = lines.first().trimmed().split(' ');
                response.httpStatus = status.size() > 1 ? status.at(1).toInt() : 0;
                for (const QByteArray& line : lines.mid(1)) {
                    const qsizetype colon = line.indexOf(':');
                    const QByteArray name = line.left(colon).trimmed().toLower();
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    if (name == "content-length")
                        contentLength = value.toLongLong();
                    else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                        chunked = true;
                }
            }
        }
        if (headerEnd >= 0) {
            const QByteArray body = data.mid(headerEnd + 4);
            if (chunked) {
                bool complete = false;
                response.body = decodeChunked(body, &complete);
                if (complete) {
                    response.ok = true;
                    return response;
                }
            } else if (contentLength >= 0 && body.size() >= contentLength) {
                response.body = body.left(contentLength);
                response.ok = true;
                return response;
            } else {
                response.body = body;
            }
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            // Without a length the body ends with the connection.
            response.ok = headerEnd >= 0 && contentLength < 0 && !chunked;
            if (!response.ok)
                response.error = QStringLiteral("the connection closed before the response was complete");
            return response;
        }
        if (deadline.hasExpired()) {
            response.error = QStringLiteral("no complete response in time");
            return response;
        }
        if (socket.bytesAvailable() == 0)
            socket.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 100)));
        data += socket.readAll();
    }
}

} // namespace fakelr
