/*
 * Runs a scriptable host on a thread of its own and gives callers on other threads a blocking
 * interface to it. start() scans the catalog folder, loads the state, opens the sockets on the
 * host thread and then writes the ports file; stop() undoes this in reverse. Queries, waits and
 * scripted answers go through the shared data under its mutex, while anything that touches a
 * socket is passed to the host thread by runOnHost(). Two locks are in play: mLifecycle covers
 * starting, stopping and calls into the thread, and is taken before the shared mutex when both are
 * needed.
 */
#include "FakeLightroom.h"

#include "FakeCatalog.h"
#include "FakeHostCommands.h"
#include "FakeHostShared.h"
#include "FakeHostSockets.h"
#include "FakeLocalServerClient.h"
#include "FakePhotoRecords.h"
#include "FakePresets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <chrono>
#include <cstdio>

namespace fakelr {

namespace {

// The keys are named from the host's side: commands are received on one port, replies are sent on
// another.
const char* portsKeyOf(Socket inSocket)
{
    switch (inSocket) {
    case Socket::Command: return "receive_port";
    case Socket::Reply: return "sender_port";
    case Socket::Message: return "message_port";
    }
    return "";
}

// A loopback port that nothing listens on right now.
quint16 unusedLoopbackPort()
{
    // Listening on port 0 lets the system pick a free port. The probe closes it again, so it stays
    // free only until some other program takes it.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The start in a named folder; called with the shared lock held, sets the error on failure.
bool startInFolder(FakeHostShared& ioShared, const QString& inName)
{
    const QString folder = ioShared.catalog.folderNamed(inName);
    QStringList uuids;
    // A folder that exists but holds no photos is accepted; the target photo then stays as it was.
    if (folder.isEmpty() || !ioShared.catalog.photosInFolder(folder, true, &uuids)) {
        ioShared.error = QStringLiteral("no folder \"%1\" in the catalog %2").arg(inName, ioShared.catalog.folder());
        return false;
    }
    ioShared.state.setActiveSource(FakeCatalogState::folderSource(folder));
    // A target already inside the folder is kept along with its selection. Otherwise the first
    // photo becomes both the target and the whole selection, so the two agree.
    if (!uuids.isEmpty() && !uuids.contains(ioShared.state.targetPhotoId())) {
        ioShared.state.setTargetPhotoId(uuids.first());
        ioShared.state.setSelectedPhotoIds({uuids.first()});
    }
    return true;
}

// The host whose thread this is, so that calls made on it (from scripted handlers) run directly.
thread_local const FakeLightroom* tHostThreadOwner = nullptr;

} // namespace

const QString FakeLightroom::kStateFileName = QStringLiteral("FakeLightroomState.json");
const QString FakeLightroom::kTranscriptFileName = QStringLiteral("FakeLightroomTranscript.txt");
const QString FakeLightroom::kPortsFileName = QStringLiteral("KavoraPorts.json");

// Works out paths and copies options; no folder is read and no thread started yet. The path
// getters read these values without the lock, so they must not change once other threads use the
// object.
FakeLightroom::FakeLightroom(const Options& inOptions)
    : mShared(std::make_shared<FakeHostShared>())
    , mOptions(inOptions)
{
    if (mOptions.appDataDir.isEmpty())
        mOptions.appDataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                              QStringLiteral("/Kavora");
    const QDir catalogDir(mOptions.catalogDir);
    mShared->statePath = catalogDir.filePath(kStateFileName);
    mShared->stateWriter.setPath(mShared->statePath);
    mShared->stateWriter.setInterval(mOptions.stateWriteIntervalMs);
    mShared->catalogPath = catalogDir.filePath(mOptions.catalogFileName);
    mShared->portsFilePath = QDir(mOptions.appDataDir).filePath(kPortsFileName);
    mShared->omittedPresets = mOptions.omittedPresets;
    mShared->announceTargetChanges = mOptions.announceTargetChanges;
}

FakeLightroom::~FakeLightroom()
{
    stop();
}

// Returns true at once when already running. On failure it returns false and leaves the reason in
// errorString(). The steps depend on each other: the state needs the scanned catalog, the sockets
// need both, and the ports file needs the ports the sockets were given.
bool FakeLightroom::start()
{
    std::lock_guard<std::mutex> lifecycle(mLifecycle);
    if (mThread)
        return true;
    // Takes the shared mutex itself, so it must not be called where that mutex is already held;
    // the locked block below sets the error directly instead.
    auto fail = [this](const QString& inError) {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->error = inError;
        return false;
    };
    if (mOptions.catalogDir.isEmpty() || !QDir().mkpath(mOptions.catalogDir))
        return fail(QStringLiteral("no usable catalog folder: \"%1\"").arg(mOptions.catalogDir));
    // The folder is read before anything is locked: reading every photo's facts takes a while.
    FakeCatalog catalog;
    QString scanError;
    if (!catalog.scan(mOptions.catalogDir, &scanError))
        return fail(scanError);
    // The real host's catalog is a file beside the photos, and Kavora checks that the path it
    // is given names one: an empty placeholder stands in for it (an existing file is kept).
    {
        QFile catalogFile(mShared->catalogPath);
        // The existence check comes first because opening with WriteOnly would empty a catalog
        // file that is already there.
        if (!catalogFile.exists() && !catalogFile.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot create the catalog file %1").arg(mShared->catalogPath));
    }
    // A change made before the start (the module, say) is on disk before the file is read.
    mShared->stateWriter.flush();
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->error.clear();
        QString loadError;
        if (!mShared->state.load(mShared->statePath, &loadError)) {
            mShared->error = loadError;
            return false;
        }
        // The scan filled a local catalog, so a failed scan or an unreadable state file leaves the
        // previous one in place.
        mShared->catalog = catalog;
        mShared->state.adoptCatalog(mShared->catalog);
        if (!mOptions.startSourceFolder.isEmpty() && !startInFolder(*mShared, mOptions.startSourceFolder))
            return false;
        mShared->saveState();
        mShared->stateWriter.flush();
        mShared->stateWriter.start();
        if (!mOptions.transcriptFile.isEmpty()) {
            mShared->transcriptFile.setFileName(mOptions.transcriptFile);
            // Append keeps the lines of earlier runs in the file.
            if (!mShared->transcriptFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
                mShared->error = QStringLiteral("cannot open the transcript file %1").arg(mOptions.transcriptFile);
                return false;
            }
        }
        // Transcript times count from here. After a stop and a new start they begin at zero again,
        // while serials and earlier entries carry on.
        mShared->clock.start();
    }

    mThread = new QThread;
    mThread->setObjectName(QStringLiteral("FakeLightroom"));
    // Created on this thread and then moved. The servers themselves are made inside listen(),
    // which therefore has to run on the host thread: a Qt socket object belongs to the thread that
    // creates it.
    mSockets = std::make_unique<FakeHostSockets>(mShared, mOptions);
    // Called on the host thread when the message connection drops. writePortsFile() takes the
    // shared mutex but not mLifecycle, so it cannot block against a stop() that is waiting for
    // that thread.
    mSockets->mRewritePortsFile = [this] { writePortsFile(); };
    mSockets->moveToThread(mThread);
    mThread->start();

    QString listenError;
    bool listening = false;
    // The blocking call returns after the lambda has run, which makes the captures by reference
    // valid and listening ready to read below.
    QMetaObject::invokeMethod(
        mSockets.get(),
        [&] {
            // Marks the thread before any connection is handled, so a scripted handler that calls
            // back into this object is recognised by runOnHost().
            tHostThreadOwner = this;
            listening = mSockets->listen(&listenError);
        },
        Qt::BlockingQueuedConnection);
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->running = listening;
        // Empty after a successful listen().
        mShared->error = listenError;
    }
    // Written last, so a reader that finds the file can connect to the ports in it straight away.
    if (!listening || (mOptions.writePortsFile && !writePortsFile())) {
        // Read before the teardown and set again after it, so the caller sees why the start
        // failed. stopLocked() is used because stop() would lock mLifecycle a second time.
        const QString error = errorString();
        stopLocked();
        return fail(error);
    }
    return true;
}

// Does nothing when the host is not running, so the destructor may follow an explicit stop(). Not
// to be called from a scripted handler: the host thread would wait for itself.
void FakeLightroom::stop()
{
    std::lock_guard<std::mutex> lifecycle(mLifecycle);
    stopLocked();
}

// Expects mLifecycle held and the shared mutex free, since shutdown() locks the latter on the host
// thread. The received lines, the transcript and the state stay readable afterwards.
void FakeLightroom::stopLocked()
{
    if (!mThread)
        return;
    // Sockets have to be closed on the thread they live on. The call also waits for export work
    // that is still running on the workers.
    QMetaObject::invokeMethod(mSockets.get(), [this] { mSockets->shutdown(); }, Qt::BlockingQueuedConnection);
    // The event loop has to end before the sockets object is destroyed from this thread, or a
    // queued call could still reach it. The thread object goes last.
    mThread->quit();
    mThread->wait();
    mSockets.reset();
    delete mThread;
    mThread = nullptr;
    // Everything Kavora was answered about is on disk once the host has stopped.
    mShared->stateWriter.stop();
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->running = false;
    // port() gives 0 for a stopped host, and so would a ports file written now.
    for (quint16& port : mShared->ports)
        port = 0;
    mShared->transcriptFile.close();
    mShared->changed.notify_all();
}

bool FakeLightroom::isRunning() const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->running;
}

