// The built kavora-fake-lightroom program, with its standard input from a pipe: the lines it
// reads, what it prints, the state and transcript files it leaves, and how it ends.

#include "FakeCatalog.h"
#include "FakeLightroom.h"
#include "FakeTestPhotos.h"

#include "Support/KVTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using fakelr::FakeLightroom;

namespace {

// Runs the host as a separate process and checks it from outside, through its pipes, exit code and
// files. The fixture makes a catalog of three photos; start() launches the program and waits for
// its greeting, and finish() waits for the exit and collects the remaining output. Tests then
// compare what was printed with the state, transcript and ports files on disk. A run that is
// expected to be refused skips start() and launches the process directly, because no greeting will
// come.
constexpr int kTimeoutMs = 10000;

// Output gathers in mOut and mErr over the whole test and is not cleared between runs. If a test
// ends early, destroying mHost kills a program that is still running.
class FakeLightroomProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mCatalog = QDir(KVTest::makeTempDir(QStringLiteral("catalog"))).absolutePath();
        mAppData = KVTest::makeTempDir(QStringLiteral("appdata"));
        for (const char* path : {"Bursts/a.jpg", "Bursts/b.jpg", "top.jpg"})
            FakeTest::writePhoto(QDir(mCatalog).filePath(QLatin1String(path)), QSize(16, 12));
    }

    // Starts the program and waits until it reads its input.
    void start(const QStringList& inArguments)
    {
        // The greeting serves as the ready signal, and it may arrive in several reads, so output
        // is gathered until it appears. The loop also ends when a read times out or the program
        // exits, and the last check then fails with what was printed so far.
        mHost.start(QStringLiteral(KV_FAKE_HOST_BINARY),
                    QStringList{"--catalog", mCatalog, "--app-data", mAppData} + inArguments);
        ASSERT_TRUE(mHost.waitForStarted(kTimeoutMs));
        while (!mOut.contains("Type help") && mHost.waitForReadyRead(kTimeoutMs))
            mOut += mHost.readAllStandardOutput();
        ASSERT_TRUE(mOut.contains("Type help")) << mOut.constData();
    }

    void finish()
    {
        // Reads after the exit, when no more output can come, so a check that mOut ends with
        // "stopped" really looks at the program's last words.
        ASSERT_TRUE(mHost.waitForFinished(kTimeoutMs));
        mOut += mHost.readAllStandardOutput();
        mErr += mHost.readAllStandardError();
    }

    QString portsFile() const { return QDir(mAppData).filePath(FakeLightroom::kPortsFileName); }
    QJsonObject stateFile() const
    {
        // A missing or broken file gives an empty object, so a comparison with an expected value
        // fails instead of crashing.
        return QJsonDocument::fromJson(KVTest::readFile(QDir(mCatalog).filePath(FakeLightroom::kStateFileName))).object();
    }

    QString mCatalog;
    QString mAppData;
    QProcess mHost;
    QByteArray mOut;
    QByteArray mErr;
};

TEST_F(FakeLightroomProgramTest, PipedCommandsActAndQuitRemovesThePortsFile)
{
    start({"--source", "Bursts"});
    EXPECT_TRUE(mOut.contains("active source " + mCatalog.toUtf8() + "/Bursts\n")) << mOut.constData();
    EXPECT_TRUE(mOut.contains("target photo Bursts/a.jpg\n")) << mOut.constData();
    EXPECT_TRUE(QFile::exists(portsFile()));

    // All lines go into the pipe at once, and the program must work through them in order up to
    // quit. "../" and "Market" are the two that must fail, as this catalog has no Market folder.
    mHost.write("help\nsource ../\nsource Market\nsource .\nsource Bursts\ntarget b.jpg\nquit\n");
    finish();
    EXPECT_EQ(mHost.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mHost.exitCode(), 0);

    EXPECT_TRUE(mOut.contains("  source FOLDER")) << mOut.constData();
    EXPECT_TRUE(mOut.contains("fault set_view late 31000")) << mOut.constData();
    EXPECT_TRUE(mOut.contains("active source: " + mCatalog.toUtf8() + "\n")) << mOut.constData();
    // The colon matters: the greeting prints "active source" without one, so this matches only the
    // answer to a typed line.
    EXPECT_TRUE(mOut.contains("active source: " + mCatalog.toUtf8() + "/Bursts\n")) << mOut.constData();
    EXPECT_TRUE(mOut.contains("target photo: Bursts/b.jpg")) << mOut.constData();
    EXPECT_TRUE(mOut.endsWith("stopped\n")) << mOut.constData();
    EXPECT_FALSE(mOut.contains("host> ")); // no prompt without a terminal
    EXPECT_TRUE(mErr.contains("no folder \"../\" inside the catalog")) << mErr.constData();
    EXPECT_TRUE(mErr.contains("no folder \"Market\"")) << mErr.constData();
    EXPECT_EQ(mErr.count("type help"), 2) << mErr.constData();

    const QJsonObject state = stateFile();
    EXPECT_EQ(state.value("active_source").toObject().value("source_path").toString(), mCatalog + "/Bursts");
    // The id is worked out here from the relative path alone and must equal the one the other
    // process wrote.
    EXPECT_EQ(state.value("target_photo_id").toString(), fakelr::FakeCatalog::uuidFor("Bursts/b.jpg"));
    const QByteArray transcript = KVTest::readFile(QDir(mCatalog).filePath(FakeLightroom::kTranscriptFileName));
    // The JSON keys stand in alphabetical order because QJsonObject keeps them sorted.
    EXPECT_TRUE(transcript.contains("message > {\"active_source\":{\"source_name\":\"Bursts\",\"source_path\":\"" +
                                    mCatalog.toUtf8() + "/Bursts\",\"source_type\":\"LrFolder\"},"
                                                        "\"message\":\"active_source_changed\"}"))
        << transcript.constData();
    EXPECT_FALSE(QFile::exists(portsFile()));
}

