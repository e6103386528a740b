// The stand-in host driven over the wire by plain sockets, the way Kavora's link drives it.

#include "FakeLightroom.h"

#include "Support/KVTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QNetworkInterface>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <memory>
#include <thread>

#include <unistd.h>

using fakelr::FakeLightroom;
using fakelr::Fault;
using fakelr::PortsFileFault;
using fakelr::Socket;

namespace {

// Runs the host inside the test process, on a thread of its own, while the test thread plays the
// client with blocking sockets. Commands go out on one socket, replies come back on a second, and
// completions and notices on a third; WireClient keeps a socket and a buffer of unread bytes for
// each. The fixture's options must be set before startHost() or startConnected(). That nothing was
// sent is mostly shown without waiting: a probe command follows, and its reply must be the next
// line to arrive. State and transcript supply the host's own account of the same events.
constexpr int kTimeoutMs = 5000;

// Unreadable input gives an empty object, so a check on a member fails with a plain mismatch
// instead of needing a test for errors first.
QJsonObject parseObject(const QByteArray& inLine)
{
    return QJsonDocument::fromJson(inLine).object();
}

// Compact form with sorted keys is also how the host writes its lines, so the result can be
// compared with them byte for byte, whatever order the members were given in.
QByteArray compact(const QJsonObject& inObject)
{
    return QJsonDocument(inObject).toJson(QJsonDocument::Compact);
}

// Kavora's side of the three sockets, with blocking reads on the calling thread.
class WireClient
{
public:
    WireClient() = default;
    // The declared destructor suppresses the implicit move operations, so they are asked for by
    // name. Tests rely on them: "mClient = WireClient()" drops the old connections and their
    // buffered bytes together.
    WireClient(WireClient&&) = default;
    WireClient& operator=(WireClient&&) = default;
    ~WireClient()
    {
        // A socket that the host already closed is dropped without a second, noisy close.
        for (auto& socket : mSockets) {
            // A socket that was never connected, or has been moved from, is a null pointer here.
            if (socket)
                socket->abort();
        }
    }

    bool connectTo(const FakeLightroom& inHost, Socket inSocket)
    {
        // The new socket replaces the old one only after it has connected, so a failed attempt
        // leaves the earlier connection in place. The buffer is emptied with the change, or half a
        // line from the old connection would be joined to the first line of the new one.
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, inHost.port(inSocket));
        if (!socket->waitForConnected(kTimeoutMs))
            return false;
        mSockets[index(inSocket)] = std::move(socket);
        mBuffers[index(inSocket)].clear();
        return true;
    }

    bool connectAll(const FakeLightroom& inHost)
    {
        // The command socket comes last, so both sockets that carry answers are there before a
        // command can be sent. The first failure ends the sequence.
        return connectTo(inHost, Socket::Reply) && connectTo(inHost, Socket::Message) &&
               connectTo(inHost, Socket::Command);
    }

    // Needs a successful connectTo() for this socket first; before that the pointer is null.
    QTcpSocket& socket(Socket inSocket) { return *mSockets[index(inSocket)]; }

    void send(const QByteArray& inBytes)
    {
        // No newline is added, so a test can send half a line or several at once. No event loop
        // runs on this thread, so waiting for the write is what gets the bytes out.
        QTcpSocket& command = socket(Socket::Command);
        command.write(inBytes);
        command.waitForBytesWritten(kTimeoutMs);
    }

    // One line without its newline; a null array when none came in time or the socket closed.
    // outReads counts the reads that delivered its bytes.
    QByteArray readLine(Socket inSocket, int* outReads = nullptr)
    {
        // What the buffer holds from earlier reads is used first, so a line that came together
        // with the previous one is returned without touching the socket, and outReads is then 0.
        QTcpSocket& s = socket(inSocket);
        QByteArray& buffer = mBuffers[index(inSocket)];
        int reads = 0;
        QElapsedTimer clock;
        clock.start();
        while (!buffer.contains('\n')) {
            // bytesAvailable() is asked first because waitForReadyRead() waits for new data and
            // would overlook bytes that an earlier wait already took in. The wait is cut to the
            // time left and kept at 1 ms or more, since a wait of -1 would never time out.
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(int(qMax<qint64>(1, kTimeoutMs - clock.elapsed()))))
                return QByteArray();
            buffer += s.readAll();
            ++reads;
        }
        if (outReads)
            *outReads = reads;
        // Only the first line and its newline leave the buffer: from "{}\nab" the caller gets
        // "{}", and "ab" stays for the next call or for pending().
        const qsizetype end = buffer.indexOf('\n');
        QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        // Null is the sign for "no line came", so an empty line has to be returned as an empty
        // array that is not null.
        if (line.isNull())
            line = QByteArray("");
        return line;
    }

    QByteArray readReply() { return readLine(Socket::Reply); }
    QByteArray readMessage() { return readLine(Socket::Message); }

    // Waits until at least inCount bytes that are not yet part of a returned line have come in.
    QByteArray readBytes(Socket inSocket, int inCount)
    {
        QTcpSocket& s = socket(inSocket);
        QByteArray& buffer = mBuffers[index(inSocket)];
        // The bytes are not consumed: they remain in the buffer and begin the next line that
        // readLine() returns. The result can be longer than inCount, or shorter after a time-out
        // or a close.
        while (buffer.size() < inCount && (s.bytesAvailable() > 0 || s.waitForReadyRead(kTimeoutMs)))
            buffer += s.readAll();
        return buffer;
    }

    // Bytes read so far but not yet returned as a line.
    QByteArray pending(Socket inSocket) const { return mBuffers[index(inSocket)]; }

    bool waitForClosed(Socket inSocket)
    {
        QTcpSocket& s = socket(inSocket);
        QElapsedTimer clock;
        clock.start();
        // Waits in slices of 50 ms and keeps what arrives meanwhile, so a test can ask pending()
        // afterwards whether the host sent anything before it closed the socket.
        while (s.state() == QAbstractSocket::ConnectedState && clock.elapsed() < kTimeoutMs) {
            if (s.waitForReadyRead(50) && s.isOpen())
                mBuffers[index(inSocket)] += s.readAll();
        }
        return s.state() != QAbstractSocket::ConnectedState;
    }

private:
    // The enumerator serves as an array index, so the values of Socket have to stay 0, 1 and 2 in
    // some order.
    static int index(Socket inSocket) { return static_cast<int>(inSocket); }

    std::array<std::unique_ptr<QTcpSocket>, 3> mSockets;
    std::array<QByteArray, 3> mBuffers;
};

class FakeLightroomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mOptions.catalogDir = KVTest::makeTempDir(QStringLiteral("catalog"));
        mOptions.appDataDir = KVTest::makeTempDir(QStringLiteral("appdata"));
    }

    FakeLightroom& startHost()
    {
        // The new host is constructed before the assignment destroys the one it replaces, but it
        // is started only afterwards. References from an earlier call are invalid from then on.
        mHost = std::make_unique<FakeLightroom>(mOptions);
        EXPECT_TRUE(mHost->start()) << qPrintable(mHost->errorString());
        return *mHost;
    }

    // Starts the host and connects all three sockets.
    FakeLightroom& startConnected()
    {
        FakeLightroom& host = startHost();
        EXPECT_TRUE(mClient.connectAll(host));
        // A connect that succeeded on the client's side may not have been taken up by the host
        // yet. Waiting here lets tests count on isConnected() and on direct writes from the start.
        for (Socket s : {Socket::Command, Socket::Reply, Socket::Message})
            EXPECT_TRUE(host.waitForConnected(s, kTimeoutMs));
        return host;
    }

    // Sends one command and returns its reply line.
    QByteArray ask(const QByteArray& inLine)
    {
        // Only for commands that answer on the reply socket. For a silent one this waits out the
        // whole time-out and returns a null array.
        mClient.send(inLine + '\n');
        return mClient.readReply();
    }

    FakeLightroom::Options mOptions;
    std::unique_ptr<FakeLightroom> mHost;
    // Declared after the host and so destroyed first: the client drops its sockets while the host
    // is still there.
    WireClient mClient;
};

// --- connection ------------------------------------------------------------------------------

TEST_F(FakeLightroomTest, PortsFileNamesTheThreePortsOwnerOnly)
{
    mOptions.appDataDir.clear(); // the default: the same folder Kavora reads
    FakeLightroom& host = startHost();
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Kavora/KavoraPorts.json");
    EXPECT_EQ(host.portsFilePath(), expected);

    QFile file(host.portsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject ports = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(ports.size(), 3);
    // The member names take the host's point of view: it receives commands on receive_port and
    // sends replies from sender_port.
    EXPECT_EQ(ports.value("receive_port").toInt(), host.port(Socket::Command));
    EXPECT_EQ(ports.value("sender_port").toInt(), host.port(Socket::Reply));
    EXPECT_EQ(ports.value("message_port").toInt(), host.port(Socket::Message));
    for (Socket s : {Socket::Command, Socket::Reply, Socket::Message})
        EXPECT_GT(host.port(s), 0);
    // The "User" flags mirror the owner's for the owner itself; everything else must be clear.
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // No temporary copy may stay behind next to the finished file.
    EXPECT_FALSE(QFile::exists(host.portsFilePath() + ".tmp"));
}

TEST_F(FakeLightroomTest, ListensOnLoopbackOnly)
{
    FakeLightroom& host = startHost();
    QHostAddress outside;
    // Any IPv4 address of this machine other than loopback will do. A listener bound to loopback
    // alone cannot be reached through it, even from the same machine.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            outside = address;
    }
    if (outside.isNull())
        GTEST_SKIP() << "no address besides loopback";
    for (Socket s : {Socket::Command, Socket::Reply, Socket::Message}) {
        QTcpSocket probe;
        probe.connectToHost(outside, host.port(s));
        EXPECT_FALSE(probe.waitForConnected(kTimeoutMs)) << qPrintable(fakelr::socketName(s));
    }
}

TEST_F(FakeLightroomTest, AcceptsTheSocketsInAnyOrder)
{
    // Three sockets can connect in 3 x 2 x 1 = 6 orders, and all six are listed.
    const std::array<std::array<Socket, 3>, 6> orders = {{
        {Socket::Command, Socket::Reply, Socket::Message},
        {Socket::Command, Socket::Message, Socket::Reply},
        {Socket::Reply, Socket::Command, Socket::Message},
        {Socket::Reply, Socket::Message, Socket::Command},
        {Socket::Message, Socket::Command, Socket::Reply},
        {Socket::Message, Socket::Reply, Socket::Command},
    }};
    for (const auto& order : orders) {
        SCOPED_TRACE(qPrintable(fakelr::socketName(order[0]) + " " + fakelr::socketName(order[1]) + " " +
                                fakelr::socketName(order[2])));
        // Called again by hand so that each order gets new folders; otherwise the host would load
        // the state that the previous round saved.
        SetUp();
        FakeLightroom& host = startHost();
        mClient = WireClient();
        for (Socket s : order)
            ASSERT_TRUE(mClient.connectTo(host, s));
        for (Socket s : order)
            EXPECT_TRUE(host.waitForConnected(s, kTimeoutMs));
        // The undo status proves the way back over the reply socket, and the export completion
        // below proves the one over the message socket.
        EXPECT_EQ(ask(R"({"cmd":"get_undo_status"})"), QByteArray(R"({"can_redo":false,"can_undo":false})"));
        mClient.send(R"({"cmd":"export_photos","job_id":"J"})" "\n");
        EXPECT_EQ(parseObject(mClient.readMessage()).value("job_id").toString(), QStringLiteral("J"));
        mHost.reset();
    }
}

TEST_F(FakeLightroomTest, AnswersACommandSentBeforeTheReplySocketConnects)
{
    FakeLightroom& host = startHost();
    ASSERT_TRUE(mClient.connectTo(host, Socket::Command));
    mClient.send(R"({"cmd":"get_catalog_path"})" "\n");
    // Waiting until the host has read the command makes sure that its reply is due while no reply
    // socket exists. The host has to hold the reply and send it once the socket connects.
    ASSERT_TRUE(host.waitForCommand("get_catalog_path", kTimeoutMs));
    ASSERT_TRUE(mClient.connectTo(host, Socket::Reply));
    EXPECT_EQ(parseObject(mClient.readReply()).value("path").toString(), host.catalogPath());
}

TEST_F(FakeLightroomTest, RecordsTheAnnouncedServerPort)
{
    FakeLightroom& host = startConnected();
    EXPECT_EQ(host.serverPort(), 0);
    mClient.send(R"({"cmd":"set_server_port","server_port":4242})" "\n");
    // The command has no reply to wait for, so waitForServerPort() is what tells the test that the
    // host has handled it.
    EXPECT_EQ(host.waitForServerPort(kTimeoutMs), 4242);
    EXPECT_EQ(host.state().value("server_port").toInt(), 4242);
}

TEST_F(FakeLightroomTest, ANewerConnectionReplacesTheOlderOne)
{
    FakeLightroom& host = startConnected();
    WireClient second;
    ASSERT_TRUE(second.connectTo(host, Socket::Reply));
    EXPECT_TRUE(mClient.waitForClosed(Socket::Reply));
    // The command still goes over the first client's connection, as only the reply socket was
    // replaced, and its answer must come out at the newer one.
    mClient.send(R"({"cmd":"get_view_info"})" "\n");
    EXPECT_EQ(parseObject(second.readReply()).value("module_name").toString(), QStringLiteral("library"));
}

// --- the three ways --------------------------------------------------------------------------

TEST_F(FakeLightroomTest, KnowsTheWayOfEveryCommand)
{
    using fakelr::Way;
    for (const char* cmd : {"set_server_port", "set_target_photo_settings_develop", "select_mask_develop",
                            "delete_mask_develop", "reset_all_develop_adjustments", "set_module"})
        EXPECT_EQ(FakeLightroom::wayOf(cmd), Way::WriteOnly) << cmd;
    EXPECT_EQ(FakeLightroom::wayOf("get_all_photo_settings_database"), Way::Asynchronous);
    // The completion name cannot be derived from the command: this command gets "_completed" added
    // to its own name, while both exports share "export_complete".
    EXPECT_EQ(FakeLightroom::completionMessageOf("get_all_photo_settings_database"),
              QStringLiteral("get_all_photo_settings_database_completed"));
    for (const char* cmd : {"export_photos", "export_lumivane_data"}) {
        EXPECT_EQ(FakeLightroom::wayOf(cmd), Way::Asynchronous) << cmd;
        EXPECT_EQ(FakeLightroom::completionMessageOf(cmd), QStringLiteral("export_complete"));
    }
    for (const char* cmd : {"apply_style", "batch_photo_settings_database", "get_looks", "get_view_info", "undo",
                            "get_undo_status"})
        EXPECT_EQ(FakeLightroom::wayOf(cmd), Way::Synchronous) << cmd;
    // Command names are matched with their case, so "Undo" is not "undo".
    EXPECT_EQ(FakeLightroom::wayOf("Undo"), Way::Unknown);
}