// Holds the latest failure of start() or writePortsFile(). A successful start clears it; a
// successful write of the ports file does not.
QString FakeLightroom::errorString() const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->error;
}

quint16 FakeLightroom::port(Socket inSocket) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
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

QString FakeLightroom::catalogFolder() const
{
    return QDir(mOptions.catalogDir).absolutePath();
}

QString FakeLightroom::stateFilePath() const
{
    return mShared->statePath;
}

// Takes the ports under the lock, does the file work without it, and locks again to note the
// outcome. Most faults alter the JSON members, some replace or pad the text, and WorldWritable
// leaves the content valid and changes the permissions afterwards.
bool FakeLightroom::writePortsFile(PortsFileFault inFault)
{
    QJsonObject ports;
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        for (int i = 0; i < kSocketCount; ++i)
            ports.insert(QLatin1String(portsKeyOf(socketAt(i))), mShared->ports[i]);
    }
    QByteArray content;
    switch (inFault) {
    case PortsFileFault::WrongPort:
        // The number is well formed, but a connection to it finds no listener.
        ports.insert(QStringLiteral("receive_port"), unusedLoopbackPort());
        break;
    case PortsFileFault::ZeroPort:
        ports.insert(QStringLiteral("receive_port"), 0);
        break;
    case PortsFileFault::OutOfRange:
        // Ports are 16 bits wide and end at 65535, so 70000 parses as a number but cannot be a
        // port.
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
    // Spaces after a JSON document are legal, so the text still parses and only its size is out of
    // bounds: the JSON plus 1,048,577 bytes.
    if (inFault == PortsFileFault::TooBig)
        content += QByteArray(1024 * 1024 + 1, ' ');

    const QString path = mShared->portsFilePath;
    const QString tempPath = path + QStringLiteral(".tmp");
    QString error;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("cannot create the folder of %1").arg(path);
    } else {
        // NewOnly below refuses a file that exists, so a leftover from an interrupted write has to
        // go first.
        QFile::remove(tempPath);
        QFile file(tempPath);
        // Created owner-only from the start: the file names ports that accept commands.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(content) != content.size() || !file.flush()) {
            error = QStringLiteral("cannot write %1: %2").arg(tempPath, file.errorString());
        }
        // Closed before the rename below. On POSIX systems std::rename() replaces an existing
        // ports file in one step, whereas QFile::rename() fails when the target exists.
        file.close();
        // Renamed into place, so a reader polling for the file never sees half of it.
        if (error.isEmpty() &&
            std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(path).constData()) != 0)
            error = QStringLiteral("cannot rename %1 to %2").arg(tempPath, path);
        // Applied to the final path after the rename, since the temporary file was created
        // owner-only.
        if (error.isEmpty() && inFault == PortsFileFault::WorldWritable)
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
        if (!error.isEmpty())
            QFile::remove(tempPath);
    }
    std::lock_guard<std::mutex> lock(mShared->mutex);
    if (!error.isEmpty()) {
        mShared->error = error;
        return false;
    }
    // Noted only after a successful write, so after a failed one removePortsFile() still compares
    // with the content that was last put in place.
    mShared->portsFileContent = content;
    return true;
}

