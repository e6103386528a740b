// The link against the stand-in host, in process, over the real wire.

#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include "FakeLightroom.h"
#include "Support/KVLinkTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using fakelr::Fault;
using fakelr::FakeLightroom;
using fakelr::PortsFileFault;
using fakelr::Socket;
using KVLinkTest::kWaitMs;
using KVLinkTest::waitUntil;
using KVLinkTest::Worker;

namespace {

// Counts lines, not occurrences: a line that holds the text twice still adds one. The match is a
// plain substring, so the text must be one that no other command's line contains; "undo", for
// example, would also count the get_undo_status lines.
int countContaining(const QList<QByteArray>& inLines, const char* inText)
{
    int count = 0;
    for (const QByteArray& l : inLines)
        count += l.contains(inText) ? 1 : 0;
    return count;
}

// Gives the expected text the type of the received lines, so that EXPECT_EQ and QList::count
// compare whole lines byte for byte. The expected text carries no newline, because the host's
// record of a line has none.
QByteArray line(const char* inJson)
{
    return QByteArray(inJson);
}

// Counts the emissions of a signal without arguments; runs on the emitting thread.
struct Counter {
    template <typename Signal>
    Counter(KVPluginAPI* inLink, Signal inSignal)
    {
        // A direct connection runs the lambda inside the emit itself, so the count is up to date
        // as soon as the emission returns, even when no event loop is running. A queued one would
        // hide emissions until the next dispatch.
        QObject::connect(inLink, inSignal, inLink, [this] { ++mCount; }, Qt::DirectConnection);
    }
    int count() const { return mCount.load(); }
    // Atomic because the increment may happen on one of the link's threads while the test thread
    // polls count().
    std::atomic<int> mCount{0};
};


// Names the suite. The link, the host, connectLink(), lineCount() and linesFrom() used below are
// inherited from the shared fixture.
class KVPluginAPITest : public KVLinkTest::LinkFixture {};

} // namespace

// Covers the handshake: the announcement must come before any other line, and a ports file that
// led to a connection is gone afterwards.
TEST_F(KVPluginAPITest, ConnectsToARunningHostAndAnnouncesFirst)
{
    connectLink(4242);
    const QList<QByteArray> lines = mHost->receivedLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), line(R"({"cmd":"set_server_port","server_port":4242})"));
    EXPECT_EQ(mHost->waitForServerPort(kWaitMs), 4242);
    EXPECT_FALSE(QFile::exists(KVPluginAPI::portsFilePath().path()));
    // Started once: a second start sends no second announcement.
    EXPECT_EQ(mLink->startConnection(1), kHXStatusOK);
    // A full round trip. Once undo has its reply, the host has read whatever was written before
    // it, so a second announcement would already be among the lines counted next.
    EXPECT_EQ(mLink->undo(), kHXStatusOK);
    EXPECT_EQ(mHost->receivedLines().count(line(R"({"cmd":"set_server_port","server_port":4242})")), 1);
    // The exact line with 4242 would miss a second announcement made for port 1, so this counts
    // announcements for any port.
    EXPECT_EQ(countContaining(mHost->receivedLines(), "set_server_port"), 1);
}

TEST_F(KVPluginAPITest, ConnectsToAHostThatStartsLater)
{
    HXLogCapture log;
    mLink = std::make_unique<KVPluginAPI>();
    Counter complete(mLink.get(), &KVPluginAPI::connectionComplete);
    // The host is not started yet, so this call only sets the connector going. The connection must
    // then come about without a further call from here.
    mLink->startConnection(7);
    // While the host is absent the connector polls quietly.
    EXPECT_FALSE(waitUntil([&] { return complete.count() > 0; }, 600));
    EXPECT_TRUE(log.events().isEmpty());
    ASSERT_TRUE(mHost->start());
    ASSERT_TRUE(waitUntil([&] { return complete.count() == 1; }));
    // The port given before the host existed is still the one announced once it is up.
    EXPECT_EQ(mHost->receivedLines().first(), line(R"({"cmd":"set_server_port","server_port":7})"));
}

TEST_F(KVPluginAPITest, CommandsBeforeTheConnectionFail)
{
    KVPluginAPI link;
    // Both outputs start with values that reveal what a failure does to them: the path has to stay
    // as it was, while the two flags start true and have to be cleared.
    HXQtPath path(QStringLiteral("/kept"));
    bool canUndo = true, canRedo = true;
    EXPECT_EQ(link.undo(), kHXStatusServiceNotRunning);
    EXPECT_EQ(link.setModule(1), kHXStatusServiceNotRunning);
    EXPECT_EQ(link.getCatalogPath(path), kHXStatusServiceNotRunning);
    EXPECT_EQ(path.path(), QStringLiteral("/kept"));
    EXPECT_EQ(link.getUndoStatus(canUndo, canRedo), kHXStatusServiceNotRunning);
    EXPECT_FALSE(canUndo);
    EXPECT_FALSE(canRedo);
    EXPECT_FALSE(link.isConnected());
}