TEST_F(FakeLightroomTest, SynchronousCommandsGetOneReplyLine)
{
    FakeLightroom& host = startConnected();
    // The view is asked for before "set_view" changes it, and the undo status before "rotate" adds
    // something to undo, so these rows see the starting values. An unknown command gets an error
    // reply, not silence, so a client does not wait for nothing.
    const struct {
        const char* request;
        QByteArray reply;
    } cases[] = {
        {R"({"cmd":"get_view_info"})", R"({"module_name":"library","secondary_view_name":"grid"})"},
        {R"({"cmd":"get_catalog_path"})", compact({{"path", host.catalogPath()}})},
        {R"({"cmd":"get_undo_status"})", R"({"can_redo":false,"can_undo":false})"},
        {R"({"cmd":"set_view","view_name":"survey"})", "{}"},
        {R"({"cmd":"start_periodic"})", "{}"},
        {R"({"cmd":"undo"})", "{}"},
        {R"({"cmd":"redo"})", "{}"},
        {R"({"cmd":"rotate","direction":"left"})", "{}"},
        {R"({"cmd":"get_looks","which_photos_desc":{}})", R"({"infos":[]})"}, // an empty catalog
        {R"({"cmd":"no_such_command"})", R"({"cmd":"no_such_command","error":"unknown command"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(ask(c.request), c.reply);
    }
    EXPECT_TRUE(host.catalogPath().startsWith(mOptions.catalogDir + "/"));
    // Started on a bare folder, the host leaves a placeholder catalog file there.
    EXPECT_TRUE(QFileInfo(host.catalogPath()).isFile());
    // A second line sent with one of the replies would still be in the buffer.
    EXPECT_TRUE(mClient.pending(Socket::Reply).isEmpty());
}

TEST_F(FakeLightroomTest, WriteOnlyCommandsGetNoReply)
{
    startConnected();
    for (const char* line : {R"({"cmd":"set_server_port","server_port":1})", R"({"cmd":"set_module","module_name":"develop"})",
                             R"({"cmd":"set_target_photo_settings_develop","settings":{}})",
                             R"({"cmd":"select_mask_develop","mask_id":"M"})", R"({"cmd":"delete_mask_develop"})",
                             R"({"cmd":"reset_all_develop_adjustments"})"})
        mClient.send(QByteArray(line) + '\n');
    // The first line on the reply socket is the answer to the probe that follows them.
    EXPECT_EQ(ask(R"({"cmd":"get_view_info"})"), QByteArray(R"({"module_name":"develop","secondary_view_name":"grid"})"));
    EXPECT_TRUE(mClient.pending(Socket::Reply).isEmpty());
}

TEST_F(FakeLightroomTest, AsynchronousCommandsCompleteOnTheMessageSocket)
{
    startConnected();
    const struct {
        const char* cmd;
        const char* completion;
    } cases[] = {
        {"export_photos", "export_complete"},
        {"export_lumivane_data", "export_complete"},
        {"get_all_photo_settings_database", "get_all_photo_settings_database_completed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        const QString jobID = QStringLiteral("job-") + c.cmd;
        // The job id is made from the command name, so a completion that belonged to another job
        // would not match.
        mClient.send(compact({{"cmd", c.cmd}, {"job_id", jobID}}) + '\n');
        const QJsonObject completion = parseObject(mClient.readMessage());
        EXPECT_EQ(completion.value("message").toString(), QString::fromLatin1(c.completion));
        EXPECT_EQ(completion.value("job_id").toString(), jobID);
    }
    // Nothing went to the reply socket.
    EXPECT_EQ(ask(R"({"cmd":"get_undo_status"})"), QByteArray(R"({"can_redo":false,"can_undo":false})"));
}

// --- built-in answers and the state ----------------------------------------------------------

TEST_F(FakeLightroomTest, ModuleAndViewFollowWhatKavoraSets)
{
    FakeLightroom& host = startConnected();
    mClient.send(R"({"cmd":"set_module","module_name":"develop"})" "\n");
    EXPECT_EQ(parseObject(ask(R"({"cmd":"get_view_info"})")).value("module_name").toString(), QStringLiteral("develop"));
    // With no reply to carry an error, an unknown module name is simply ignored and the previous
    // module stays.
    mClient.send(R"({"cmd":"set_module","module_name":"slideshow"})" "\n"); // not a module the host knows
    EXPECT_EQ(parseObject(ask(R"({"cmd":"get_view_info"})")).value("module_name").toString(), QStringLiteral("develop"));

    // Setting a view can change the module as well: "grid" leads from develop to library, and
    // "develop_before" leads back.
    EXPECT_EQ(ask(R"({"cmd":"set_view","view_name":"grid"})"), QByteArray("{}"));
    EXPECT_EQ(ask(R"({"cmd":"get_view_info"})"), QByteArray(R"({"module_name":"library","secondary_view_name":"grid"})"));
    EXPECT_EQ(ask(R"({"cmd":"set_view","view_name":"develop_before"})"), QByteArray("{}"));
    EXPECT_EQ(ask(R"({"cmd":"get_view_info"})"),
              QByteArray(R"({"module_name":"develop","secondary_view_name":"develop_before"})"));
    // An unknown view does get an error, since set_view has a reply, and the name is compared with
    // its case.
    EXPECT_EQ(parseObject(ask(R"({"cmd":"set_view","view_name":"Grid"})")).value("error").toString(),
              QStringLiteral("unknown view"));

    // These setters change the host from inside the process, without a command from the client,
    // and the next answer over the wire must show it.
    host.setModuleName("library");
    host.setSecondaryView("loupe");
    EXPECT_EQ(ask(R"({"cmd":"get_view_info"})"), QByteArray(R"({"module_name":"library","secondary_view_name":"loupe"})"));
    EXPECT_EQ(ask(R"({"cmd":"start_periodic"})"), QByteArray("{}"));
    EXPECT_TRUE(host.state().value("periodic_started").toBool());
}

TEST_F(FakeLightroomTest, UndoAndRedoActOnWhatKavoraChanged)
{
    FakeLightroom& host = startConnected();
    // The rotation counts turns: "right" adds one and "left" takes one away. In this test it goes
    // 0, 1, 2, by undo to 1 and 0, by redo to 1, and by "left" back to 0.
    auto rotation = [&host] { return host.state().value("catalog").toObject().value("rotation").toInt(); };
    auto undoStatus = [this] { return ask(R"({"cmd":"get_undo_status"})"); };

    ask(R"({"cmd":"rotate","direction":"right"})");
    ask(R"({"cmd":"rotate","direction":"right"})");
    EXPECT_EQ(rotation(), 2);
    EXPECT_EQ(undoStatus(), QByteArray(R"({"can_redo":false,"can_undo":true})"));
    ask(R"({"cmd":"undo"})");
    EXPECT_EQ(rotation(), 1);
    EXPECT_EQ(undoStatus(), QByteArray(R"({"can_redo":true,"can_undo":true})"));
    ask(R"({"cmd":"undo"})");
    ask(R"({"cmd":"undo"})"); // nothing left: counted, changes nothing
    EXPECT_EQ(rotation(), 0);
    EXPECT_EQ(undoStatus(), QByteArray(R"({"can_redo":true,"can_undo":false})"));
    ask(R"({"cmd":"redo"})");
    EXPECT_EQ(rotation(), 1);
    ask(R"({"cmd":"rotate","direction":"left"})"); // a new edit clears the redo stack
    EXPECT_EQ(rotation(), 0);
    EXPECT_EQ(undoStatus(), QByteArray(R"({"can_redo":false,"can_undo":true})"));
    // Three requests, although only two of them had something to undo.
    EXPECT_EQ(host.state().value("undo_requests").toInt(), 3);
    EXPECT_EQ(host.state().value("redo_requests").toInt(), 1);

    // Overrides the answer that follows from the history: until here undo was possible and redo
    // was not, and now it is the other way round.
    host.setUndoable(false, true);
    EXPECT_EQ(undoStatus(), QByteArray(R"({"can_redo":true,"can_undo":false})"));
}

TEST_F(FakeLightroomTest, StateSurvivesARestart)
{
    {
        FakeLightroom& host = startConnected();
        mClient.send(R"({"cmd":"set_module","module_name":"develop"})" "\n");
        ask(R"({"cmd":"rotate","direction":"right"})");
        // The state file is read only after stop(), when the host is done with it.
        host.stop();
    }
    const QJsonObject saved = QJsonDocument::fromJson([this] {
        QFile file(QDir(mOptions.catalogDir).filePath(FakeLightroom::kStateFileName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }()).object();
    EXPECT_EQ(saved.value("module_name").toString(), QStringLiteral("develop"));

    // The old client is dropped first, because its sockets and unread bytes belong to the stopped
    // host.
    mClient = WireClient();
    startConnected();
    EXPECT_EQ(parseObject(ask(R"({"cmd":"get_view_info"})")).value("module_name").toString(), QStringLiteral("develop"));
    // The undo history is saved too: the rotation made before the restart can still be undone
    // after it.
    EXPECT_EQ(ask(R"({"cmd":"get_undo_status"})"), QByteArray(R"({"can_redo":false,"can_undo":true})"));
}

TEST_F(FakeLightroomTest, CorruptStateFileStopsTheStartAndStaysAsItWas)
{
    const QString path = QDir(mOptions.catalogDir).filePath(FakeLightroom::kStateFileName);
    {
        // The inner scope closes the file, which puts its bytes on disk before the host looks for
        // them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"module_name\":");
    }
    // Made here and not with startHost(), which counts a failed start as a test failure.
    FakeLightroom host(mOptions);
    EXPECT_FALSE(host.start());
    EXPECT_TRUE(host.errorString().contains(FakeLightroom::kStateFileName));
    EXPECT_FALSE(host.isRunning());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A host that replaced the unreadable file with a fresh state would destroy what was in it, so
    // the bytes have to be the same after the failed start.
    EXPECT_EQ(file.readAll(), QByteArray("{\"module_name\":"));
}

// --- scripted replies ------------------------------------------------------------------------

TEST_F(FakeLightroomTest, ScriptedRepliesReplaceTheBuiltInOnes)
{
    FakeLightroom& host = startConnected();
    host.setReply("get_view_info", QJsonObject{{"module_name", "develop"}});
    EXPECT_EQ(ask(R"({"cmd":"get_view_info"})"), QByteArray(R"({"module_name":"develop"})"));

    // A scripted reply need not be an object; an array goes out as a line in the same way.
    host.setReply("batch_photo_settings_database", QJsonArray{1, 2});
    EXPECT_EQ(ask(R"({"cmd":"batch_photo_settings_database"})"), QByteArray("[1,2]"));

    // A handler works its answer out from the parsed request and takes the place of the built-in
    // command altogether, so no rotation is recorded below.
    host.setReplyHandler("rotate", [](const QJsonObject& inRequest) {
        return QJsonValue(QJsonObject{{"echo", inRequest.value("direction")}});
    });
    EXPECT_EQ(ask(R"({"cmd":"rotate","direction":"left"})"), QByteArray(R"({"echo":"left"})"));
    EXPECT_EQ(host.state().value("catalog").toObject().value("rotation").toInt(), 0); // its effect is replaced too

    // For an asynchronous command the scripted object is only the payload: the host adds the
    // message name and the job id of the request before it sends the completion.
    host.setReply("export_photos", QJsonObject{{"results", QJsonArray{QJsonObject{{"photoID", "P"}}}}});
    mClient.send(R"({"cmd":"export_photos","job_id":"J7"})" "\n");
    EXPECT_EQ(mClient.readMessage(), QByteArray(R"({"job_id":"J7","message":"export_complete","results":[{"photoID":"P"}]})"));

    host.clearReply("get_view_info");
    EXPECT_EQ(ask(R"({"cmd":"get_view_info"})"), QByteArray(R"({"module_name":"library","secondary_view_name":"grid"})"));
}

TEST_F(FakeLightroomTest, AHandlerMaySendMessagesFromTheHostThread)
{
    FakeLightroom& host = startConnected();
    // The handler runs on the host's own thread, in the middle of a command, so sending from there
    // must not wait for that same thread. The message and the reply travel on different sockets,
    // so the order in which the test reads them is free.
    host.setReplyHandler("start_periodic", [&host](const QJsonObject&) {
        host.sendTargetPhotoChanged({{"photo_id", "P1"}});
        return QJsonValue(QJsonObject());
    });
    EXPECT_EQ(ask(R"({"cmd":"start_periodic"})"), QByteArray("{}"));
    EXPECT_EQ(mClient.readMessage(), QByteArray(R"({"message":"target_photo_changed","photo_id":"P1"})"));
}

// --- faults ----------------------------------------------------------------------------------

TEST_F(FakeLightroomTest, DelayedReplyComesAfterTheDelay)
{
    FakeLightroom& host = startConnected();
    host.setFault("get_view_info", Fault::delayed(200));
    QElapsedTimer clock;
    // Started before the command is sent, so the measured time includes the full delay and can be
    // compared with exactly 200.
    clock.start();
    EXPECT_EQ(parseObject(ask(R"({"cmd":"get_view_info"})")).value("module_name").toString(), QStringLiteral("library"));
    EXPECT_GE(clock.elapsed(), 200);
}

// A reply later than Kavora's time-out arrives while Kavora waits for its next reply: the late
// one comes first, and the next command's own reply only after it.
TEST_F(FakeLightroomTest, LateReplyArrivesBeforeTheNextCommandsReply)
{
    FakeLightroom& host = startConnected();
    host.setFault("get_view_info", Fault::delayed(400).once());
    mClient.send(R"({"cmd":"get_view_info"})" "\n");
    ASSERT_TRUE(host.waitForCommand("get_view_info", kTimeoutMs));
    QElapsedTimer clock;
    clock.start();
    mClient.send(R"({"cmd":"get_undo_status"})" "\n");
    ASSERT_TRUE(host.waitForCommand("get_undo_status", kTimeoutMs));
    // The delay holds back the replies queued behind it as well: the answers keep the order of
    // their commands, even though the second was ready long before the first.
    EXPECT_EQ(mClient.readReply(), QByteArray(R"({"module_name":"library","secondary_view_name":"grid"})"));
    // The bound is 300 and not 400 because the clock starts only after the host has recorded the
    // command, when part of the delay may have passed.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(mClient.readReply(), QByteArray(R"({"can_redo":false,"can_undo":false})"));
}

TEST_F(FakeLightroomTest, StalledCommandsNeverAnswer)
{
    FakeLightroom& host = startConnected();
    host.setFault("undo", Fault::stalled());
    host.setFault("export_photos", Fault::stalled());
    mClient.send(R"({"cmd":"undo"})" "\n");
    mClient.send(R"({"cmd":"export_photos","job_id":"J"})" "\n");
    // The next lines on both sockets are those that follow: the stalled ones wrote nothing.
    EXPECT_EQ(ask(R"({"cmd":"get_undo_status"})"), QByteArray(R"({"can_redo":false,"can_undo":false})"));
    host.sendMessage({{"message", "probe"}});
    EXPECT_EQ(mClient.readMessage(), QByteArray(R"({"message":"probe"})"));
    host.clearFaults();
    // The completion that comes now must be for K. A fault that had merely put off the stalled job
    // would bring J first once the faults are cleared.
    mClient.send(R"({"cmd":"export_photos","job_id":"K"})" "\n");
    EXPECT_EQ(parseObject(mClient.readMessage()).value("job_id").toString(), QStringLiteral("K"));
}

TEST_F(FakeLightroomTest, SplitReplyArrivesInSeveralReads)
{
    FakeLightroom& host = startConnected();
    // Three pieces with pauses of 100 ms between them. Only two reads are demanded below, because
    // pieces that arrive before the reader gets to run are taken in one read.
    host.setFault("get_catalog_path", Fault::split(3, 100));
    mClient.send(R"({"cmd":"get_catalog_path"})" "\n");
    int reads = 0;
    const QByteArray line = mClient.readLine(Socket::Reply, &reads);
    EXPECT_EQ(line, compact({{"path", host.catalogPath()}}));
    EXPECT_GE(reads, 2);

    // A completion on the message socket can be split in the same way as a reply.
    host.setFault("export_photos", Fault::split(2, 100));
    mClient.send(R"({"cmd":"export_photos","job_id":"J"})" "\n");
    const QJsonObject completion = parseObject(mClient.readLine(Socket::Message, &reads));
    EXPECT_EQ(completion.value("job_id").toString(), QStringLiteral("J"));
    EXPECT_EQ(completion.value("message").toString(), QStringLiteral("export_complete"));
    EXPECT_GE(reads, 2);
}

// The link's tests need to know when a reply has really gone out, not when it was queued.
TEST_F(FakeLightroomTest, WrittenLinesAreStampedWhenTheSocketTakesThem)
{
    FakeLightroom& host = startConnected();
    host.setFault("get_view_info", Fault::delayed(300).once());
    mClient.send(R"({"cmd":"get_view_info"})" "\n");
    ASSERT_TRUE(host.waitForCommand("get_view_info", kTimeoutMs));
    // Gives the first line sent on the reply socket, or an entry with an empty line while there is
    // none. The transcript is fetched anew on each call, as the host's thread goes on changing it.
    auto reply = [&host] {
        for (const fakelr::TranscriptEntry& entry : host.transcript()) {
            if (!entry.received && entry.socket == Socket::Reply)
                return entry;
        }
        return fakelr::TranscriptEntry();
    };
    // Queued at once (on the host's thread, just after it recorded the command), written after
    // the delay.
    QElapsedTimer queued;
    queued.start();
    // The limit of 200 ms and the wait of 50 ms further down add up to 250, still inside the delay
    // of 300, so the line must be found queued but unwritten.
    while (reply().line.isEmpty() && queued.elapsed() < 200)
        QThread::msleep(1);
    EXPECT_FALSE(reply().line.isEmpty());
    EXPECT_EQ(reply().msecsWritten, -1);
    EXPECT_FALSE(host.waitForWritten(Socket::Reply, 50));
    EXPECT_TRUE(host.waitForWritten(Socket::Reply, kTimeoutMs));
    // Measures from queueing to writing. 250 instead of 300 leaves room for the delay starting a
    // little before the line is stamped.
    EXPECT_GE(reply().msecsWritten - reply().msecsSinceStart, 250);
    EXPECT_FALSE(mClient.readReply().isEmpty());

    EXPECT_TRUE(host.waitForWritten(Socket::Reply, 0)); // nothing left queued
}

TEST_F(FakeLightroomTest, MessagesForAnUnconnectedSocketAreNotWrittenYet)
{
    FakeLightroom& host = startHost();
    // True means that the message was accepted and queued; nobody is there to read it yet.
    ASSERT_TRUE(host.sendMessage(QJsonObject{{"message", "active_source_changed"}}));
    EXPECT_FALSE(host.waitForWritten(Socket::Message, 100));
    // The connection alone releases the queued line; nothing is sent a second time.
    ASSERT_TRUE(mClient.connectTo(host, Socket::Message));
    EXPECT_TRUE(host.waitForWritten(Socket::Message, kTimeoutMs));
    EXPECT_FALSE(mClient.readMessage().isEmpty());
}

TEST_F(FakeLightroomTest, MergedReplyHoldsTwoLinesInOneWrite)
{
    FakeLightroom& host = startConnected();
    host.setFault("undo", Fault::merged(R"({"extra":true})" "\n"));
    mClient.send(R"({"cmd":"undo"})" "\n");
    EXPECT_EQ(mClient.readReply(), QByteArray("{}"));
    // The first read took both lines together, and readReply() returned only the first, so the
    // extra one has to be in the buffer already.
    EXPECT_EQ(mClient.pending(Socket::Reply), QByteArray(R"({"extra":true})" "\n"));

    // The last argument asks for both messages in one write; the check on pending() would see two
    // separate writes as a missing second line.
    host.sendMessages({QJsonObject{{"message", "a"}}, QJsonObject{{"message", "b"}}}, true);
    EXPECT_EQ(mClient.readMessage(), QByteArray(R"({"message":"a"})"));
    EXPECT_EQ(mClient.pending(Socket::Message), QByteArray(R"({"message":"b"})" "\n"));
}

TEST_F(FakeLightroomTest, OversizedInvalidAndRawReplies)
{
    FakeLightroom& host = startConnected();
    // The size counts the line without its newline, here 3145728 bytes, and the line stays valid
    // JSON, so a reader can object only to its length.
    host.setFault("get_view_info", Fault::oversized(3 * 1024 * 1024).once());
    const QByteArray big = ask(R"({"cmd":"get_view_info"})");
    EXPECT_EQ(big.size(), 3 * 1024 * 1024);
    EXPECT_TRUE(QJsonDocument::fromJson(big).isObject());

    host.setFault("get_view_info", Fault::invalid().once());
    const QByteArray invalid = ask(R"({"cmd":"get_view_info"})");
    EXPECT_FALSE(invalid.isEmpty());
    EXPECT_TRUE(QJsonDocument::fromJson(invalid).isNull());

    host.setFault("get_view_info", Fault::raw("no newline yet").once());
    mClient.send(R"({"cmd":"get_view_info"})" "\n");
    // 14 is the length of the text. readBytes() leaves it in the buffer, so once the newline is
    // sent separately the whole comes out as one line.
    EXPECT_EQ(mClient.readBytes(Socket::Reply, 14), QByteArray("no newline yet"));
    host.sendRaw(Socket::Reply, "\n");
    EXPECT_EQ(mClient.readReply(), QByteArray("no newline yet"));

    // Each was once only: the next answer is the built-in one.
    EXPECT_EQ(ask(R"({"cmd":"get_view_info"})"), QByteArray(R"({"module_name":"library","secondary_view_name":"grid"})"));
}

TEST_F(FakeLightroomTest, FaultForEveryCommandAndCountedFaults)
{
    FakeLightroom& host = startConnected();
    Fault twice = Fault::invalid();
    // The count covers commands of any name: "undo" uses the first, "redo" the second, and the
    // next "undo" is answered normally.
    twice.times = 2;
    // An empty name sets the fault for every command.
    host.setFault(QString(), twice);
    EXPECT_TRUE(QJsonDocument::fromJson(ask(R"({"cmd":"undo"})")).isNull());
    EXPECT_TRUE(QJsonDocument::fromJson(ask(R"({"cmd":"redo"})")).isNull());
    EXPECT_EQ(ask(R"({"cmd":"undo"})"), QByteArray("{}"));

    // A fault named for a command wins over the one for every command.
    host.setFault(QString(), Fault::stalled());
    // The "undo" sent first is stalled by the general fault and writes nothing, so "R" is the
    // first line to arrive.
    host.setFault("redo", Fault::raw("R\n"));
    mClient.send(R"({"cmd":"undo"})" "\n");
    EXPECT_EQ(ask(R"({"cmd":"redo"})"), QByteArray("R"));
}

TEST_F(FakeLightroomTest, ClosingFaultClosesTheNamedSocket)
{
    FakeLightroom& host = startConnected();
    host.setFault("get_view_info", Fault::closing(Socket::Reply));
    mClient.send(R"({"cmd":"get_view_info"})" "\n");
    EXPECT_TRUE(mClient.waitForClosed(Socket::Reply));
    EXPECT_TRUE(mClient.pending(Socket::Reply).isEmpty());

    // A closing fault also works on a command that has no reply, as it needs no line to act on.
    host.setFault("set_module", Fault::closing(Socket::Message));
    mClient.send(R"({"cmd":"set_module","module_name":"develop"})" "\n");
    EXPECT_TRUE(mClient.waitForClosed(Socket::Message));

    host.closeSocket(Socket::Command);
    EXPECT_TRUE(mClient.waitForClosed(Socket::Command));
    QElapsedTimer clock;
    clock.start();
    // The client has seen the close, but the host updates its own record on another thread, so the
    // test polls for it up to the time-out.
    while (host.isConnected(Socket::Command) && clock.elapsed() < kTimeoutMs)
        QThread::msleep(5);
    EXPECT_FALSE(host.isConnected(Socket::Command));
}

TEST_F(FakeLightroomTest, BrokenPortsFiles)
{
    FakeLightroom& host = startHost();
    auto read = [&host] {
        QFile file(host.portsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The "User" bits repeat the owner's when the owner asks, so they are masked out before the
    // comparison.
    auto permissions = [&host] {
        return QFileInfo(host.portsFilePath()).permissions() &
               ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };

    ASSERT_TRUE(host.writePortsFile(PortsFileFault::WrongPort));
    const int wrong = QJsonDocument::fromJson(read()).object().value("receive_port").toInt();
    EXPECT_GT(wrong, 0);
    EXPECT_NE(wrong, host.port(Socket::Command));
    QTcpSocket probe;
    // The wrong port is a usable number on which nothing listens, so a reader of the file fails at
    // connecting and not at parsing.
    probe.connectToHost(QHostAddress::LocalHost, quint16(wrong));
    EXPECT_FALSE(probe.waitForConnected(kTimeoutMs));

    // Each fault breaks one thing only. 70000 lies above 65535, the highest port; the file that is
    // too big still parses to its three members. The zero case reads with a default of -1, so that
    // a missing member cannot pass for a port of 0.
    const struct {
        PortsFileFault fault;
        const char* name;
        std::function<void(const QByteArray&)> check;
    } cases[] = {
        {PortsFileFault::ZeroPort, "zero",
         [](const QByteArray& inBytes) { EXPECT_EQ(parseObject(inBytes).value("receive_port").toInt(-1), 0); }},
        {PortsFileFault::OutOfRange, "out of range",
         [](const QByteArray& inBytes) { EXPECT_EQ(parseObject(inBytes).value("receive_port").toInt(), 70000); }},
        {PortsFileFault::MissingMember, "missing member",
         [](const QByteArray& inBytes) {
             EXPECT_FALSE(parseObject(inBytes).contains("message_port"));
             EXPECT_TRUE(parseObject(inBytes).contains("sender_port"));
         }},
        {PortsFileFault::NotJson, "not JSON",
         [](const QByteArray& inBytes) {
             EXPECT_FALSE(inBytes.isEmpty());
             EXPECT_TRUE(QJsonDocument::fromJson(inBytes).isNull());
         }},
        {PortsFileFault::Empty, "empty", [](const QByteArray& inBytes) { EXPECT_TRUE(inBytes.isEmpty()); }},
        {PortsFileFault::TooBig, "too big",
         [](const QByteArray& inBytes) {
             EXPECT_GT(inBytes.size(), 1024 * 1024);
             EXPECT_EQ(parseObject(inBytes).size(), 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(host.writePortsFile(c.fault));
        c.check(read());
        EXPECT_EQ(permissions(), ownerOnly);
    }

    ASSERT_TRUE(host.writePortsFile(PortsFileFault::WorldWritable));
    // Here the content is right and only the permissions are wrong, which is why this fault stands
    // outside the table with its ownerOnly check.
    EXPECT_TRUE(permissions() & QFileDevice::WriteOther);
    EXPECT_EQ(parseObject(read()).value("receive_port").toInt(), host.port(Socket::Command));

    // Called without a fault it writes the correct file, and it must also undo the loose
    // permissions that the previous file left.
    ASSERT_TRUE(host.writePortsFile());
    EXPECT_EQ(permissions(), ownerOnly);
    EXPECT_EQ(parseObject(read()).value("message_port").toInt(), host.port(Socket::Message));
}

TEST_F(FakeLightroomTest, RemovesOnlyThePortsFileItWrote)
{
    FakeLightroom& host = startHost();
    host.removePortsFile();
    EXPECT_FALSE(host.portsFileExists());
    // A file that the host broke on purpose is still its own, so it must recognise it without
    // being able to read ports from it.
    ASSERT_TRUE(host.writePortsFile(PortsFileFault::NotJson));
    host.removePortsFile();
    EXPECT_FALSE(host.portsFileExists());

    // Another host has written its own since.
    ASSERT_TRUE(host.writePortsFile());
    QFile other(host.portsFilePath());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
    other.write(R"({"receive_port":1,"sender_port":2,"message_port":3})");
    // Closed before the host looks, so that the new content is on disk. The path has not changed,
    // so the host has to tell from the file itself that it is not its own.
    other.close();
    host.removePortsFile();
    EXPECT_TRUE(host.portsFileExists());
}

TEST_F(FakeLightroomTest, NoPortsFileUnlessAsked)
{
    mOptions.writePortsFile = false;
    FakeLightroom& host = startHost();
    EXPECT_FALSE(host.portsFileExists());
    // The option only stops the writing at the start; a direct call still writes the file.
    ASSERT_TRUE(host.writePortsFile());
    EXPECT_TRUE(host.portsFileExists());
}

TEST_F(FakeLightroomTest, PortsFileIsWrittenAgainWhenTheMessageSocketGoes)
{
    mOptions.rewritePortsFileOnDisconnect = true;
    FakeLightroom& host = startConnected();
    ASSERT_TRUE(QFile::remove(host.portsFilePath())); // as Kavora does after reading it
    mClient.socket(Socket::Message).disconnectFromHost();
    QElapsedTimer clock;
    clock.start();
    // The host notices the disconnection on its own thread, so the file turns up some time after
    // the call above returns.
    while (!host.portsFileExists() && clock.elapsed() < kTimeoutMs)
        QThread::msleep(5);
    EXPECT_TRUE(host.portsFileExists());
}

// --- messages --------------------------------------------------------------------------------

TEST_F(FakeLightroomTest, IncomingMessagesHaveTheirWireShape)
{
    // Fields of the target and settings messages are placed at the top level beside "message",
    // while those of the active source are wrapped in an "active_source" object. The members
    // arrive in alphabetical order of their keys.
    FakeLightroom& host = startConnected();
    host.sendTargetPhotoChanged({{"photo_id", "P1"}, {"module_name", "develop"}});
    host.sendTargetSettingsChanged({{"photo_id", "P1"}, {"mask_ids", QJsonArray{"M1"}}});
    host.sendActiveSourceChanged({{"source_type", "LrFolder"}, {"source_path", "/photos"}});
    host.sendCompletion("export_complete", "J1", {{"results", QJsonArray()}});
    EXPECT_EQ(mClient.readMessage(), QByteArray(R"({"message":"target_photo_changed","module_name":"develop","photo_id":"P1"})"));
    EXPECT_EQ(mClient.readMessage(), QByteArray(R"({"mask_ids":["M1"],"message":"target_settings_changed","photo_id":"P1"})"));
    EXPECT_EQ(mClient.readMessage(),
              QByteArray(R"({"active_source":{"source_path":"/photos","source_type":"LrFolder"},"message":"active_source_changed"})"));
    EXPECT_EQ(mClient.readMessage(), QByteArray(R"({"job_id":"J1","message":"export_complete","results":[]})"));
}

// A flood is written as the socket drains: copies the reader has not taken yet are never all in
// the host's memory, and the host answers commands meanwhile.
TEST_F(FakeLightroomTest, FloodArrivesWholeAndInOrderWhileTheHostStaysResponsive)
{
    FakeLightroom& host = startConnected();
    const QJsonObject message{{"message", "target_photo_changed"}, {"padding", QString(1000, 'x')}};
    const QByteArray line = compact(message);
    constexpr qint64 kCopies = 40000; // some 40 MB: far more than the sockets' buffers hold
    // The second field of statm is the number of resident pages, multiplied here by the page size.
    // The host shares this process, so copies that it piled up would show. Where the file cannot
    // be opened, both readings are 0 and the memory check has no effect.
    auto residentBytes = [] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return qint64(0);
        return statm.readAll().split(' ').value(1).toLongLong() * qint64(::sysconf(_SC_PAGESIZE));
    };
    const qint64 before = residentBytes();
    // Each line has 1047 bytes plus a newline, so 40000 copies make about 42 MB, well above the 16
    // MiB of growth allowed below. The call returns while nobody reads yet, and the message after
    // it must wait behind the last copy.
    ASSERT_TRUE(host.flood(kCopies, message));
    ASSERT_TRUE(host.sendMessage({{"message", "after"}}));
    EXPECT_EQ(ask(R"({"cmd":"get_undo_status"})"), QByteArray(R"({"can_redo":false,"can_undo":false})"));
    EXPECT_LT(residentBytes() - before, 16LL * 1024 * 1024);
    // The client has taken nothing so far, so the flood cannot have been written out.
    EXPECT_FALSE(host.waitForWritten(Socket::Message, 50));

    QList<fakelr::TranscriptEntry> sent;
    for (const fakelr::TranscriptEntry& entry : host.transcript()) {
        if (!entry.received && entry.socket == Socket::Message)
            sent.append(entry);
    }
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).line, line);
    // The flood is one entry that holds the line once and the number of copies in repeat, so the
    // transcript does not grow with the flood.
    EXPECT_EQ(sent.at(0).repeat, kCopies);
    EXPECT_EQ(sent.at(1).repeat, 1);

    // Stops at the first wrong line; otherwise a broken stream could cost one time-out for each
    // missing copy.
    for (qint64 i = 0; i < kCopies; ++i)
        ASSERT_EQ(mClient.readMessage(), line) << "copy " << i;
    EXPECT_EQ(mClient.readMessage(), QByteArray(R"({"message":"after"})"));
    EXPECT_TRUE(host.waitForWritten(Socket::Message, kTimeoutMs));
    // A flood of no copies is refused instead of being queued as an empty one.
    EXPECT_FALSE(host.flood(0, message));
}

TEST_F(FakeLightroomTest, MessagesWaitForTheMessageSocket)
{
    FakeLightroom& host = startHost();
    EXPECT_TRUE(host.sendMessage({{"message", "early"}}));
    ASSERT_TRUE(mClient.connectTo(host, Socket::Message));
    EXPECT_EQ(mClient.readMessage(), QByteArray(R"({"message":"early"})"));
}

TEST_F(FakeLightroomTest, StoppedHostSendsNothingAndClosesTheSockets)
{
    FakeLightroom& host = startConnected();
    host.stop();
    EXPECT_FALSE(host.isRunning());
    // After stop() a message is refused, unlike one for a running host whose message socket is not
    // connected, which is queued.
    EXPECT_FALSE(host.sendMessage({{"message", "late"}}));
    EXPECT_EQ(host.port(Socket::Command), 0);
    for (Socket s : {Socket::Command, Socket::Reply, Socket::Message})
        EXPECT_TRUE(mClient.waitForClosed(s));
}

// --- transcript ------------------------------------------------------------------------------

TEST_F(FakeLightroomTest, TranscriptRecordsLinesExactly)
{
    // The transcript file is written only where this option points, so it is set before the start.
    mOptions.transcriptFile = QDir(mOptions.catalogDir).filePath(FakeLightroom::kTranscriptFileName);
    FakeLightroom& host = startConnected();
    // The view name has a letter outside ASCII, to show that its UTF-8 bytes are recorded
    // unchanged. The host knows no such view, hence the error among the replies below.
    const QByteArray unicode = QStringLiteral("{\"cmd\":\"set_view\",\"view_name\":\"gr\u00efd\"}").toUtf8();
    mClient.send(" {\"cmd\" : \"undo\"}\r\n");            // spaces and a carriage return stay
    mClient.send("not json\n\n");                          // an unreadable line and an empty one
    mClient.send(R"({"cmd":"redo"})" "\n" + unicode + "\n"); // two lines in one write
    mClient.send(R"({"cmd":"get_undo)");                   // one line in two writes
    // Waiting between the two halves gives the host time to read the first one alone, so that it
    // has to keep it until the rest comes.
    ASSERT_TRUE(host.waitForLine("set_view", kTimeoutMs));
    mClient.send(R"(_status"})" "\n");
    QByteArray last;
    ASSERT_TRUE(host.waitForLine("get_undo_status", kTimeoutMs, &last));
    EXPECT_EQ(last, QByteArray(R"({"cmd":"get_undo_status"})"));

    const QList<QByteArray> expected = {" {\"cmd\" : \"undo\"}\r", "not json", "", R"({"cmd":"redo"})", unicode,
                                        R"({"cmd":"get_undo_status"})"};
    EXPECT_EQ(host.receivedLines(Socket::Command), expected);
    // Six lines came in but only four are commands: "not json" and the empty line are recorded as
    // lines and get no reply.
    EXPECT_EQ(host.receivedCommands().size(), 4);

    // The replies follow, in order, on the reply side of the transcript.
    EXPECT_EQ(mClient.readReply(), QByteArray("{}"));
    EXPECT_EQ(mClient.readReply(), QByteArray("{}"));
    EXPECT_EQ(parseObject(mClient.readReply()).value("error").toString(), QStringLiteral("unknown view"));
    EXPECT_EQ(mClient.readReply(), QByteArray(R"({"can_redo":false,"can_undo":false})"));
    QList<QByteArray> sent;
    for (const fakelr::TranscriptEntry& entry : host.transcript()) {
        if (!entry.received) {
            EXPECT_EQ(entry.socket, Socket::Reply);
            sent.append(entry.line);
        }
    }
    EXPECT_EQ(sent.size(), 4);
    EXPECT_EQ(sent.last(), QByteArray(R"({"can_redo":false,"can_undo":false})"));

    host.stop();
    QFile file(mOptions.transcriptFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Six received lines and four replies make at least ten. The first shows two spaces after "<":
    // one separates the columns, the other is the line's own leading space.
    const QList<QByteArray> fileLines = file.readAll().split('\n');
    ASSERT_GE(fileLines.size(), 10);
    EXPECT_TRUE(fileLines.at(0).endsWith(" command <  {\"cmd\" : \"undo\"}\r"));
    EXPECT_TRUE(fileLines.at(1).endsWith(" reply > {}"));

    host.clearTranscript();
    EXPECT_TRUE(host.transcript().isEmpty());
}

TEST_F(FakeLightroomTest, WaitForLineTimesOutAndStartsAtTheGivenIndex)
{
    FakeLightroom& host = startConnected();
    EXPECT_FALSE(host.waitForLine("undo", 50));
    ask(R"({"cmd":"undo"})");
    // The command has already arrived, and the wait finds it because it looks through what is
    // recorded, starting at index 0. With a start index of 1, as in the next check, the same
    // command no longer counts.
    EXPECT_TRUE(host.waitForCommand("undo", kTimeoutMs));
    EXPECT_FALSE(host.waitForCommand("undo", 50, nullptr, 1));
    // Read here, so the thread needs only a number and never touches the host object.
    const quint16 commandPort = host.port(Socket::Command);
    std::thread later([commandPort] {
        // A connection of its own: sockets belong to the thread that made them.
        QTcpSocket other;
        other.connectToHost(QHostAddress::LocalHost, commandPort);
        if (other.waitForConnected(kTimeoutMs)) {
            other.write(R"({"cmd":"undo"})" "\n");
            other.waitForBytesWritten(kTimeoutMs);
            other.disconnectFromHost();
        }
    });
    QJsonObject request;
    EXPECT_TRUE(host.waitForCommand("undo", kTimeoutMs, &request, 1));
    // The thread has to be joined before it goes out of scope, since destroying a running
    // std::thread ends the program.
    later.join();
    EXPECT_EQ(request.value("cmd").toString(), QStringLiteral("undo"));
}

TEST_F(FakeLightroomTest, OverlongLinesAreDroppedAndTheNextOneRead)
{
    mOptions.maxLineBytes = 100;
    FakeLightroom& host = startConnected();
    // The 150 a's already pass the limit of 100 but have no newline, so the 150 b's still belong
    // to the same line and the two count as one drop. The c's are the second, and "undo" is read
    // although it came in the same write.
    mClient.send(QByteArray(150, 'a'));
    mClient.send(QByteArray(150, 'b') + "\n");
    mClient.send(QByteArray(200, 'c') + "\n" + R"({"cmd":"undo"})" "\n");
    EXPECT_EQ(mClient.readReply(), QByteArray("{}"));
    EXPECT_EQ(host.droppedLineCount(), 2);
    EXPECT_EQ(host.receivedLines(), QList<QByteArray>{R"({"cmd":"undo"})"});
}

// --- Kavora's local server -------------------------------------------------------------------

TEST_F(FakeLightroomTest, SendsRequestsToKavorasLocalServer)
{
    FakeLightroom& host = startConnected();
    QByteArray request;
    // Hands the port over to the test thread, which must not announce it before the server
    // listens. A value of 0 says that listening failed.
    std::promise<quint16> listening;
    std::thread kavora([&request, &listening] {
        // Kavora's server side, with blocking calls on a thread of its own that owns its sockets.
        QTcpServer server;
        listening.set_value(server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0);
        if (!server.waitForNewConnection(kTimeoutMs))
            return;
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        while (!request.contains("\r\n\r\n") && peer->waitForReadyRead(kTimeoutMs))
            request += peer->readAll();
        // The body "Result: OK" is 10 bytes long, as Content-Length says.
        peer->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nResult: OK");
        peer->waitForBytesWritten(kTimeoutMs);
        peer->disconnectFromHost();
        // The socket may already be closed by now, and there is then nothing left to wait for.
        if (peer->state() != QAbstractSocket::UnconnectedState)
            peer->waitForDisconnected(kTimeoutMs);
    });
    const quint16 serverPort = listening.get_future().get();
    ASSERT_NE(serverPort, 0);
    mClient.send(compact({{"cmd", "set_server_port"}, {"server_port", serverPort}}) + '\n');
    EXPECT_EQ(host.waitForServerPort(kTimeoutMs), serverPort);

    const fakelr::ServerResponse response = host.sendServerRequest("target_photo_change", {{"uuid", "U 1"}});
    // The thread fills request, so it is joined before the test thread reads that variable.
    kavora.join();
    EXPECT_TRUE(response.ok) << qPrintable(response.error);
    EXPECT_EQ(response.httpStatus, 200);
    EXPECT_EQ(response.body, QByteArray("Result: OK"));
    // The name becomes the cmd parameter and the fields follow it, percent-encoded: the space in
    // "U 1" is sent as %20.
    EXPECT_TRUE(request.startsWith("GET /kavora?cmd=target_photo_change&uuid=U%201 HTTP/1.1\r\n")) << request.constData();
}

TEST_F(FakeLightroomTest, ServerRequestWithoutAnnouncedPortFails)
{
    FakeLightroom& host = startHost();
    // No client has announced a port, so there is nowhere to connect to; the call has to report
    // that in the response instead of waiting for a port.
    const fakelr::ServerResponse response = host.sendServerRequest("export_complete");
    EXPECT_FALSE(response.ok);
    EXPECT_FALSE(response.error.isEmpty());
}

} // namespace
