#pragma once

// The stand-in host: plays the photo-catalog program and Kavora's plug-in on the real wire
// (ports file, three loopback sockets, one JSON document per line). It shares no code with
// Kavora on purpose: it is the other side of the link, written independently.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace fakelr {

class FakeHostShared;
class FakeHostSockets;

// The host's three listening sockets, named after the ports-file member of each.
enum class Socket {
    Command, // "receive_port": Kavora writes its commands here
    Reply,   // "sender_port": the host writes the one reply line of each synchronous command
    Message  // "message_port": the host writes incoming messages and job completions
};

// How a command is carried, as the host knows it from the command vocabulary.
enum class Way {
    Synchronous,  // exactly one reply line on the reply socket
    WriteOnly,    // nothing is ever written back
    Asynchronous, // nothing on the reply socket; a completion message with the "job_id" later
    Unknown       // not in the vocabulary: answered with an error object on the reply socket
};

// What the host does instead of answering normally. A fault set for a command applies to its
// answer: the reply line of a synchronous command, the completion message of an asynchronous
// one. Write-only commands only honour CloseSocket.
struct Fault {
    enum class Kind {
        None,
        Delay,      // answer after delayMs
        Stall,      // never answer (for asynchronous commands: no completion message)
        Split,      // write the answer in `pieces` writes, delayMs apart
        Merge,      // write the answer and `bytes` (a second full line) in one write
        Oversized,  // answer with a valid JSON object line of `size` bytes before the newline
        Invalid,    // answer with a line that is not JSON
        Raw,        // write `bytes` exactly as they are instead of the answer
        CloseSocket // close `socket` instead of answering
    };

    Kind kind = Kind::None;
    int delayMs = 0;
    int pieces = 3;
    qint64 size = 0;
    QByteArray bytes;
    Socket socket = Socket::Reply;
    // How many matching commands the fault still applies to; negative: until cleared.
    int times = -1;

    static Fault delayed(int inMs);
    static Fault stalled();
    static Fault split(int inPieces, int inGapMs = 30);
    static Fault merged(const QByteArray& inSecondLine = QByteArrayLiteral("{}\n"));
    static Fault oversized(qint64 inBytes);
    static Fault invalid();
    static Fault raw(const QByteArray& inBytes);
    static Fault closing(Socket inSocket);
    Fault once() const; // the same fault for the next matching command only
};

// Ways of writing a broken ports file, for Kavora's validation.
enum class PortsFileFault {
    None,          // the correct file
    WrongPort,     // "receive_port" names a loopback port nobody listens on
    ZeroPort,      // "receive_port" is 0
    OutOfRange,    // "receive_port" is 70000
    MissingMember, // no "message_port"
    NotJson,       // text that does not parse
    Empty,         // zero bytes
    TooBig,        // the correct members padded with whitespace to over 1 MiB
    WorldWritable  // the correct content with permissions 0666
};

// One line as the host saw it on one socket.
struct TranscriptEntry {
    Socket socket = Socket::Command;
    bool received = true;  // false: a line the host wrote
    QByteArray line;       // the bytes of the line without its "\n"
    qint64 msecsSinceStart = 0; // when it was read, or when the host queued it
    // Lines the host wrote: when the socket took the line's last byte (after a delay or a split
    // fault, later than msecsSinceStart); -1 while it waits, or when it never went out.
    qint64 msecsWritten = -1;
    qint64 serial = 0; // the host's count of lines, from 1; unique within a run
    // How many times the line went out in a row: more than 1 for a flood, which the transcript
    // keeps as one entry (written once its last copy is out).
    qint64 repeat = 1;
};

// Answer of Kavora's local server to sendServerRequest.
struct ServerResponse {
    bool ok = false;        // a complete HTTP response was read
    int httpStatus = 0;
    QByteArray body;
    QString error;
};