// Fixes the wire text of the commands, member order and spacing included, so a change in how the
// JSON is built shows up here.
TEST_F(KVPluginAPITest, EachCommandWritesItsExactLine)
{
    connectLink();
    QString module, view;
    HXQtPath catalog;
    bool canUndo = false, canRedo = false;
    // The lambdas capture the output variables by reference, so those are declared first and still
    // hold their results after the loop. Module 0 is written as develop and 1 as library.
    const struct {
        const char* name;
        std::function<int()> call;
        const char* expected;
    } table[] = {
        {"setModule develop", [&] { return mLink->setModule(0); }, R"({"cmd":"set_module","module_name":"develop"})"},
        {"setModule library", [&] { return mLink->setModule(1); }, R"({"cmd":"set_module","module_name":"library"})"},
        {"getViewInfo", [&] { return mLink->getViewInfo(module, view); }, R"({"cmd":"get_view_info"})"},
        {"setView", [&] { return mLink->setView("grid"); }, R"({"cmd":"set_view","view_name":"grid"})"},
        {"setView before/after", [&] { return mLink->setView("develop_before_after_vert"); },
         R"({"cmd":"set_view","view_name":"develop_before_after_vert"})"},
        {"getCatalogPath", [&] { return mLink->getCatalogPath(catalog); }, R"({"cmd":"get_catalog_path"})"},
        {"startPeriodic", [&] { return mLink->startPeriodic(); }, R"({"cmd":"start_periodic"})"},
        {"rotate", [&] { return mLink->rotate("left"); }, R"({"cmd":"rotate","direction":"left"})"},
        {"undo", [&] { return mLink->undo(); }, R"({"cmd":"undo"})"},
        {"redo", [&] { return mLink->redo(); }, R"({"cmd":"redo"})"},
        {"getUndoStatus", [&] { return mLink->getUndoStatus(canUndo, canRedo); }, R"({"cmd":"get_undo_status"})"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // The number of lines so far is also the index of the next one. Passing it to waitForLine
        // as the start makes the predicate that accepts any line pick this row's line and not an
        // older one.
        const int before = lineCount();
        EXPECT_EQ(row.call(), kHXStatusOK);
        QByteArray received;
        // Write-only commands return before the host has read them.
        ASSERT_TRUE(mHost->waitForLine([](const QByteArray&) { return true; }, kWaitMs, &received, Socket::Command, before));
        EXPECT_EQ(received, line(row.expected));
        // One call, one line: with 5 lines before the call there must be 6 after it.
        EXPECT_EQ(lineCount(), before + 1);
    }
    // Filled by the getCatalogPath row above. Both sides go through HXQtPath, so they are compared
    // in the same normal form.
    EXPECT_EQ(catalog.path(), HXQtPath(mHost->catalogPath()).path());
}

TEST_F(KVPluginAPITest, RepliesAreReadAsTheCommandsSay)
{
    connectLink();
    const int before = lineCount();
    // Of the module numbers, 0 and 1 are the ones with a name on the wire. Another number is
    // refused before anything is written, which the count at the end of this test confirms.
    EXPECT_EQ(mLink->setModule(2), kHXStatusBadInput);

    mHost->setModuleName("develop");
    mHost->setSecondaryView("loupe");
    QString module, view;
    ASSERT_EQ(mLink->getViewInfo(module, view), kHXStatusOK);
    EXPECT_EQ(module, "develop");
    EXPECT_EQ(view, "loupe");
    // This reply carries the module alone. The view still holds "loupe" from the call before, so
    // it must be cleared and not left at its old value.
    mHost->setReply("get_view_info", QJsonObject{{"module_name", "library"}});
    ASSERT_EQ(mLink->getViewInfo(module, view), kHXStatusOK);
    EXPECT_EQ(module, "library");
    EXPECT_TRUE(view.isEmpty());

    // canRedo starts true and the reply omits can_redo, so a missing member has to be written out
    // as false and not merely skipped.
    bool canUndo = false, canRedo = true;
    mHost->setReply("get_undo_status", QJsonObject{{"can_undo", true}});
    ASSERT_EQ(mLink->getUndoStatus(canUndo, canRedo), kHXStatusOK);
    EXPECT_TRUE(canUndo);
    EXPECT_FALSE(canRedo);
    // canUndo is true from the call before. After a failed call both flags must read false, so
    // that a caller who ignores the status does not offer an undo on stale data.
    mHost->setFault("get_undo_status", Fault::invalid());
    EXPECT_EQ(mLink->getUndoStatus(canUndo, canRedo), kHXStatusBadInput);
    EXPECT_FALSE(canUndo);
    EXPECT_FALSE(canRedo);

    // No catalog path: the database must not land in the working folder.
    HXQtPath catalog(QStringLiteral("/kept"));
    // A reply without a path and one with an empty path are treated alike: bad input, with the
    // caller's path left as it was.
    mHost->setReply("get_catalog_path", QJsonObject{});
    EXPECT_EQ(mLink->getCatalogPath(catalog), kHXStatusBadInput);
    mHost->setReply("get_catalog_path", QJsonObject{{"path", ""}});
    EXPECT_EQ(mLink->getCatalogPath(catalog), kHXStatusBadInput);
    EXPECT_EQ(catalog.path(), "/kept");
    // Only the commands above went out: set_module with 2 wrote nothing.
    EXPECT_EQ(countContaining(linesFrom(before), "set_module"), 0);
}

// Replies carry no request id, so writing a command and reading its reply must happen as one unit
// per caller. Six threads sharing one link would otherwise swap replies.
TEST_F(KVPluginAPITest, ConcurrentCommandsEachGetTheirOwnReply)
{
    connectLink();
    // Echoes the tag of the request, which lets a thread tell its own reply from that of another.
    mHost->setReplyHandler("set_view", [](const QJsonObject& inRequest) {
        return QJsonValue(QJsonObject{{"echo", inRequest.value("view_name")}});
    });
    // Holds back the replies a little, so that other threads have time to arrive while one command
    // is still under way.
    mHost->setFault("set_view", Fault::delayed(1));
    constexpr int kThreads = 6;
    constexpr int kCommands = 15;
    std::atomic<int> mismatches{0}, failures{0};
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kCommands; ++i) {
                    // Unique per command: thread 2 in its fourth round sends "t2-3". A reply meant
                    // for another thread or another round therefore counts as a mismatch.
                    const QString tag = QStringLiteral("t%1-%2").arg(t).arg(i);
                    QJsonDocument reply;
                    if (mLink->sendCommand(QJsonObject{{"cmd", "set_view"}, {"view_name", tag}}, reply) != kHXStatusOK)
                        ++failures;
                    else if (reply.object().value("echo").toString() != tag)
                        ++mismatches;
                }
            });
        }
        // The counters and the host's lines are final only after all the threads have been joined.
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    // 6 threads times 15 commands makes 90 lines. The announcement contains set_server_port, not
    // set_view, so it does not disturb the count.
    EXPECT_EQ(countContaining(mHost->receivedLines(), "set_view"), kThreads * kCommands);
}

