// Starts the built program where no window can be seen (the offscreen platform, no OpenGL):
// the start-up's fatal OpenGL message must reach standard error and end the program, not wait
// on a box nobody can answer.

#include "Support/KVTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

TEST(KVStartOffscreenTest, AFatalStartupMessageGoesToStandardErrorAndTheProgramEnds)
{
    const QString root = KVTest::makeTempDir(QStringLiteral("kavora"));
    QProcessEnvironment env = KVTest::isolatedEnvironment(root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Without a display the offscreen platform has no OpenGL at all.
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

    QProcess kavora;
    kavora.setProcessEnvironment(env);
    kavora.setWorkingDirectory(root);
    kavora.start(QStringLiteral(KV_KAVORA_BINARY), {});
    ASSERT_TRUE(kavora.waitForStarted(10000));
    const bool ended = kavora.waitForFinished(60000);
    if (!ended)
        kavora.kill();
    ASSERT_TRUE(ended) << "Kavora waited on a box nobody can see";
    EXPECT_EQ(kavora.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kavora.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(kavora.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("OpenGL 3.3 and later is required for this application to run.")))
        << errors.toStdString();
    // The start went as far as the graphics check without the presets service's complaint.
    const QString log = QString::fromUtf8(KVTest::readFile(root + QStringLiteral("/data/Kavora/Logs/Kavora.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("Starting build:"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Could not make")));
}