bool FakeLightroom::portsFileExists() const
{
    return QFile::exists(mShared->portsFilePath);
}

// Deletes the file only while it still holds exactly what this host last wrote, so a file that
// another host has put there since is left alone.
void FakeLightroom::removePortsFile()
{
    QByteArray written;
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        written = mShared->portsFileContent;
    }
    QFile file(mShared->portsFilePath);
    // A null content means nothing has been written yet.
    if (written.isNull() || !file.open(QIODevice::ReadOnly))
        return;
    // Reads one byte more than was written. With 80 bytes written and 95 in the file, 81 are read
    // and the comparison fails; reading just 80 would accept a longer file with the same
    // beginning.
    const bool ours = file.read(written.size() + 1) == written;
    file.close();
    if (ours)
        QFile::remove(mShared->portsFilePath);
}

bool FakeLightroom::isConnected(Socket inSocket) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->connected[indexOf(inSocket)];
}

// Returns true at once if the connection is already up. The predicate is checked again after each
// wake-up, because changed is also notified for lines, writes and other sockets.
bool FakeLightroom::waitForConnected(Socket inSocket, int inTimeoutMs) const
{
    std::unique_lock<std::mutex> lock(mShared->mutex);
    return mShared->changed.wait_for(lock, std::chrono::milliseconds(inTimeoutMs),
                                     [this, inSocket] { return mShared->connected[indexOf(inSocket)]; });
}

