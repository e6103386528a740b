// Starts the built program on a real X display (Xvfb with Mesa's software OpenGL), so the
// start-up's OpenGL check runs for real, and ends it the way the system does (SIGTERM).

#include "Support/KVTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

TEST(KVStartUnderXvfbTest, ShowsTheWindowWarnsAndExitsCleanly)
{
    const QByteArray display = qgetenv("KV_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "no KV_TEST_DISPLAY (./test.sh starts an Xvfb and sets it)";

    const QString root = KVTest::makeTempDir(QStringLiteral("kavora"));
    QProcessEnvironment env = KVTest::isolatedEnvironment(root);
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // In a sanitizer build, the real display stack (D-Bus, Mesa's drivers, loaded and unloaded
    // at run time) leaves allocations the leak checker reports without symbols; Kavora's own code
    // is leak-checked by the offscreen tests.
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

    QProcess kavora;
    kavora.setProcessEnvironment(env);
    kavora.setWorkingDirectory(root);
    kavora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    kavora.start(QStringLiteral(KV_KAVORA_BINARY), {});
    ASSERT_TRUE(kavora.waitForStarted(10000));

    // The warning is logged right after the window is shown, before the box opens.
    const QString logPath = root + QStringLiteral("/data/Kavora/Logs/Kavora.log");
    QString log;
    for (int i = 0; i < 600 && kavora.state() == QProcess::Running; ++i) {
        log = QString::fromUtf8(KVTest::readFile(logPath));
        if (log.contains(QStringLiteral("Communication Link Failed")))
            break;
        kavora.waitForFinished(50);   // a bounded poll of the child's own log, not a sleep on our state
    }
    ASSERT_TRUE(log.contains(QStringLiteral("Communication Link Failed"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("** Video Card Vendor:")));
    EXPECT_TRUE(log.contains(QStringLiteral("Starting build:")));

    ::kill(kavora.processId(), SIGTERM);
    ASSERT_TRUE(kavora.waitForFinished(30000));
    EXPECT_EQ(kavora.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kavora.exitCode(), 0);
    log = QString::fromUtf8(KVTest::readFile(logPath));
    EXPECT_FALSE(log.contains(QStringLiteral("[ERROR]"))) << log.toStdString();
    // Nothing in a normal start asks for a folder it cannot make.
    EXPECT_FALSE(log.contains(QStringLiteral("Could not make"))) << log.toStdString();
}
