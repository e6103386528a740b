// scripts/run-beside-host.sh with the built programs on a real X display: the stand-in host
// reads the script's standard input, Kavora connects beside it, quitting either one ends both
// and leaves no ports file, and a Kavora that cannot start is told with the log that says why.

#include "FakeLightroom.h"
#include "FakeTestPhotos.h"

#include "Support/KVTestSupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using fakelr::FakeLightroom;

namespace {

constexpr int kTimeoutMs = 60000;

bool isGone(qint64 inPid)
{
    return ::kill(pid_t(inPid), 0) != 0 && errno == ESRCH;
}

class RunBesideHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDisplay = qgetenv("KV_TEST_DISPLAY");
        if (mDisplay.isEmpty())
            GTEST_SKIP() << "no KV_TEST_DISPLAY (./test.sh starts an Xvfb and sets it)";
        mRoot = KVTest::makeTempDir(QStringLiteral("run"));
        mCatalog = mRoot + QStringLiteral("/catalog");
        for (const char* path : {"Bursts/a.jpg", "Bursts/b.jpg", "top.jpg"})
            FakeTest::writePhoto(QDir(mCatalog).filePath(QLatin1String(path)), QSize(64, 48));
    }

    // Starts the script; with inPlatform, Kavora is given that Qt platform instead of the display.
    void launch(const QString& inPlatform = QString())
    {
        QProcessEnvironment env = KVTest::isolatedEnvironment(mRoot);
        env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(mDisplay));
        env.insert(QStringLiteral("KV_KAVORA_OUTPUT"), mRoot + QStringLiteral("/kavora-output.log"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!inPlatform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), inPlatform);
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0")); // the display stack, as at start-up
        mScript.setProcessEnvironment(env);
        mScript.start(QStringLiteral("bash"), {QStringLiteral(KV_SCRIPTS_DIR "/run-beside-host.sh"),
                                               QStringLiteral(KV_BIN_DIR), mCatalog, QStringLiteral("--source"),
                                               QStringLiteral("Bursts")});
        ASSERT_TRUE(mScript.waitForStarted(kTimeoutMs));
    }

    // Starts the script and waits until Kavora has gone through its connection sequence; the
    // host's and Kavora's process ids go to outHost and outKavora.
    void start(qint64* outHost, qint64* outKavora)
    {
        launch();

        const QString transcript = QDir(mCatalog).filePath(FakeLightroom::kTranscriptFileName);
        QElapsedTimer clock;
        clock.start();
        while (!KVTest::readFile(transcript).contains("\"cmd\":\"start_periodic\"") && clock.elapsed() < kTimeoutMs)
            mScript.waitForFinished(100); // a bounded poll of the children's files
        ASSERT_TRUE(KVTest::readFile(transcript).contains("\"cmd\":\"start_periodic\"")) << KVTest::readFile(transcript).constData();
        EXPECT_FALSE(QFile::exists(portsFile())); // Kavora read and removed it

        // The script's two children, told apart by their names.
        const QByteArray children = KVTest::readFile(QStringLiteral("/proc/%1/task/%1/children").arg(mScript.processId()));
        for (const QByteArray& child : children.simplified().split(' ')) {
            const bool isKavora = KVTest::readFile(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child))) == "Kavora\n";
            *(isKavora ? outKavora : outHost) = child.toLongLong();
        }
        ASSERT_TRUE(*outHost > 0 && *outKavora > 0) << children.constData();
    }

    void finish()
    {
        ASSERT_TRUE(mScript.waitForFinished(kTimeoutMs));
        mOut = mScript.readAllStandardOutput();
    }

    QString portsFile() const { return mRoot + QStringLiteral("/data/Kavora/") + FakeLightroom::kPortsFileName; }

    QByteArray mDisplay;
    QString mRoot;
    QString mCatalog;
    QProcess mScript;
    QByteArray mOut;
};

TEST_F(RunBesideHostTest, TheHostReadsTheTerminalAndItsQuitEndsKavora)
{
    qint64 host = 0, kavora = 0;
    start(&host, &kavora);
    mScript.write("source .\nquit\n");
    finish();
    EXPECT_EQ(mScript.exitCode(), 0);
    EXPECT_TRUE(mOut.contains("active source: " + QDir(mCatalog).absolutePath().toUtf8() + "\n")) << mOut.constData();
    EXPECT_TRUE(isGone(host));
    EXPECT_TRUE(isGone(kavora));
    EXPECT_FALSE(QFile::exists(portsFile()));
}

TEST_F(RunBesideHostTest, KavoraQuittingEndsTheHost)
{
    qint64 host = 0, kavora = 0;
    start(&host, &kavora);
    ASSERT_EQ(::kill(pid_t(kavora), SIGTERM), 0);
    finish();
    EXPECT_EQ(mScript.exitCode(), 0);
    EXPECT_TRUE(mOut.contains("Kavora has quit; stopping the host.")) << mOut.constData();
    EXPECT_TRUE(isGone(host));
    EXPECT_TRUE(isGone(kavora));
    // The host wrote the file again when Kavora's socket went, and removed it as it stopped.
    EXPECT_FALSE(QFile::exists(portsFile()));
}

// Kavora ends at once (here: a platform plug-in that does not exist, as with no display): the
// script stops the host, ends with Kavora's status and names the log that holds the reason.
TEST_F(RunBesideHostTest, KavoraThatCannotStartIsToldWithItsLog)
{
    launch(QStringLiteral("no-such-platform"));
    finish();
    EXPECT_NE(mScript.exitCode(), 0);
    const QString startLog = mRoot + QStringLiteral("/SandboxLog.txt");
    EXPECT_TRUE(mOut.contains("Kavora has ended with status " + QByteArray::number(mScript.exitCode()) +
                              " (its log: " + startLog.toUtf8() + ")"))
        << mOut.constData();
    EXPECT_TRUE(KVTest::readFile(startLog).contains("no-such-platform")) << KVTest::readFile(startLog).constData();
    EXPECT_FALSE(QFile::exists(portsFile()));
}

} // namespace
