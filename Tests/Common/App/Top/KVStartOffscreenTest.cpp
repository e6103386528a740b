// Starts the built program where no window can be seen (the offscreen platform, no OpenGL):
// the start-up's fatal OpenGL message must reach standard error and end the program, not wait
// on a box nobody can answer.

#include "Support/KVTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The processor's name as the kernel reports it, empty where it names none (some ARM kernels).
QString cpuModelName()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
            return QString::fromStdString(line.substr(line.find(':') + 1)).trimmed();
    }
    return QString();
}

} // namespace

// The start removes the leftovers of a crashed run. Both with its log file and without one: a log folder that cannot be made (a file holds its
// name) is said on standard error, the entries go to the other log, in the home folder, and the
// program goes on to the same end.
TEST(KVStartOffscreenTest, AFatalStartupMessageGoesToStandardErrorAndTheProgramEnds)
{
    const struct {
        const char* name;
        bool logFolderBlocked;
    } cases[] = {{"with its log file", false}, {"without a log folder", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = KVTest::makeTempDir(QStringLiteral("kavora"));
        QProcessEnvironment env = KVTest::isolatedEnvironment(root);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without a display the offscreen platform has no OpenGL at all.
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        const QString logPath = root + QStringLiteral("/data/Kavora/Logs/Kavora.log");
        // A crashed run's export in the temporary folder goes at the start; a file of such a
        // name is not Kavora's and stays.
        const QString temp = root + QStringLiteral("/tmp");
        env.insert(QStringLiteral("TMPDIR"), temp);
        ASSERT_TRUE(QDir().mkpath(temp + QStringLiteral("/KavoraExport-Zz9Yx8")));
        QFile(temp + QStringLiteral("/KavoraExport-Zz9Yx8/IMG_0001.jpg")).open(QIODevice::WriteOnly);
        QFile(temp + QStringLiteral("/KavoraExport-file01")).open(QIODevice::WriteOnly);
        if (c.logFolderBlocked) {
            ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/data/Kavora")));
            QFile blocker(root + QStringLiteral("/data/Kavora/Logs"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }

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
        // The start went as far as the graphics check without the presets service's complaint;
        // the banner names the processor.
        const QString log = QString::fromUtf8(
            KVTest::readFile(c.logFolderBlocked ? root + QStringLiteral("/SandboxLog.txt") : logPath));
        EXPECT_TRUE(log.contains(QStringLiteral("Starting build:"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Could not make")));
        const QString cpu = cpuModelName();
        if (!cpu.isEmpty()) {
            EXPECT_TRUE(log.contains(QStringLiteral("CPU 0: ") + cpu)) << log.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/KavoraExport-Zz9Yx8")));
        EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("/KavoraExport-file01")));
        if (c.logFolderBlocked) {
            EXPECT_TRUE(errors.contains(QStringLiteral("Could not initialize logging"))) << errors.toStdString();
            EXPECT_TRUE(QFileInfo(root + QStringLiteral("/data/Kavora/Logs")).isFile());
        }
    }
}