// Lines queued for a socket that is not connected count as unwritten too, so this can time out
// simply because nobody has connected. A flood counts as one line, done when its last copy is
// written.
bool FakeLightroom::waitForWritten(Socket inSocket, int inTimeoutMs) const
{
    std::unique_lock<std::mutex> lock(mShared->mutex);
    return mShared->changed.wait_for(lock, std::chrono::milliseconds(inTimeoutMs),
                                     [this, inSocket] { return mShared->unwritten[indexOf(inSocket)] == 0; });
}

quint16 FakeLightroom::serverPort() const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->state.serverPort();
}

// Reads the port again after the wait, so a timeout gives 0 unless a port has been set.
quint16 FakeLightroom::waitForServerPort(int inTimeoutMs) const
{
    std::unique_lock<std::mutex> lock(mShared->mutex);
    mShared->changed.wait_for(lock, std::chrono::milliseconds(inTimeoutMs),
                              [this] { return mShared->state.serverPort() != 0; });
    return mShared->state.serverPort();
}

QList<QByteArray> FakeLightroom::receivedLines(Socket inSocket) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->received[indexOf(inSocket)];
}

QList<TranscriptEntry> FakeLightroom::transcript() const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->transcript;
}

// Works on the copy receivedLines() returns, so parsing does not hold up the host. Lines that are
// not JSON objects are left out, so positions here can differ from the indexes that waitForLine()
// and waitForCommand() take.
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

// Clears the memory only; the transcript file keeps its lines. Serials run on and the unwritten
// counts stay, so lines still queued are accounted for and waitForWritten() keeps working.
void FakeLightroom::clearTranscript()
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->transcript.clear();
    for (QList<QByteArray>& lines : mShared->received)
        lines.clear();
}

// Looks through the lines already received from inFromIndex on, then sleeps until something
// changes. The predicate runs with the shared mutex held, so it must be quick and must not call
// methods of this class that lock it.
bool FakeLightroom::waitForLine(const std::function<bool(const QByteArray&)>& inPredicate, int inTimeoutMs,
                                QByteArray* outLine, Socket inSocket, int inFromIndex) const
{
    // Fixed once, so wake-ups for unrelated changes do not lengthen the total wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inTimeoutMs);
    std::unique_lock<std::mutex> lock(mShared->mutex);
    int next = qMax(0, inFromIndex);
    bool timedOut = false;
    for (;;) {
        const QList<QByteArray>& lines = mShared->received[indexOf(inSocket)];
        // next survives the waits, so lines that were tested and refused are not tested again.
        for (; next < lines.size(); ++next) {
            if (inPredicate(lines.at(next))) {
                if (outLine)
                    *outLine = lines.at(next);
                return true;
            }
        }
        // A cleared transcript starts the count again.
        next = qMin(next, int(lines.size()));
        // Checked after the scan: when the wait times out the loop runs once more, so a line that
        // arrived right at the deadline is still found.
        if (timedOut)
            return false;
        timedOut = mShared->changed.wait_until(lock, deadline) == std::cv_status::timeout;
    }
}