// The stand-in host. Runs its sockets on a thread of its own, so a test's main thread may block
// in a synchronous command while the host answers. Every public method is thread-safe; the
// handlers set with setReplyHandler run on the host's thread.
class FakeLightroom
{
public:
    struct Options {
        QString catalogDir;       // holds the catalog file name, the state file and the transcript file
        QString appDataDir;       // where the ports file goes; empty: GenericDataLocation + "/Kavora"
        QString catalogFileName = QStringLiteral("FakeCatalog.lrcat");
        bool writePortsFile = true; // write "KavoraPorts.json" once listening
        // Write it again when Kavora's message socket goes away, so a restarted Kavora finds it.
        bool rewritePortsFileOnDisconnect = false;
        QString transcriptFile;   // when set, every line (both ways) is appended to it
        qint64 maxLineBytes = 64LL * 1024 * 1024; // a longer incoming line is dropped and counted
        // Required presets that "get_kavora_presets" leaves out, as if they were not installed.
        QStringList omittedPresets;
        // Send "target_photo_changed" after every command that moves the target photo, as the
        // plug-in does; off by default so that tests see only the messages they send.
        bool announceTargetChanges = false;
        // A folder relative to the catalog folder that becomes the active source at start; the
        // target photo (and the selection) moves to the folder's first photo unless it is in the
        // folder already. Empty: the saved source stays. A name that is not a folder inside the
        // catalog fails the start.
        QString startSourceFolder;
        // How often the state file is written while Kavora changes the state: 0 writes it
        // after every change, before the change's reply (what tests that read the file
        // expect); otherwise at most once per this many milliseconds, and always at stop.
        int stateWriteIntervalMs = 0;
        // Threads that render and write exported photos, the photos of one export at once;
        // 0: one per processor.
        int exportThreads = 0;
    };

    // Names of the files the host keeps in the catalog folder.
    static const QString kStateFileName;      // "FakeLightroomState.json"
    static const QString kTranscriptFileName; // "FakeLightroomTranscript.txt" (used by the program)
    static const QString kPortsFileName;      // "KavoraPorts.json"

    explicit FakeLightroom(const Options& inOptions);
    ~FakeLightroom(); // stops

    FakeLightroom(const FakeLightroom&) = delete;
    FakeLightroom& operator=(const FakeLightroom&) = delete;

    // Loads the state file, listens on 127.0.0.1 and writes the ports file. False with
    // errorString() when a socket cannot listen, the state file is unreadable or the ports file
    // cannot be written.
    bool start();
    // Closes the sockets and the listeners, joins the host thread and writes the state file if
    // a change is not on disk yet. Leaves the ports file and the transcript. Not to be called
    // from a reply handler (it runs on the host thread).
    void stop();
    bool isRunning() const;
    QString errorString() const;

    quint16 port(Socket inSocket) const; // 0 before start
    QString portsFilePath() const;
    QString catalogPath() const;         // what "get_catalog_path" answers
    QString catalogFolder() const;       // the folder of photos, absolute
    QString stateFilePath() const;

    // Writes the ports file (again), correct or broken. Kavora deletes it after each parse.
    bool writePortsFile(PortsFileFault inFault = PortsFileFault::None);
    bool portsFileExists() const;
    // Removes the ports file when it holds what this host wrote last, so nobody finds a host
    // that is going away; a file written by another host is left.
    void removePortsFile();

    // True once Kavora's socket to inSocket is connected (the latest one counts).
    bool isConnected(Socket inSocket) const;
    bool waitForConnected(Socket inSocket, int inTimeoutMs) const;
    // The port Kavora announced with "set_server_port"; 0 until then.
    quint16 serverPort() const;
    quint16 waitForServerPort(int inTimeoutMs) const;

