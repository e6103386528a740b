// The stand-in host's command line: what a person types, read line by line, acting on a host
// that runs in-process.

#include "FakeHostConsole.h"
#include "FakeLightroom.h"
#include "FakeTestPhotos.h"

#include "Support/KVTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using fakelr::FakeHostConsole;
using fakelr::FakeLightroom;
using fakelr::Fault;
using fakelr::Socket;

namespace {

// Drives a FakeHostConsole with typed text and checks both what it prints and what that does to
// the FakeLightroom behind it. The fixture builds a small photo catalog on disk, starts a host on
// it, and catches the console's output, errors and quit request through three callbacks. Tests
// send text through run() for one whole line or feed() for raw chunks, then read the effect back
// from the host's state, its transcript or a TCP connection. One host lives through a whole test,
// so a row in a table of commands starts from what the earlier rows left behind.
constexpr int kTimeoutMs = 5000;

// gtest makes a new fixture object for each test, so lines run in one test cannot affect another.
// A failed ASSERT in SetUp keeps the test body from running, which is why the tests use mHost and
// mConsole without null checks.
class FakeHostConsoleTest : public ::testing::Test
{
protected:
    // Two bursts, a market photo, a second "r1.jpg" elsewhere, a folder named like a photo and
    // a folder without photos.
    void SetUp() override
    {
        FakeLightroom::Options options;
        options.catalogDir = KVTest::makeTempDir(QStringLiteral("catalog"));
        options.appDataDir = KVTest::makeTempDir(QStringLiteral("appdata"));
        // Absolute, because the tests build the source_path they expect by appending to it, as in
        // mRoot + "/Bursts".
        mRoot = QDir(options.catalogDir).absolutePath();
        // The clashing names exercise the lookup. A bare r1.jpg fits two photos and must be
        // refused; a bare r2.jpg fits one photo and one folder and must resolve to the photo,
        // while r2.jpg/ with a slash means the folder.
        for (const char* path : {"Bursts/r1.jpg", "Bursts/r2.jpg", "Market/fruit.jpg", "Other/r1.jpg", "r2.jpg/inside.jpg"})
            FakeTest::writePhoto(QDir(mRoot).filePath(QLatin1String(path)), QSize(16, 12));
        ASSERT_TRUE(QDir(mRoot).mkpath(QStringLiteral("Empty/Sub")));
        mHost = std::make_unique<FakeLightroom>(options);
        ASSERT_TRUE(mHost->start()) << qPrintable(mHost->errorString());
        // The text callbacks append rather than assign, so an answer that arrives in several
        // pieces is still collected whole. The quit callback only raises a flag, which lets a test
        // see the request while the host goes on running.
        mConsole = std::make_unique<FakeHostConsole>(
            *mHost, [this](const QByteArray& inText) { mOut += inText; },
            [this](const QByteArray& inText) { mErr += inText; }, [this] { mQuit = true; });
    }

    // Runs one line; its answer and its error go to outOut and outErr.
    void run(const QByteArray& inLine, QByteArray* outOut = nullptr, QByteArray* outErr = nullptr)
    {
        // Cleared before the line runs, so the buffers hold this line's text alone. Text given
        // straight to feed() skips this step, and its output piles up until a test clears it.
        mOut.clear();
        mErr.clear();
        mConsole->runLine(inLine);
        if (outOut)
            *outOut = mOut;
        if (outErr)
            *outErr = mErr;
    }

    // Read from the host's state rather than from the console's answer, so a test can tell a
    // change that was made from one that was only announced.
    QString target() const { return mHost->state().value("target_photo_id").toString(); }
    QString id(const char* inPath) const { return mHost->photoIdForPath(QLatin1String(inPath)); }