bool FakeLightroom::waitForLine(const QByteArray& inSubstring, int inTimeoutMs, QByteArray* outLine, Socket inSocket,
                                int inFromIndex) const
{
    return waitForLine([&inSubstring](const QByteArray& inLine) { return inLine.contains(inSubstring); }, inTimeoutMs,
                       outLine, inSocket, inFromIndex);
}

// Matches the parsed cmd member rather than the text, so spacing, member order or the same word
// elsewhere in the line do not matter.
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
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->dropped;
}

// Looks in the built-in command table alone; a scripted reply does not make an unknown name known.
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

// An array suits a synchronous command. For an asynchronous one the answer is read as an object,
// so an array leaves a completion with just its message and job_id.
void FakeLightroom::setReply(const QString& inCmd, const QJsonArray& inReply)
{
    setReplyHandler(inCmd, [inReply](const QJsonObject&) { return QJsonValue(inReply); });
}

// Replaces an earlier handler for the same command, and the built-in one with its effect on the
// state. The host runs it on its own thread without the shared mutex, so it may call this object's
// methods.
void FakeLightroom::setReplyHandler(const QString& inCmd, const std::function<QJsonValue(const QJsonObject&)>& inHandler)
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->replies.insert(inCmd, inHandler);
}

void FakeLightroom::clearReply(const QString& inCmd)
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->replies.remove(inCmd);
}

// An empty inCmd sets the fault for commands that have none of their own. Kind None or a times of
// 0 removes the entry, so no spent fault stays stored to hide that fallback.
void FakeLightroom::setFault(const QString& inCmd, const Fault& inFault)
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    if (inFault.kind == Fault::Kind::None || inFault.times == 0)
        mShared->faults.remove(inCmd);
    else
        mShared->faults.insert(inCmd, inFault);
}

void FakeLightroom::clearFault(const QString& inCmd)
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->faults.remove(inCmd);
}

void FakeLightroom::clearFaults()
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->faults.clear();
}

// Runs inAction on the host thread and returns when it is done, which lets callers capture by
// reference. False means the host is not running and nothing was done.
bool FakeLightroom::runOnHost(const std::function<void(FakeHostSockets&)>& inAction)
{
    // Already on the host thread, as in a scripted handler: a blocking queued call would wait for
    // itself, and mLifecycle may be held by a caller waiting for this thread.
    if (tHostThreadOwner == this) {
        inAction(*mSockets);
        return true;
    }
    // Held for the whole call, so stop() cannot delete the sockets or the thread in the middle of
    // it.
    std::lock_guard<std::mutex> lifecycle(mLifecycle);
    if (!mThread || !mSockets)
        return false;
    FakeHostSockets* sockets = mSockets.get();
    QMetaObject::invokeMethod(sockets, [sockets, &inAction] { inAction(*sockets); }, Qt::BlockingQueuedConnection);
    return true;
}

// Sends the bytes as they are, without adding a newline or checking them. True means they were
// queued, possibly for a connection yet to come, not that they were received.
bool FakeLightroom::sendRaw(Socket inSocket, const QByteArray& inBytes)
{
    return runOnHost([inSocket, &inBytes](FakeHostSockets& ioSockets) { ioSockets.sendLine(inSocket, inBytes); });
}

bool FakeLightroom::sendMessage(const QJsonObject& inMessage)
{
    return sendRaw(Socket::Message, frameLine(inMessage));
}