    // Every line received on inSocket, in order, without the "\n".
    QList<QByteArray> receivedLines(Socket inSocket = Socket::Command) const;
    // Every line received and written, in order.
    QList<TranscriptEntry> transcript() const;
    // The commands received so far (the parsed objects of the command socket's lines that parse).
    QList<QJsonObject> receivedCommands() const;
    void clearTranscript();
    // Waits until a line received on inSocket at or after index inFromIndex satisfies the
    // predicate (or holds the substring); the line goes to outLine. False on timeout.
    bool waitForLine(const std::function<bool(const QByteArray&)>& inPredicate, int inTimeoutMs,
                     QByteArray* outLine = nullptr, Socket inSocket = Socket::Command, int inFromIndex = 0) const;
    bool waitForLine(const QByteArray& inSubstring, int inTimeoutMs, QByteArray* outLine = nullptr,
                     Socket inSocket = Socket::Command, int inFromIndex = 0) const;
    // Waits for a command with this "cmd"; its object goes to outRequest.
    bool waitForCommand(const QString& inCmd, int inTimeoutMs, QJsonObject* outRequest = nullptr, int inFromIndex = 0) const;
    // Waits until every line the host has queued on inSocket so far has been taken by the socket
    // (a delayed or split answer counts once its last piece is out). False on timeout.
    bool waitForWritten(Socket inSocket, int inTimeoutMs) const;
    // Lines dropped for being over maxLineBytes, on any socket.
    int droppedLineCount() const;

    // The way the host treats a command name.
    static Way wayOf(const QString& inCmd);
    // The message an asynchronous command completes with ("export_complete", ...); empty otherwise.
    static QString completionMessageOf(const QString& inCmd);

    // Scripted answers. For a synchronous command, replaces the built-in reply and its effect on
    // the state; for an asynchronous one, the object's members are added to the completion
    // message (which always carries "message" and "job_id"). A handler gets the request and
    // returns the reply; it runs on the host thread.
    void setReply(const QString& inCmd, const QJsonObject& inReply);
    void setReply(const QString& inCmd, const QJsonArray& inReply);
    void setReplyHandler(const QString& inCmd, const std::function<QJsonValue(const QJsonObject& inRequest)>& inHandler);
    void clearReply(const QString& inCmd);

    // Fault injection; an empty command name applies to every command. The answers of one
    // socket leave in order: a delayed answer holds the later ones behind it, so a delay past
    // Kavora's time-out gives a late reply that arrives while Kavora waits for its next one.
    void setFault(const QString& inCmd, const Fault& inFault);
    void clearFault(const QString& inCmd);
    void clearFaults();

    // Incoming messages, written on the message socket (queued until it connects). False when
    // the host is not running.
    bool sendMessage(const QJsonObject& inMessage);
    bool sendMessages(const QList<QJsonObject>& inMessages, bool inOneWrite); // inOneWrite: merged
    bool sendRaw(Socket inSocket, const QByteArray& inBytes);
    bool sendTargetPhotoChanged(const QJsonObject& inMembers);    // "target_photo_changed"
    bool sendTargetSettingsChanged(const QJsonObject& inMembers); // "target_settings_changed"
    bool sendActiveSourceChanged(const QJsonObject& inSource);    // nested under "active_source"
    bool sendCompletion(const QString& inMessage, const QString& inJobID, const QJsonObject& inMembers = {});
    // Sends inCount copies of inMessage on the message socket, as fast as Kavora reads them and
    // behind what was queued before. They are written a chunk at a time as the socket drains, so
    // the host's memory stays bounded and its thread free for the other sockets; the transcript
    // holds the flood as one entry with "repeat" inCount. False when the host is not running or
    // inCount is below 1.
    bool flood(qint64 inCount, const QJsonObject& inMessage);
    // The message of a kind as the host would send it now: "target_photo_changed" and
    // "target_settings_changed" with the target photo's data, "active_source_changed" with the
    // active source, and {"message": inKind} for any other kind.
    QJsonObject incomingMessage(const QString& inKind) const;
    // Closes the host's end of Kavora's connection on inSocket (the listener stays).
    void closeSocket(Socket inSocket);