TEST_F(KVPluginAPITest, BrokenRepliesThatKeepTheStreamInStepFailOnlyTheirCommand)
{
    // In these rows the bytes sent still end with one newline, so the next reply starts at a line
    // boundary. The split reply arrives in two pieces and must be put together; the other two are
    // complete lines that fail to parse.
    const struct {
        const char* name;
        Fault fault;
        int status;
    } table[] = {
        {"split", Fault::split(4, 20), kHXStatusOK},
        {"not JSON", Fault::invalid(), kHXStatusBadInput},
        {"raw bytes", Fault::raw("]]\n"), kHXStatusBadInput},
    };
    connectLink();
    Counter lost(mLink.get(), &KVPluginAPI::connectionLost);
    mHost->setModuleName("develop");
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        HXLogCapture log;
        // The fault hits the next get_view_info and is then used up, so a row leaves nothing
        // behind for the next one.
        mHost->setFault("get_view_info", row.fault.once());
        QString module, view;
        EXPECT_EQ(mLink->getViewInfo(module, view), row.status);
        if (row.status != kHXStatusOK) {
            EXPECT_GE(log.countStatus(row.status), 1);
        }
        // The proof that the stream is in step: the command right after the broken reply must get
        // its own answer over the same connection.
        HXQtPath catalog;
        EXPECT_EQ(mLink->getCatalogPath(catalog), kHXStatusOK);
        EXPECT_EQ(catalog.path(), HXQtPath(mHost->catalogPath()).path());
    }
    EXPECT_TRUE(mLink->isConnected());
    // Waits out the full 100 ms, because a loss could be reported shortly after the commands have
    // returned.
    EXPECT_FALSE(waitUntil([&] { return lost.count() > 0; }, 100));
}

// Without request ids a reply can be matched to its command only while the stream is in step:
// whatever breaks that loses the link, and the next command gets its own reply on the next
// connection, never the old one's.
TEST_F(KVPluginAPITest, ALateOrPartialReplyIsNeverTakenForTheNextCommand)
{
    constexpr int kTimeoutMs = 400;
    constexpr qsizetype kCap = 1024 * 1024;
    // The numbers are chosen to hit one limit at a time. A reply delayed by 700 ms misses the 400
    // ms time-out; 512 KiB without a newline stays under the 1 MiB cap, so the time-out ends it; 3
    // MiB passes the cap and fails as too large.
    const struct {
        const char* name;
        Fault fault;
        int status;            // of the command the fault hits
    } table[] = {
        {"late", Fault::delayed(kTimeoutMs + 300), kHXStatusTimeout},
        {"partial, the rest late", Fault::split(2, kTimeoutMs + 300), kHXStatusTimeout},
        {"long without a newline", Fault::raw(QByteArray(kCap / 2, 'x')), kHXStatusTimeout},
        {"over the cap without a newline", Fault::raw(QByteArray(3 * kCap, 'x')), kHXStatusTooLarge},
        {"a second line after the reply", Fault::merged("{\"module_name\":\"stray\"}\n"), kHXStatusOK},
    };
    FakeLightroom::Options options;
    options.rewritePortsFileOnDisconnect = true;   // offers a new connection, as the plug-in's Start does
    mHost = KVLinkTest::makeHost(options);
    connectLink(4242, kCap);
    // Set after connecting and well below the delays in the table, so that the slow rows run into
    // the time-out and the test stays short.
    mLink->setReplyTimeoutMs(kTimeoutMs);
    Counter complete(mLink.get(), &KVPluginAPI::connectionComplete);
    QStringList reasons;
    QObject::connect(mLink.get(), &KVPluginAPI::connectionLost, [&](const QString& inReason) { reasons << inReason; });
    mHost->setModuleName("develop");
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        reasons.clear();
        // Taken before the fault. Completions add up over the rows, so a reconnect shows as
        // exactly one more than this.
        const int connections = complete.count();
        mHost->setFault("get_view_info", row.fault.once());
        QString module, view;
        EXPECT_EQ(mLink->getViewInfo(module, view), row.status);
        HXQtPath catalog;
        if (row.status == kHXStatusOK) {
            EXPECT_EQ(module, "develop");
            // The stray line waits on the reply socket: this command's reply could not be told
            // from it.
            EXPECT_EQ(mLink->getCatalogPath(catalog), kHXStatusServiceNotRunning);
        }
        // Lost: the next command is not even sent.
        EXPECT_FALSE(mLink->isConnected());
        // The refusal must come from the link itself. An unchanged line count shows that the
        // command did not reach the host.
        const int sent = lineCount();
        EXPECT_EQ(mLink->getCatalogPath(catalog), kHXStatusServiceNotRunning);
        EXPECT_EQ(lineCount(), sent);

        // The sockets close, the host offers a new connection, and the link takes it.
        ASSERT_TRUE(waitUntil([&] { return complete.count() == connections + 1; }));
        // The list was cleared at the start of the row, so one entry means one report per loss,
        // although several commands failed in the meantime.
        ASSERT_EQ(reasons.size(), 1);
        EXPECT_TRUE(reasons.first().contains("get_view_info") || reasons.first().contains("get_catalog_path"))
            << reasons.first().toStdString();
        ASSERT_TRUE(mLink->isConnected());
        // Two different commands on the new connection: had a late or stray reply been carried
        // over, one of them would get the wrong content.
        ASSERT_EQ(mLink->getCatalogPath(catalog), kHXStatusOK);
        EXPECT_EQ(catalog.path(), HXQtPath(mHost->catalogPath()).path());
        ASSERT_EQ(mLink->getViewInfo(module, view), kHXStatusOK);
        EXPECT_EQ(module, "develop");
    }
}