// With inOneWrite the lines are joined and queued as one piece, so a reader may get several at
// once; otherwise each is queued and written on its own.
bool FakeLightroom::sendMessages(const QList<QJsonObject>& inMessages, bool inOneWrite)
{
    if (inOneWrite) {
        QByteArray bytes;
        for (const QJsonObject& message : inMessages)
            bytes += frameLine(message);
        return sendRaw(Socket::Message, bytes);
    }
    bool ok = true;
    // The send stands before "&& ok", so one failure does not keep the later messages from being
    // tried.
    for (const QJsonObject& message : inMessages)
        ok = sendMessage(message) && ok;
    return ok;
}

bool FakeLightroom::sendTargetPhotoChanged(const QJsonObject& inMembers)
{
    // Inserted after the copy, so a "message" member in inMembers is overwritten.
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

// Lets a test send a completion by hand, with no command behind it; inMessage and inJobID win over
// members of the same names.
bool FakeLightroom::sendCompletion(const QString& inMessage, const QString& inJobID, const QJsonObject& inMembers)
{
    QJsonObject message = inMembers;
    message.insert(QStringLiteral("message"), inMessage);
    message.insert(QStringLiteral("job_id"), inJobID);
    return sendMessage(message);
}

// Hands over one line and a count rather than building the copies here, so a very large inCount
// costs this call no extra memory.
bool FakeLightroom::flood(qint64 inCount, const QJsonObject& inMessage)
{
    if (inCount < 1)
        return false;
    const QByteArray line = frameLine(inMessage);
    return runOnHost([&line, inCount](FakeHostSockets& ioSockets) { ioSockets.sendFlood(Socket::Message, line, inCount); });
}

// Builds the message from the present catalog and state without sending it. An unknown kind gives
// an object with just its "message" member.
QJsonObject FakeLightroom::incomingMessage(const QString& inKind) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    if (inKind == QLatin1String("target_photo_changed"))
        return FakePhotoRecords::targetPhotoChangedMessage(mShared->catalog, mShared->state);
    if (inKind == QLatin1String("target_settings_changed"))
        return FakePhotoRecords::targetSettingsChangedMessage(mShared->catalog, mShared->state);
    if (inKind == QLatin1String("active_source_changed"))
        return QJsonObject{{QStringLiteral("message"), inKind}, {QStringLiteral("active_source"), mShared->state.activeSource()}};
    return QJsonObject{{QStringLiteral("message"), inKind}};
}

// Does nothing when the host is stopped or the socket has no connection. The listener stays open,
// so a new connection can follow.
void FakeLightroom::closeSocket(Socket inSocket)
{
    runOnHost([inSocket](FakeHostSockets& ioSockets) { ioSockets.closeConnection(inSocket); });
}

QJsonObject FakeLightroom::state() const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->state.toJson();
}

// Changes and saves the state but sends no message. It also works before start(), which flushes
// pending state to disk before loading the file.
void FakeLightroom::setModuleName(const QString& inModule)
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->state.setModuleName(inModule);
    mShared->saveState();
}

void FakeLightroom::setSecondaryView(const QString& inView)
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->state.setSecondaryViewName(inView);
    mShared->saveState();
}

void FakeLightroom::setUndoable(bool inCanUndo, bool inCanRedo)
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->state.setUndoable(inCanUndo, inCanRedo);
    mShared->saveState();
}

// ---------------------------------------------------------------------------------------------
// Kavora's local server, reached as the plug-in reaches it: one HTTP request per connection.

QJsonObject FakeLightroom::photoState(const QString& inUuid) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->state.photo(inUuid);
}

QStringList FakeLightroom::photoIds() const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->catalog.uuids();
}

QString FakeLightroom::photoIdForPath(const QString& inRelativePath) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    // The id is computed from the path alone, so it exists for any text; the lookup is what tells
    // whether the catalog has such a photo.
    const QString uuid = FakeCatalog::uuidFor(inRelativePath);
    return mShared->catalog.find(uuid) ? uuid : QString();
}

QStringList FakeLightroom::photoIdsNamed(const QString& inName) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->catalog.photosNamed(inName);
}

QString FakeLightroom::photoRelativePath(const QString& inUuid) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    // The pointer leads into the shared catalog, so what is needed is copied out before the lock
    // is released.
    const FakePhoto* photo = mShared->catalog.find(inUuid);
    return photo ? photo->relativePath : QString();
}