// Input that ends without "quit" (nothing more piped) leaves the host serving; a signal ends it.
TEST_F(FakeLightroomProgramTest, EndOfPipedInputKeepsServingUntilASignal)
{
    start({});
    EXPECT_TRUE(mOut.contains("active source " + mCatalog.toUtf8() + "\n")) << mOut.constData();
    // With the whole catalog as source, the first target is the photo in Bursts, not top.jpg at
    // the root.
    EXPECT_TRUE(mOut.contains("target photo Bursts/a.jpg\n")) << mOut.constData();
    mHost.closeWriteChannel();
    // Expected to time out: still running after 300 ms means that the end of input did not stop
    // it.
    EXPECT_FALSE(mHost.waitForFinished(300));
    EXPECT_TRUE(QFile::exists(portsFile()));
    ::kill(pid_t(mHost.processId()), SIGTERM);
    finish();
    EXPECT_EQ(mHost.exitCode(), 0);
    EXPECT_TRUE(mOut.endsWith("stopped\n"));
    EXPECT_FALSE(QFile::exists(portsFile()));
}

// The state file is written a few times a second while it changes; what the host acted on
// before a SIGTERM is on disk all the same once it has stopped.
TEST_F(FakeLightroomProgramTest, SigtermWritesTheStateNotYetOnDisk)
{
    // 600000 ms puts the next timed write far beyond the test's length, so only the shutdown can
    // bring the new target to disk.
    start({"--state-interval", "600000"});
    mHost.write("target b.jpg\n");
    // Waits for the answer, so the signal cannot overtake the command.
    while (!mOut.contains("target photo: Bursts/b.jpg") && mHost.waitForReadyRead(kTimeoutMs))
        mOut += mHost.readAllStandardOutput();
    ASSERT_TRUE(mOut.contains("target photo: Bursts/b.jpg")) << mOut.constData();
    // Written at the start, and not since: the next write is ten minutes away.
    EXPECT_EQ(stateFile().value("target_photo_id").toString(), fakelr::FakeCatalog::uuidFor("Bursts/a.jpg"));
    ::kill(pid_t(mHost.processId()), SIGTERM);
    finish();
    EXPECT_EQ(mHost.exitCode(), 0);
    EXPECT_EQ(stateFile().value("target_photo_id").toString(), fakelr::FakeCatalog::uuidFor("Bursts/b.jpg"));

    // The same QProcess can be started again once its first run has finished.
    mHost.start(QStringLiteral(KV_FAKE_HOST_BINARY),
                QStringList{"--catalog", mCatalog, "--app-data", mAppData, "--state-interval", "soon"});
    finish();
    // A malformed argument exits with 2, while a start folder that cannot be used exits with 1.
    EXPECT_EQ(mHost.exitCode(), 2);
    EXPECT_TRUE(mErr.contains("--state-interval takes a number")) << mErr.constData();
}

TEST_F(FakeLightroomProgramTest, AStartFolderOutsideTheCatalogIsRefused)
{
    mHost.start(QStringLiteral(KV_FAKE_HOST_BINARY), {"--catalog", mCatalog, "--app-data", mAppData, "--source", "../"});
    finish();
    EXPECT_EQ(mHost.exitCode(), 1);
    EXPECT_TRUE(mErr.contains("no folder \"../\"")) << mErr.constData();
    // A refused start must leave no ports file behind, since its presence is how the other tests
    // recognise a serving host.
    EXPECT_FALSE(QFile::exists(portsFile()));
}

} // namespace