TEST_F(KVPluginAPITest, ADeadCommandOrReplySocketLosesTheLinkAndALaterConnectionWorks)
{
    FakeLightroom::Options options;
    options.rewritePortsFileOnDisconnect = true;
    mHost = KVLinkTest::makeHost(options);
    connectLink();
    // Bounds the case where the request still goes out but no answer can come back: undo then ends
    // as a time-out after 500 ms.
    mLink->setReplyTimeoutMs(500);
    Counter complete(mLink.get(), &KVPluginAPI::connectionComplete);
    Counter lost(mLink.get(), &KVPluginAPI::connectionLost);
    Counter closed(mLink.get(), &KVPluginAPI::messageSocketClosed);
    // The two rows differ in timing. The first arms a fault that closes the reply socket when undo
    // arrives; the second closes the command socket at once, before undo is called.
    const struct {
        const char* name;
        std::function<void()> kill;
    } table[] = {
        {"reply socket", [&] { mHost->setFault("undo", Fault::closing(Socket::Reply).once()); }},
        {"command socket", [&] { mHost->closeSocket(Socket::Command); }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const int connections = complete.count();
        const int losses = lost.count();
        row.kill();
        // Closed, or (the kernel took the request for the dead socket) no answer in time.
        const int status = mLink->undo();
        EXPECT_TRUE(status == kHXStatusClosed || status == kHXStatusTimeout) << status;
        // The failed undo has already taken the link down, so redo is refused without waiting for
        // a time-out of its own.
        EXPECT_EQ(mLink->redo(), kHXStatusServiceNotRunning);
        ASSERT_TRUE(waitUntil([&] { return complete.count() == connections + 1; }));
        // Two commands failed, yet the loss is reported once.
        EXPECT_EQ(lost.count(), losses + 1);
        EXPECT_EQ(mLink->undo(), kHXStatusOK);
    }
    // The link closing its own message socket is no quit of the host.
    EXPECT_EQ(closed.count(), 0);

    // With the host stopped no new connection is offered, unlike in the rows above, so the writes
    // below meet a peer that is gone.
    mHost->stop();
    // Writing to a peer that is gone fails; it never raises a signal that kills the process.
    int status = kHXStatusOK;
    // setModule does not wait for a reply, and the system may still accept a write or two after
    // the peer has closed. The loop repeats until a write fails, 50 times at most; i % 2 keeps to
    // the valid modules 0 and 1.
    for (int i = 0; i < 50 && status == kHXStatusOK; ++i)
        status = mLink->setModule(i % 2);
    EXPECT_EQ(status, kHXStatusClosed);
    // Here the host itself closed the message socket, so this time the signal is due, and due
    // once.
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
}

TEST_F(KVPluginAPITest, BadPortsFilesAreRefusedAndLoggedOncePerChange)
{
    ASSERT_TRUE(mHost->start());
    // Driven through connectToPlugin and not startConnection: each call is one attempt with a
    // status to check, and no connector polls alongside and changes the counts.
    KVPluginAPI link;
    // The logged column tells apart what is reported on sight from what stays quiet. An empty file
    // and a port with nobody behind it give an error status without a log line in the first three
    // attempts.
    const struct {
        PortsFileFault fault;
        int status;
        bool logged;
    } table[] = {
        {PortsFileFault::ZeroPort, kHXStatusBadInput, true},
        {PortsFileFault::OutOfRange, kHXStatusBadInput, true},
        {PortsFileFault::MissingMember, kHXStatusBadInput, true},
        {PortsFileFault::NotJson, kHXStatusBadInput, true},
        {PortsFileFault::TooBig, kHXStatusTooLarge, true},
        {PortsFileFault::WorldWritable, kHXStatusBadInput, true},
        {PortsFileFault::Empty, kHXStatusUnreadable, false},
        {PortsFileFault::WrongPort, kHXStatusIOError, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(int(row.fault));
        ASSERT_TRUE(mHost->writePortsFile(row.fault));
        HXLogCapture log;
        int told = 0;
        const QMetaObject::Connection watch =
            QObject::connect(&link, &KVPluginAPI::portsFileProblem, [&told](const QString&) { ++told; });
        // Three attempts on the same file: the status comes back each time, but the log line and
        // the signal come once, since a polling connector would otherwise repeat them endlessly.
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_EQ(link.connectToPlugin(1), row.status);
        EXPECT_EQ(log.events().size(), row.logged ? 1 : 0);
        EXPECT_EQ(told, row.logged ? 1 : 0);
        // An empty file may be one the plug-in is writing: it is said only once it stays empty.
        if (row.fault == PortsFileFault::Empty) {
            // Runs past the grace count by three, so the test sees both that the report is made
            // and that it is not made again afterwards.
            for (int attempt = 0; attempt < KVPluginAPI::kEmptyPortsFileGraceAttempts + 3; ++attempt)
                EXPECT_EQ(link.connectToPlugin(1), row.status);
            EXPECT_EQ(log.events().size(), 1);
            EXPECT_EQ(told, 1);
        }
        // The lambda writes to told, which ends with this round of the loop, so the connection has
        // to be cut before the next round.
        QObject::disconnect(watch);
        EXPECT_FALSE(link.isConnected());
        // A refused file stays where it is; a file is removed when the connection succeeds, as the
        // end of this test shows.
        EXPECT_TRUE(QFile::exists(KVPluginAPI::portsFilePath().path()));
    }
    // No file at all has a status of its own, distinct from an empty or a malformed one.
    QFile::remove(KVPluginAPI::portsFilePath().path());
    EXPECT_EQ(link.connectToPlugin(1), kHXStatusNotFound);
    ASSERT_TRUE(mHost->writePortsFile());
    EXPECT_EQ(link.connectToPlugin(1), kHXStatusOK);
    EXPECT_TRUE(link.isConnected());
    EXPECT_FALSE(QFile::exists(KVPluginAPI::portsFilePath().path()));
}

TEST_F(KVPluginAPITest, IncomingMessagesBecomeSignals)
{
    // The small cap of 4096 bytes lets a line of some 8000 bytes be too long without sending
    // megabytes.
    connectLink(4242, 4096);
    QList<KVTargetPhotoChangedMsg> target;
    QList<KVTargetPhotoSettingsChangedMsg> settings;
    QList<KVActiveSource> source;
    QObject::connect(mLink.get(), &KVPluginAPI::targetPhotoChanged, [&](const KVTargetPhotoChangedMsg& m) { target.append(m); });
    QObject::connect(mLink.get(), &KVPluginAPI::targetPhotoSettingsChanged,
                     [&](const KVTargetPhotoSettingsChangedMsg& m) { settings.append(m); });
    QObject::connect(mLink.get(), &KVPluginAPI::activeSourceChanged, [&](const KVActiveSource& m) { source.append(m); });
    HXLogCapture log;

    mHost->sendTargetPhotoChanged(QJsonObject{{"photo_id", "p1"}, {"orientation", "BC"}, {"module_name", "develop"}});
    // Two messages in one write are both delivered.
    mHost->sendMessages({QJsonObject{{"message", "target_settings_changed"}, {"photo_id", "p1"}, {"mask_id", "m"}},
                         QJsonObject{{"message", "active_source_changed"},
                                     {"active_source", QJsonObject{{"source_type", "LrFolder"}, {"source_path", "/trip"}}}}},
                        true);
    // Message names are matched with regard to case, so this one is unknown: it is logged and must
    // not show up among the target messages.
    mHost->sendMessage(QJsonObject{{"message", "Target_Photo_Changed"}, {"photo_id", "x"}});
    mHost->sendRaw(Socket::Message, "not json\n");
    // A line over the cap is refused; the messages after it still arrive.
    mHost->sendRaw(Socket::Message, "{\"message\":\"target_photo_changed\",\"x\":\"" + QByteArray(8000, 'x') + "\"}\n");
    mHost->sendActiveSourceChanged(QJsonObject{{"source_type", "LrCollection"}, {"source_path", "/c"}});
    // The collection message is sent last on the same socket, so once it has arrived the ones
    // before it have been dealt with and the counts below are final.
    ASSERT_TRUE(waitUntil([&] { return source.count() == 2; }));

    ASSERT_EQ(target.count(), 1);
    const auto targetMsg = target.at(0);
    EXPECT_EQ(targetMsg.photo_id, "p1");
    // The orientation travels as a two-letter code and is delivered as a number: "BC" becomes 6.
    EXPECT_EQ(targetMsg.orientation, 6);
    EXPECT_EQ(targetMsg.module_name, "develop");
    ASSERT_EQ(settings.count(), 1);
    EXPECT_EQ(settings.at(0).mask_id, "m");
    EXPECT_EQ(source.at(0).source_path.path(), "/trip");
    // The path depends on the type of the source: the folder keeps "/trip", while the "/c" sent
    // with a collection is left out.
    EXPECT_TRUE(source.at(1).source_path.isEmpty());
    EXPECT_TRUE(log.contains("Target_Photo_Changed"));
    EXPECT_TRUE(log.contains("Unknown message"));
    EXPECT_EQ(log.countStatus(kHXStatusTooLarge), 1);
}

// The host floods while the GUI thread is busy elsewhere (it dispatches nothing here).
TEST_F(KVPluginAPITest, AFloodOfMessagesWaitsInABoundedQueue)
{
    connectLink();
    QStringList targets;
    QObject::connect(mLink.get(), &KVPluginAPI::targetPhotoChanged,
                     [&](const KVTargetPhotoChangedMsg& inMsg) { targets << inMsg.photo_id; });
    HXLogCapture log;
    // Sleeps between checks and does not process events, so messages are read on the link's side
    // while none is delivered here. Ends with false if the number read is short after two minutes
    // or goes past the one asked for.
    auto readWithoutDispatching = [&](qint64 inCount) {
        QDeadlineTimer deadline(120000);
        while (mLink->messagesRead() < inCount && !deadline.hasExpired())
            QThread::msleep(10);
        return mLink->messagesRead() == inCount;
    };

    constexpr int kFlood = 1000000;
    ASSERT_TRUE(mHost->flood(kFlood, QJsonObject{{"message", "target_photo_changed"}, {"photo_id", "flood"}}));
    ASSERT_TRUE(mHost->sendTargetPhotoChanged(QJsonObject{{"photo_id", "latest"}}));
    // messagesRead() keeps counting over the whole connection: 1,000,001 after this step and
    // 1,003,001 after the next flood.
    ASSERT_TRUE(readWithoutDispatching(kFlood + 1));
    // Each one superseded the one before: only the latest waits.
    EXPECT_EQ(mLink->queuedMessageCount(), 1);

    // Messages that supersede nothing fill the queue to its bound and no further.
    constexpr int kOthers = 3000;
    ASSERT_TRUE(mHost->flood(kOthers, QJsonObject{{"message", "progress"}}));
    ASSERT_TRUE(readWithoutDispatching(kFlood + 1 + kOthers));
    EXPECT_EQ(mLink->queuedMessageCount(), KVMessageQueue::kDefaultMaxMessages);

    // waitUntil dispatches events, which is what empties the queue at last.
    ASSERT_TRUE(waitUntil([&] { return mLink->queuedMessageCount() == 0 && !targets.isEmpty(); }));
    EXPECT_EQ(targets, QStringList{QStringLiteral("latest")});
    // The waiting target message holds one place, so the bound less one is left for the others.
    // With a bound of 1000, for instance, 999 would fit and 3000 - 999 = 2001 would be dropped.
    const qint64 dropped = kOthers - (KVMessageQueue::kDefaultMaxMessages - 1);
    int dropLines = 0;
    for (const HXLogEntry& e : log.entries())
        dropLines += e.text.contains(QStringLiteral("Dropped %1 incoming message(s)").arg(dropped)) ? 1 : 0;
    // The drops are summed up in one line with their number; a line for each would turn a flood of
    // messages into a flood of the log.
    EXPECT_EQ(dropLines, 1);
    // The link goes on as before.
    mHost->sendTargetPhotoChanged(QJsonObject{{"photo_id", "after"}});
    ASSERT_TRUE(waitUntil([&] { return targets.size() == 2; }));
    EXPECT_EQ(targets.last(), "after");
}

TEST_F(KVPluginAPITest, AHugeUnknownMessageLeavesABoundedLogLine)
{
    connectLink();
    HXLogCapture log;
    // About 10 MiB in one line, which the default cap still lets through: the message is parsed
    // and found unknown, not refused for its length.
    const QByteArray huge = "{\"message\":\"hello\",\"blob\":\"" + QByteArray(10 * 1024 * 1024, 'x') + "\"}\n";
    ASSERT_TRUE(mHost->sendRaw(Socket::Message, huge));
    // The longer limit allows for sending and parsing the large line. It also ensures that the
    // loop below finds at least one entry to check.
    ASSERT_TRUE(waitUntil([&] { return log.contains("Unknown message from Lightroom"); }, 30000));
    for (const HXLogEntry& e : log.entries()) {
        if (!e.text.contains("Unknown message"))
            continue;
        // The line names the message and gives its size in place of its content. The size leaves
        // out the closing newline, hence one byte less than was sent.
        EXPECT_LT(e.text.size(), 400);
        EXPECT_TRUE(e.text.contains("(\"hello\")"));
        EXPECT_TRUE(e.text.contains(QStringLiteral("(%1 bytes)").arg(huge.size() - 1)));
    }
}

namespace {

// Counts the paint events it gets while the link waits for a reply.
class PaintCounter : public QWidget {
public:
    // The link is borrowed, not owned, and must outlive the window, because a late paint event
    // still asks it for its state.
    explicit PaintCounter(const KVPluginAPI* inLink) : mLink(inLink) { resize(200, 100); }
    int paintsWhileWaiting = 0;

protected:
    // Paints outside a wait are not counted, so the first paint after show() cannot pass for one
    // made during the wait.
    void paintEvent(QPaintEvent*) override
    {
        if (mLink->isWaitingForReply())
            ++paintsWhileWaiting;
    }

private:
    const KVPluginAPI* mLink;
};

} // namespace

TEST_F(KVPluginAPITest, ALongWaitOnTheGuiThreadKeepsPaintingDropsInputAndHoldsMessagesBack)
{
    connectLink();
    Counter started(mLink.get(), &KVPluginAPI::replyWaitStarted);
    Counter ended(mLink.get(), &KVPluginAPI::replyWaitEnded);
    QStringList targets;
    QObject::connect(mLink.get(), &KVPluginAPI::targetPhotoChanged,
                     [&](const KVTargetPhotoChangedMsg& inMsg) { targets << inMsg.photo_id; });
    PaintCounter window(mLink.get());
    auto* field = new QLineEdit(&window);
    window.show();
    field->setFocus();
    // The predicate stays false on purpose: this runs the event loop for 50 ms, so that showing
    // the window and its first paint are over before the wait begins.
    waitUntil([] { return false; }, 50);

    mHost->setModuleName("develop");
    // The times are counted from the moment the wait notice is due: the events below come 300 ms
    // after it, the look at the targets at 600 ms and the reply at 900 ms, so both timers fire
    // inside the wait.
    mHost->setFault("get_view_info", Fault::delayed(KVPluginAPI::kReplyWaitNoticeMs + 900).once());
    int nested = -1;
    // Starts true, so the test fails if the inner timer does not fire at all.
    bool targetsDuringWait = true;
    // Must be set up before getViewInfo, which blocks this thread. The timer can fire during the
    // call only because the waiting link keeps processing events.
    QTimer::singleShot(KVPluginAPI::kReplyWaitNoticeMs + 300, &window, [&] {
        // The user types, clicks and the window repaints while the host is slow; the host
        // reports a new target photo meanwhile.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(field, &press);
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(field, &click);
        window.update();
        mHost->sendTargetPhotoChanged(QJsonObject{{"photo_id", "during"}});
        // A second command from the window would wait for the one that waits.
        nested = mLink->undo();
        QTimer::singleShot(300, &window, [&] { targetsDuringWait = !targets.isEmpty(); });
    });
    HXLogCapture log;
    QString module, view;
    EXPECT_EQ(mLink->getViewInfo(module, view), kHXStatusOK);
    EXPECT_EQ(module, "develop");
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(mLink->isWaitingForReply());
    // A nested command is refused at once. Letting it wait would deadlock, since the outer call it
    // waits for cannot return before it does.
    EXPECT_EQ(nested, kHXStatusBusy);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_GE(window.paintsWhileWaiting, 1);
    EXPECT_FALSE(targetsDuringWait);
    // Still empty after the call has returned: the held-back message is delivered by the event
    // loop, not from inside getViewInfo.
    EXPECT_TRUE(targets.isEmpty());
    EXPECT_TRUE(log.contains("Ignored 1 key press(es) and 1 click(s)"));
    // Afterwards the held-back message arrives, and input works again.
    ASSERT_TRUE(waitUntil([&] { return targets.size() == 1; }));
    EXPECT_EQ(targets.first(), "during");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(field, &press);
    EXPECT_EQ(field->text(), "b");
    EXPECT_TRUE(mLink->isConnected());
    EXPECT_EQ(mLink->undo(), kHXStatusOK);
}

TEST_F(KVPluginAPITest, AsynchronousCommandsWaitForTheirCompletion)
{
    connectLink();
    mHost->setReply("export_photos", QJsonObject{{"results", QJsonArray{QJsonObject{{"photoID", "a"}, {"path", "/e/a.jpg"}}}}});
    QJsonDocument completion;
    {
        // The call blocks until the completion is dispatched on the main thread, so it has to run
        // on another one.
        Worker worker([&] { return mLink->sendAsyncCommand(QJsonObject{{"cmd", "export_photos"}}, completion); });
        ASSERT_TRUE(worker.waitDone());
        EXPECT_EQ(worker.status(), kHXStatusOK);
    }
    QJsonObject request;
    ASSERT_TRUE(mHost->waitForCommand("export_photos", kWaitMs, &request));
    EXPECT_EQ(completion.object().value("message").toString(), "export_complete");
    // The caller gave no job id, so the link put one into the request. The completion is matched
    // to the waiting call by that id.
    EXPECT_EQ(completion.object().value("job_id").toString(), request.value("job_id").toString());
    EXPECT_FALSE(request.value("job_id").toString().isEmpty());
    EXPECT_EQ(completion.object().value("results").toArray().size(), 1);

    // A given job id is used as it is, and may be used again once its job is over.
    for (int i = 0; i < 2; ++i) {
        Worker worker([&] { return mLink->sendAsyncCommand(QJsonObject{{"cmd", "export_lumivane_data"}}, completion, "sample-1"); });
        ASSERT_TRUE(worker.waitDone());
        EXPECT_EQ(worker.status(), kHXStatusOK);
        EXPECT_EQ(completion.object().value("job_id").toString(), "sample-1");
    }

    // On the main thread the completion could never be dispatched: refused, nothing sent.
    const int before = lineCount();
    EXPECT_EQ(mLink->sendAsyncCommand(QJsonObject{{"cmd", "export_photos"}}, completion), kHXStatusBadInput);
    EXPECT_EQ(lineCount(), before);

    // A completion for a job nobody waits for changes nothing.
    mHost->sendCompletion("export_complete", "nobody");
    EXPECT_EQ(mLink->undo(), kHXStatusOK);
}

// The job table can be used without a connection, so it is tested directly here. If a second entry
// were allowed to replace the first, the first waiter would be left without its completion.
TEST_F(KVPluginAPITest, DuplicatePendingJobIdIsRefused)
{
    KVPluginAPI link;
    QPromise<QJsonDocument> first, second;
    EXPECT_EQ(link.registerJob("J", &first), kHXStatusOK);
    EXPECT_EQ(link.registerJob("J", &second), kHXStatusBadInput);
    link.completeJob("J", QJsonDocument(QJsonObject{{"job_id", "J"}}));
    EXPECT_TRUE(first.future().isFinished());
    EXPECT_EQ(first.future().result().object().value("job_id").toString(), "J");
    EXPECT_FALSE(second.future().isFinished());
    // Takes the entry out of the table, which refers to the caller's promise; a completion that
    // comes later then has no promise to touch.
    link.unregisterJob("J");
    link.completeJob("J", QJsonDocument());      // unknown now: ignored
}

TEST_F(KVPluginAPITest, ClosingTheMessageSocketReleasesWaiters)
{
    connectLink();
    Counter closed(mLink.get(), &KVPluginAPI::messageSocketClosed);
    // The job gets no completion, so the worker stays in its wait until something else ends it.
    mHost->setFault("export_photos", Fault::stalled());
    QJsonDocument completion;
    Worker worker([&] { return mLink->sendAsyncCommand(QJsonObject{{"cmd", "export_photos"}}, completion); });
    // The socket may be closed only after the command has arrived. Closed earlier, the call would
    // fail on sending, and the release of a waiting call would go untested.
    ASSERT_TRUE(mHost->waitForCommand("export_photos", kWaitMs));
    mHost->closeSocket(Socket::Message);
    ASSERT_TRUE(worker.waitDone());
    EXPECT_EQ(worker.status(), kHXStatusClosed);
    ASSERT_TRUE(waitUntil([&] { return closed.count() >= 1; }));
    EXPECT_EQ(closed.count(), 1);

    // No completion can come any more: a new asynchronous command fails at once.
    Worker late([&] { return mLink->sendAsyncCommand(QJsonObject{{"cmd", "export_photos"}}, completion); });
    ASSERT_TRUE(late.waitDone());
    EXPECT_EQ(late.status(), kHXStatusClosed);
}

TEST_F(KVPluginAPITest, ACompletionThatNeverComesEndsTheWaitAtItsTimeOut)
{
    connectLink();
    EXPECT_EQ(mLink->completionTimeoutMs(), KVPluginAPI::kDefaultCompletionTimeoutMs);
    mLink->setCompletionTimeoutMs(300);
    mHost->setFault("export_lumivane_data", Fault::stalled());
    HXLogCapture capture;
    QJsonDocument completion;
    Worker worker([&] { return mLink->sendAsyncCommand(QJsonObject{{"cmd", "export_lumivane_data"}}, completion, "late-1"); });
    ASSERT_TRUE(worker.waitDone());
    EXPECT_EQ(worker.status(), kHXStatusTimeout);
    EXPECT_TRUE(capture.contains("late-1"));

    // The job is gone: its late completion finds nobody, and the link goes on.
    mHost->clearFaults();
    mHost->sendCompletion("export_complete", "late-1");
    // The late completion has to be on the message socket before the next job starts. It then
    // arrives first, and the next job must pass it over and wait for its own.
    ASSERT_TRUE(mHost->waitForWritten(Socket::Message, kWaitMs));
    QJsonDocument next;
    Worker again([&] { return mLink->sendAsyncCommand(QJsonObject{{"cmd", "export_lumivane_data"}}, next, "next-1"); });
    ASSERT_TRUE(again.waitDone());
    EXPECT_EQ(again.status(), kHXStatusOK);
    EXPECT_EQ(next.object().value("job_id").toString(), "next-1");
}

TEST_F(KVPluginAPITest, ACompletionThatNeverComesEndsTheWaitOnCancel)
{
    connectLink();
    mHost->setFault("export_photos", Fault::stalled());
    QJsonDocument completion;
    HXRef<HXProgress> progress = HXRef<HXProgress>::adopt(HXProgressCreate());
    HXLogCapture log;
    Worker cancelled([&] {
        return mLink->sendAsyncCommand(QJsonObject{{"cmd", "export_photos"}}, completion, QString(), progress.get());
    });
    ASSERT_TRUE(mHost->waitForCommand("export_photos", kWaitMs));
    // Cancelled from this thread while the worker waits; the wait must notice it without help from
    // the host, which stays silent.
    progress->cancel();
    ASSERT_TRUE(cancelled.waitDone());
    EXPECT_EQ(cancelled.status(), kHXStatusCancelled);
    // Cancelling is the caller's own wish and not an error, so it leaves no such status in the
    // log.
    EXPECT_EQ(log.countStatus(kHXStatusCancelled), 0);
}

TEST_F(KVPluginAPITest, StoppingReleasesEveryWaiter)
{
    connectLink();
    mHost->setFault("export_photos", Fault::stalled());
    mHost->setFault("undo", Fault::stalled());
    QJsonDocument completion;
    // Two kinds of wait at the same time: this one is for a completion on the message socket, the
    // next one for a reply to a plain command. Stopping has to end both.
    Worker async([&] { return mLink->sendAsyncCommand(QJsonObject{{"cmd", "export_photos"}}, completion); });
    Worker sync([&] { return mLink->undo(); });
    ASSERT_TRUE(mHost->waitForCommand("export_photos", kWaitMs));
    // Both commands must have reached the host before the stop. One sent afterwards would return
    // that the service is not running, as redo does below, and not that the link was closed.
    ASSERT_TRUE(mHost->waitForCommand("undo", kWaitMs));
    mLink->stopConnection();
    ASSERT_TRUE(async.waitDone());
    ASSERT_TRUE(sync.waitDone());
    EXPECT_EQ(async.status(), kHXStatusClosed);
    EXPECT_EQ(sync.status(), kHXStatusClosed);
    EXPECT_FALSE(mLink->isConnected());
    EXPECT_EQ(mLink->redo(), kHXStatusServiceNotRunning);
}

TEST_F(KVPluginAPITest, StoppingBeforeTheHostWasReachedEndsTheConnector)
{
    mLink = std::make_unique<KVPluginAPI>();
    Counter complete(mLink.get(), &KVPluginAPI::connectionComplete);
    mLink->startConnection(1);
    mLink->stopConnection();
    // The host appears only after the stop. A connector still polling would find it, as it does
    // when a host starts late, so the quiet 500 ms show that it has ended.
    ASSERT_TRUE(mHost->start());
    EXPECT_FALSE(waitUntil([&] { return complete.count() > 0; }, 500));
    EXPECT_FALSE(mLink->isConnected());
    EXPECT_TRUE(mHost->receivedLines().isEmpty());
}

TEST(KVPluginAPISettle, WaitsAsLongAsHasPassedWithinTheWindow)
{
    // Within the window the delay equals the time passed, both ends included: 4000 gives 4000, and
    // 4001 already gives 0. A negative time, as from a clock set back, gives no delay either.
    const struct { qint64 elapsed; qint64 delay; } table[] = {
        {-5, 0}, {0, 0}, {1500, 1500}, {4000, 4000}, {4001, 0}, {5000, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.elapsed);
        EXPECT_EQ(KVPluginAPI::settleDelayMs(row.elapsed), row.delay);
    }
    KVPluginAPI link;
    QElapsedTimer timer;
    timer.start();
    link.settleWait();            // no develop push yet: no wait
    // Far below the longest delay of 4000 ms, yet generous enough for a slow machine.
    EXPECT_LT(timer.elapsed(), 1000);
}