QString FakeLightroom::catalogFolderNamed(const QString& inName) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->catalog.folderNamed(inName);
}

QStringList FakeLightroom::photoIdsInFolder(const QString& inFolder) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    QStringList uuids;
    // The success flag is not passed on, so an unknown folder is not reported as an error here.
    mShared->catalog.photosInFolder(inFolder, true, &uuids);
    return uuids;
}

QJsonObject FakeLightroom::photoInfo(const QString& inUuid) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    const FakePhoto* photo = mShared->catalog.find(inUuid);
    return photo ? FakePhotoRecords::photoInfo(*photo, mShared->state.photo(inUuid), {}) : QJsonObject();
}

QStringList FakeLightroom::skippedFiles() const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    return mShared->catalog.skippedFiles();
}

QString FakeLightroom::presetUuid(const QString& inPresetName)
{
    return FakePresets::uuidOf(inPresetName);
}

// Returns false for an unknown photo, with nothing changed. It is also false when the announcement
// cannot be sent, but then the new target is already set and saved.
bool FakeLightroom::setTargetPhoto(const QString& inUuid, bool inAnnounce)
{
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        if (!mShared->catalog.find(inUuid))
            return false;
        mShared->state.setTargetPhotoId(inUuid);
        mShared->state.setSelectedPhotoIds({inUuid});
        mShared->saveState();
    }
    // Outside the lock on purpose: announceTargetPhoto() takes the same mutex, which cannot be
    // locked twice by one thread.
    return !inAnnounce || announceTargetPhoto();
}

// The list is checked in full before the state is touched, so one unknown photo leaves everything
// as it was. Repeats are dropped and the first place counts.
bool FakeLightroom::setSelectedPhotos(const QStringList& inUuids)
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    QStringList selection;
    for (const QString& uuid : inUuids) {
        if (!mShared->catalog.find(uuid))
            return false;
        if (!selection.contains(uuid))
            selection.append(uuid);
    }
    // Keeps the target inside the selection. With target A, a selection of B, C, B becomes B, C
    // and the target moves to B; an empty selection leaves no target.
    if (!selection.contains(mShared->state.targetPhotoId()))
        mShared->state.setTargetPhotoId(selection.value(0));
    mShared->state.setSelectedPhotoIds(selection);
    mShared->saveState();
    return true;
}

// Unlike a start in a folder, this leaves the target photo and the selection alone, even if they
// lie outside the new folder.
bool FakeLightroom::setActiveSourceFolder(const QString& inFolder, bool inAnnounce)
{
    QJsonObject source;
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        if (!mShared->catalog.containsFolder(inFolder))
            return false;
        source = FakeCatalogState::folderSource(QDir(inFolder).absolutePath());
        mShared->state.setActiveSource(source);
        mShared->saveState();
    }
    return !inAnnounce || sendActiveSourceChanged(source);
}

// Commands read this list when they are handled, so the change applies from the next one on.
void FakeLightroom::setOmittedPresets(const QStringList& inNames)
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->omittedPresets = inNames;
}

// Builds the message under the lock and sends it after. The host thread locks the same mutex to
// record the line, so sending while holding it would block both threads.
bool FakeLightroom::announceTargetPhoto()
{
    QJsonObject message;
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        message = FakePhotoRecords::targetPhotoChangedMessage(mShared->catalog, mShared->state);
    }
    return sendMessage(message);
}

bool FakeLightroom::announceTargetSettings(const QString& inMaskId)
{
    QJsonObject message;
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        message = FakePhotoRecords::targetSettingsChangedMessage(mShared->catalog, mShared->state, inMaskId);
    }
    return sendMessage(message);
}

ServerResponse FakeLightroom::sendServerRequest(const QString& inCmd, const QList<QPair<QString, QString>>& inParams,
                                                int inTimeoutMs, quint16 inPort) const
{
    // Runs on the caller's thread with no lock held, so the host can go on answering commands
    // during the request. An inPort of 0 means the port stored in the state.
    return FakeLocalServerClient::get(inPort ? inPort : serverPort(), inCmd, inParams, inTimeoutMs);
}

} // namespace fakelr