    // What Kavora wrote, as kept in the state file: "module_name", "secondary_view_name",
    // "periodic_started", "server_port", "undo_requests", "redo_requests", "target_photo_id",
    // "selected_photo_ids", "active_source", "selected_mask_id", "catalog" (the part that undo
    // and redo act on: "rotation" in quarter turns and "photos", one record per photo uuid),
    // "undo_stack", "redo_stack".
    QJsonObject state() const;
    // One photo's record with every member: "rating", "pick_status", "color_label",
    // "develop_settings", "masks", "crop_rect", "crop_angle", "black_and_white_enabled",
    // "look", "rotation", "applied_presets", "ai_settings_updates".
    QJsonObject photoState(const QString& inUuid) const;

    // The catalog's photos (read at start), in relative-path order.
    QStringList photoIds() const;
    // The uuid of the photo at inRelativePath ("/" separators) below the catalog folder; empty
    // when the catalog has no such photo.
    QString photoIdForPath(const QString& inRelativePath) const;
    // The photos a short name stands for: the photo with that uuid, the one at that path
    // relative to the catalog folder, or those with that file name (several when folders share
    // a name). Only the catalog's photos are ever named.
    QStringList photoIdsNamed(const QString& inName) const;
    // The photo's path relative to the catalog folder; empty for an unknown uuid.
    QString photoRelativePath(const QString& inUuid) const;
    // The absolute path of a folder named relative to the catalog folder ("." is the folder
    // itself); empty unless it is a folder inside the catalog (after resolving "../" and links).
    QString catalogFolderNamed(const QString& inName) const;
    // The photos anywhere below inFolder (absolute, as catalogFolderNamed gives it), in
    // relative-path order; empty for a folder outside the catalog.
    QStringList photoIdsInFolder(const QString& inFolder) const;
    // A photo as "get_looks" describes it; empty for an unknown uuid.
    QJsonObject photoInfo(const QString& inUuid) const;
    // Files of the catalog folder that looked like photos but could not be read.
    QStringList skippedFiles() const;
    static QString presetUuid(const QString& inPresetName);

    // As if the user acted in the host. setTargetPhoto makes the photo the target and the whole
    // selection and, with inAnnounce, sends "target_photo_changed" with its data; false for an
    // unknown uuid. setActiveSourceFolder needs a folder inside the catalog folder.
    bool setTargetPhoto(const QString& inUuid, bool inAnnounce = true);
    bool setSelectedPhotos(const QStringList& inUuids); // the target stays when selected, else the first
    bool setActiveSourceFolder(const QString& inFolder, bool inAnnounce = true);
    void setOmittedPresets(const QStringList& inNames);
    // "target_photo_changed" / "target_settings_changed" with the state's target photo.
    bool announceTargetPhoto();
    bool announceTargetSettings(const QString& inMaskId = QString());
    void setModuleName(const QString& inModule);  // as if the user switched module in the host
    void setSecondaryView(const QString& inView);
    void setUndoable(bool inCanUndo, bool inCanRedo); // pushes or clears placeholder edits

    // Sends one request to Kavora's local server at the announced port (or inPort when not 0):
    // an HTTP/1.1 GET of "/kavora?cmd=<inCmd>&<name>=<value>...". Blocks the calling thread.
    ServerResponse sendServerRequest(const QString& inCmd, const QList<QPair<QString, QString>>& inParams = {},
                                     int inTimeoutMs = 5000, quint16 inPort = 0) const;

private:
    // Runs inAction on the host thread and waits for it (directly when already there).
    bool runOnHost(const std::function<void(FakeHostSockets&)>& inAction);
    void stopLocked();

    std::shared_ptr<FakeHostShared> mShared;
    // Guards mThread and mSockets: held by start, stop and the hops onto the host thread from
    // other threads. Never taken on the host thread, never taken while mShared's mutex is held.
    mutable std::mutex mLifecycle;
    std::unique_ptr<FakeHostSockets> mSockets;
    QThread* mThread = nullptr;
    Options mOptions;
};

QString socketName(Socket inSocket); // "command", "reply", "message"

} // namespace fakelr