    // The lines the host queued on the message socket.
    QList<fakelr::TranscriptEntry> messages() const
    {
        // The transcript also records what the host received and what went over other sockets.
        // Dropping those entries keeps the order of the rest, so tests can address a message by
        // its index.
        QList<fakelr::TranscriptEntry> sent;
        for (const fakelr::TranscriptEntry& entry : mHost->transcript()) {
            if (!entry.received && entry.socket == Socket::Message)
                sent.append(entry);
        }
        return sent;
    }

    QString mRoot;
    std::unique_ptr<FakeLightroom> mHost;
    std::unique_ptr<FakeHostConsole> mConsole;
    QByteArray mOut;
    QByteArray mErr;
    bool mQuit = false;
};

// Every line gets an answer or an error that ends with the hint, never both, and an error
// changes nothing.
TEST_F(FakeHostConsoleTest, EachLineAnswersOrExplainsItsError)
{
    // The order of the rows matters. The last row finds "develop" in the state because "module
    // develop" ran before it and the refused "module nowhere" did not replace it, and the checks
    // after the loop count on the exact sequence of messages the accepted rows send. A new row
    // that sends something shifts those indexes.
    const struct {
        const char* line;
        const char* answer; // part of the answer; null: an error
    } cases[] = {
        {"source Bursts", "active source: "},
        {"source ../", nullptr},
        {"source Bursts/../..", nullptr},
        {"source /etc", nullptr},
        {"source Bursts/r1.jpg", nullptr},
        {"source", nullptr},
        {"target r2.jpg", "target photo: Bursts/r2.jpg"},
        {"target r1.jpg", nullptr},            // two photos have that name
        {"target ../Bursts/r1.jpg", nullptr},
        {"target nothing.jpg", nullptr},
        {"target {\"photo_id\":\"P\"}", "sent \"target_photo_changed\""},
        {"target {bad", nullptr},
        {"select Bursts/r1.jpg \"Market/fruit.jpg\"", "target photo: Bursts/r1.jpg"},
        {"select Bursts/r1.jpg missing.jpg", nullptr},
        {"settings [1]", nullptr},
        {"settings {\"photo_id\":\"P\"}", "sent \"target_settings_changed\""},
        {"message {\"message\":\"hello\"}", "sent \"hello\""},
        {"message", nullptr},
        {"module develop", "module: develop"},
        {"module nowhere", nullptr},
        {"flood 3 active_source_changed", "flooding Kavora with 3"},
        {"flood 0 active_source_changed", nullptr},
        {"flood 3", nullptr},
        {"flood many target_photo_changed", nullptr},
        {"fault get_view_info stall", "fault for get_view_info"},
        {"fault * split 3", "fault for every command"},
        {"fault no_such_command stall", nullptr},
        {"fault get_view_info", nullptr},
        {"fault set_module stall", nullptr}, // a write-only command: nothing to stall
        {"fault set_module close message", "fault for set_module"},
        {"clear", "faults cleared"},
        {"close nowhere", nullptr},
        {"ports nonsense", nullptr},
        {"frobnicate now", nullptr},
        {"photos", "Market/fruit.jpg"},
        {"state", "\"module_name\": \"develop\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A snapshot of the full state, so an error row is caught if it changes any field there,
        // not just the one its command is about.
        const QJsonObject before = mHost->state();
        QByteArray out, err;
        run(c.line, &out, &err);
        if (c.answer) {
            EXPECT_TRUE(out.contains(c.answer)) << out.constData();
            EXPECT_TRUE(err.isEmpty()) << err.constData();
        } else {
            EXPECT_TRUE(out.isEmpty()) << out.constData();
            EXPECT_TRUE(err.endsWith("; type help for the list of commands\n")) << err.constData();
            EXPECT_EQ(mHost->state(), before);
        }
    }

    // Still the folder from the first row: the refused source lines left it alone, and so did the
    // flood of active_source_changed messages, which announces a change without making one.
    EXPECT_EQ(mHost->state().value("active_source").toObject().value("source_path").toString(), mRoot + "/Bursts");
    // The selection of two: the target (r2) was not among them, so the first became the target.
    EXPECT_EQ(target(), id("Bursts/r1.jpg"));
    EXPECT_EQ(mHost->state().value("selected_photo_ids").toArray(),
              (QJsonArray{id("Bursts/r1.jpg"), id("Market/fruit.jpg")}));

    // Eight messages are expected, one for each accepted row that sends. Rows that only set faults
    // or print something add none, and neither do the refused ones.
    const QList<fakelr::TranscriptEntry> sent = messages();
    QStringList kinds;
    for (const fakelr::TranscriptEntry& entry : sent)
        kinds.append(QJsonDocument::fromJson(entry.line).object().value("message").toString());
    EXPECT_EQ(kinds, (QStringList{"active_source_changed", "target_photo_changed", "target_photo_changed",
                                  "target_photo_changed", "target_settings_changed", "hello",
                                  "target_photo_changed", "active_source_changed"}));
    // Index 1 comes from "target r2.jpg" and index 6 from "module develop". The module has no
    // message kind of its own here: its change goes out as target_photo_changed with a module_name
    // field.
    EXPECT_EQ(QJsonDocument::fromJson(sent.at(1).line).object().value("photo_id").toString(), id("Bursts/r2.jpg"));
    EXPECT_EQ(QJsonDocument::fromJson(sent.at(6).line).object().value("module_name").toString(), "develop");
    // A flood is one transcript entry with a repeat count, so "flood 3" adds a single entry to the
    // list above, not three.
    EXPECT_EQ(sent.last().repeat, 3);

    EXPECT_FALSE(mQuit);
    run("quit");
    EXPECT_TRUE(mQuit);
}

// A folder on a select line stands for every photo below it, in the catalog's order; the names'
// photos are selected in the order given, each once, and the target stays when it is among them.
TEST_F(FakeHostConsoleTest, SelectTakesFoldersAsTheirPhotos)
{
    const QString fruit = id("Market/fruit.jpg");
    const QString r1 = id("Bursts/r1.jpg");
    const QString r2 = id("Bursts/r2.jpg");
    const QString otherR1 = id("Other/r1.jpg");
    const QString inside = id("r2.jpg/inside.jpg");
    // In the third row, Market/ gives fruit and Bursts/r2.jpg gives r2; the second Market adds
    // nothing, and Bursts adds only r1, as r2 is already in. The result is fruit, r2, r1.
    const struct {
        const char* line;
        QStringList selection; // empty: an error, which changes nothing
        QString target;
    } cases[] = {
        {"select Bursts", {r1, r2}, r1},
        {"select Bursts Market", {r1, r2, fruit}, fruit},
        {"select Market/ Bursts/r2.jpg Market Bursts", {fruit, r2, r1}, fruit},
        {"select .", {r1, r2, fruit, otherR1, inside}, fruit},
        {"select Other r2.jpg", {otherR1, r2}, otherR1}, // r2.jpg: the photo, not the folder
        {"select r2.jpg/", {inside}, inside},
        {"select Nowhere", {}, {}},
        {"select Bursts r1.jpg", {}, {}}, // two photos have that name
        {"select Bursts/r1.jpg/", {}, {}},
        {"select Empty", {}, {}},
        {"select ..", {}, {}},
        {"select", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Puts the target back on fruit.jpg before each row. That makes both outcomes visible:
        // "select Bursts Market" keeps fruit although it comes last, while "select Bursts" leaves
        // it out and moves the target to r1.
        run("target fruit.jpg");
        // Taken after the target line above, so that line's own change is not mistaken for one
        // made by the refused select.
        const QJsonObject before = mHost->state();
        QByteArray out, err;
        run(c.line, &out, &err);
        if (c.selection.isEmpty()) {
            EXPECT_TRUE(out.isEmpty()) << out.constData();
            EXPECT_TRUE(err.endsWith("; type help for the list of commands\n")) << err.constData();
            EXPECT_EQ(mHost->state(), before);
            continue;
        }
        EXPECT_TRUE(err.isEmpty()) << err.constData();
        // Ends at "photo" without a plural, so the same check fits one photo and several.
        EXPECT_TRUE(out.startsWith(QStringLiteral("selected %1 photo").arg(c.selection.size()).toUtf8())) << out.constData();
        EXPECT_TRUE(out.contains(("target photo: " + mHost->photoRelativePath(c.target)).toUtf8())) << out.constData();
        EXPECT_EQ(mHost->state().value("selected_photo_ids").toArray(), QJsonArray::fromStringList(c.selection));
        EXPECT_EQ(target(), c.target);
    }
}

// Looks for each example as a piece of the help text, so layout and wording around the examples
// may change without touching this test. Source and target appear twice, once with a name and once
// with a brace for their JSON form.
TEST_F(FakeHostConsoleTest, HelpListsEveryCommandWithAnExample)
{
    QByteArray out;
    run("help", &out);
    for (const char* example : {"source Bursts", "source {", "target rocket-1.jpg", "target {", "select Bursts Travel Nature", "module develop",
                                "settings {", "message {", "photos", "state", "fault get_view_info stall",
                                "fault set_view late 31000", "fault * split 3", "merge", "oversize", "invalid", "raw",
                                "close message", "clear", "flood 100000 target_photo_changed", "ports not-json", "help",
                                "quit"}) {
        EXPECT_TRUE(out.contains(example)) << example;
    }
}

// Checks the parser alone: parseFault() is static and fills a Fault from the text after the
// command name, without setting it on the host. A null check marks the kinds for which the table
// has no further field to compare.
TEST_F(FakeHostConsoleTest, FaultLinesNameTheInProcessFaults)
{
    const struct {
        const char* text;
        Fault::Kind kind;
        std::function<void(const Fault&)> check;
    } cases[] = {
        {"late 31000", Fault::Kind::Delay, [](const Fault& f) { EXPECT_EQ(f.delayMs, 31000); }},
        {"stall", Fault::Kind::Stall, nullptr},
        {"split 1", Fault::Kind::Split, [](const Fault& f) { EXPECT_EQ(f.pieces, 2); }}, // a split has two pieces at least
        {"split 4 0", Fault::Kind::Split, [](const Fault& f) { EXPECT_EQ(f.pieces, 4); EXPECT_EQ(f.delayMs, 0); }},
        {"merge", Fault::Kind::Merge, [](const Fault& f) { EXPECT_EQ(f.bytes, QByteArray("{}\n")); }},
        {"merge {\"a\": 1}", Fault::Kind::Merge, [](const Fault& f) { EXPECT_EQ(f.bytes, QByteArray("{\"a\": 1}\n")); }},
        {"oversize 70000000", Fault::Kind::Oversized, [](const Fault& f) { EXPECT_EQ(f.size, 70000000); }},
        {"invalid", Fault::Kind::Invalid, nullptr},
        {"raw a\\nb\\\\n", Fault::Kind::Raw, [](const Fault& f) { EXPECT_EQ(f.bytes, QByteArray("a\nb\\n")); }},
        {"close reply", Fault::Kind::CloseSocket, [](const Fault& f) { EXPECT_EQ(f.socket, Socket::Reply); }},
        {"close message", Fault::Kind::CloseSocket, [](const Fault& f) { EXPECT_EQ(f.socket, Socket::Message); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Fault fault;
        QString error;
        ASSERT_TRUE(FakeHostConsole::parseFault(c.text, &fault, &error)) << qPrintable(error);
        EXPECT_EQ(fault.kind, c.kind);
        EXPECT_LT(fault.times, 0); // until cleared
        if (c.check)
            c.check(fault);
    }
    // Covers missing, non-numeric, negative and surplus arguments. 99999999999 does not fit a
    // 32-bit int, so it must be refused instead of wrapping to some other number. "split 0" is an
    // error, although "split 1" is accepted and raised to 2.
    for (const char* text : {"", "late", "late soon", "late -1", "late 99999999999", "stall 3", "split", "split 0",
                             "split 3 x", "oversize", "oversize 0", "oversize 99999999999", "raw", "close", "close sideways",
                             "invalid please", "sideways"}) {
        SCOPED_TRACE(text);
        Fault fault;
        QString error;
        EXPECT_FALSE(FakeHostConsole::parseFault(text, &fault, &error));
        EXPECT_FALSE(error.isEmpty());
        // A refused text must leave the caller's Fault untouched, so a half-parsed fault can never
        // be set by mistake.
        EXPECT_EQ(fault.kind, Fault::Kind::None);
    }
}

// A fault set on the command line is what Kavora's socket sees.
TEST_F(FakeHostConsoleTest, FaultLineReachesTheWire)
{
    // Requests and replies use separate connections: the command is written to one port and its
    // reply is read from the other.
    QTcpSocket reply, command;
    reply.connectToHost(QHostAddress::LocalHost, mHost->port(Socket::Reply));
    command.connectToHost(QHostAddress::LocalHost, mHost->port(Socket::Command));
    ASSERT_TRUE(reply.waitForConnected(kTimeoutMs) && command.waitForConnected(kTimeoutMs));
    // A client's connect can succeed before the server has accepted the connection. Waiting on the
    // host's side too makes sure it has a reply socket before the command goes out.
    ASSERT_TRUE(mHost->waitForConnected(Socket::Reply, kTimeoutMs));
    run("fault get_view_info raw not json\\n");
    command.write("{\"cmd\":\"get_view_info\"}\n");
    ASSERT_TRUE(command.waitForBytesWritten(kTimeoutMs));
    QByteArray got;
    // TCP may deliver the reply in pieces, so reading goes on until the newline or a timeout. That
    // newline comes from the \n typed in the fault line.
    while (!got.contains('\n') && reply.waitForReadyRead(kTimeoutMs))
        got += reply.readAll();
    EXPECT_EQ(got, QByteArray("not json\n"));
}

// Input is taken as it comes: lines split across reads, Windows line ends, and a line too long
// to be a command, which is refused whole without stopping the lines after it.
TEST_F(FakeHostConsoleTest, InputIsReadLineByLineWithACap)
{
    // The first line is complete only at the line end in the second chunk, and runs at once with
    // its carriage return dropped. "target fr" waits in the buffer until the next chunk finishes
    // it.
    mConsole->feed("sou");
    mConsole->feed("rce Market\r\ntarget fr");
    EXPECT_EQ(mHost->state().value("active_source").toObject().value("source_path").toString(), mRoot + "/Market");
    mConsole->feed("uit.jpg\n");
    EXPECT_EQ(target(), id("Market/fruit.jpg"));

    mErr.clear();
    const QByteArray huge(FakeHostConsole::kMaxLineBytes + 10, 'x');
    // The line passes the cap in the second chunk and keeps growing in the third before its
    // newline comes. It must be reported once, not once per chunk, and the source line after that
    // newline must still run.
    mConsole->feed("source " + huge.left(huge.size() / 2));
    mConsole->feed(huge.mid(huge.size() / 2));
    mConsole->feed(huge + "\nsource Bursts\n");
    EXPECT_EQ(mErr.count("over"), 1) << mErr.left(200).constData();
    EXPECT_EQ(mHost->state().value("active_source").toObject().value("source_path").toString(), mRoot + "/Bursts");
    // The explicit length of 17 keeps the zero byte and what follows it; without it the array
    // would end at that byte.
    mConsole->feed(QByteArray("source \xff\xfe\0Bursts\n", 17));
    EXPECT_TRUE(mErr.endsWith("; type help for the list of commands\n"));
}

} // namespace
