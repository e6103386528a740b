// The program's temporary folders: held while used, removed when done, and what a crashed run
// left behind removed at the next start, never what another run holds or what is not ours.

#include "HXQtCore/HXTempFolder.h"

#include "Support/KVTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("KavoraExport-");
// Set, to the parent's temporary folder, in the environment of the child that plays another
// running Kavora.
const char* const kChildMarker = "KV_TEMP_FOLDER_CHILD";

void touch(const QString& inPath)
{
    ASSERT_TRUE(KVTest::writeFile(inPath, "exported photo")) << inPath.toStdString();
}

bool exists(const QString& inPath)
{
    return QFileInfo::exists(inPath) || QFileInfo(inPath).isSymLink();
}

} // namespace

TEST(HXTempFolder, IsPrivateHeldWhileUsedAndRemovedWithWhatItHolds)
{
    // The child's part in the next test: hold a folder until the parent kills this process.
    if (qEnvironmentVariableIsSet(kChildMarker)) {
        // The parent's temporary folder, not the one of this program's own sandbox.
        qputenv("TMPDIR", qgetenv(kChildMarker));
        HXTempFolder held(kPrefix);
        ASSERT_TRUE(held.isValid());
        std::cout << "SANDBOX " << KVTest::sandboxRoot().toStdString() << "\nHELD " << held.path().toStdString()
                  << std::endl;
        for (;;)
            ::pause();
    }
    QString path;
    {
        HXTempFolder folder(kPrefix);
        ASSERT_TRUE(folder.isValid()) << folder.errorString().toStdString();
        path = folder.path();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir::tempPath());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(kPrefix));
        EXPECT_EQ(KVTest::fileMode(path), 0700);
        touch(path + QStringLiteral("/photo.jpg"));
        // This run holds it: no cleaner, not even one of this very run, takes it.
        EXPECT_EQ(HXTempFolder::removeLeftovers(kPrefix), 0);
        EXPECT_TRUE(exists(path + QStringLiteral("/photo.jpg")));
    }
    EXPECT_FALSE(exists(path));
}

TEST(HXTempFolder, OnlyOurOwnLeftoversGoNeverWhatAnotherRunHoldsOrWhatIsNotOurs)
{
    const QString temp = QDir::tempPath();
    const QString outside = KVTest::makeTempDir(QStringLiteral("outside"));
    touch(outside + QStringLiteral("/keep.txt"));

    // A crashed run's export, with a link inside that leads out of it.
    const QString leftover = temp + QStringLiteral("/KavoraExport-a1B2c3");
    ASSERT_TRUE(QDir().mkpath(leftover));
    touch(leftover + QStringLiteral("/IMG_0001.jpg"));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), leftover + QStringLiteral("/link.txt")));
    // What is not ours to remove.
    struct Foreign {
        const char* what;
        QString path;
    };
    std::vector<Foreign> foreign = {
        {"a file of that name", temp + QStringLiteral("/KavoraExport-file01")},
        {"a link of that name to a folder", temp + QStringLiteral("/KavoraExport-link01")},
        {"a name too long", temp + QStringLiteral("/KavoraExport-abcdefg")},
        {"a name too short", temp + QStringLiteral("/KavoraExport-abc")},
        {"another program's name", temp + QStringLiteral("/OtherExport-abc123")},
    };
    touch(foreign[0].path);
    ASSERT_TRUE(QFile::link(outside, foreign[1].path));
    for (size_t i = 2; i < foreign.size(); ++i)
        ASSERT_TRUE(QDir().mkpath(foreign[i].path));
    if (::geteuid() == 0) {
        // Only root can make another user's folder; the check of the owner is tested there (CI).
        const QString others = temp + QStringLiteral("/KavoraExport-nobody");
        ASSERT_TRUE(QDir().mkpath(others));
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
        foreign.push_back({"another user's folder", others});
    }

    // Another running Kavora holds its export: a child process of this test.
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildMarker), temp);
    other.setProcessEnvironment(env);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HXTempFolder.IsPrivateHeldWhileUsedAndRemovedWithWhatItHolds")});
    ASSERT_TRUE(other.waitForStarted(10000));
    QString output;
    for (int i = 0; i < 200 && !output.contains(QStringLiteral("HELD ")); ++i) {
        other.waitForReadyRead(50);
        output += QString::fromLocal8Bit(other.readAllStandardOutput());
    }
    const auto line = [&](const QString& inKey) {
        const qsizetype at = output.indexOf(inKey);
        return at < 0 ? QString() : output.mid(at + inKey.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
    };
    const QString held = line(QStringLiteral("HELD "));
    // The child's own sandbox outlives its kill: it goes with this test.
    struct RemoveSandbox {
        QString path;
        ~RemoveSandbox()
        {
            if (!path.isEmpty())
                QDir(path).removeRecursively();
        }
    } childSandbox{line(QStringLiteral("SANDBOX "))};
    ASSERT_FALSE(held.isEmpty()) << output.toStdString();
    touch(held + QStringLiteral("/IMG_0002.jpg"));

    EXPECT_EQ(HXTempFolder::removeLeftovers(kPrefix), 1);
    EXPECT_FALSE(exists(leftover));
    EXPECT_TRUE(exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(exists(held + QStringLiteral("/IMG_0002.jpg")));
    for (const Foreign& item : foreign)
        EXPECT_TRUE(exists(item.path)) << item.what;
    EXPECT_TRUE(QFileInfo(outside).isDir());

    // The other run is killed: what it held is a leftover now.
    ::kill(pid_t(other.processId()), SIGKILL);
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_EQ(HXTempFolder::removeLeftovers(kPrefix), 1);
    EXPECT_FALSE(exists(held));
    for (const Foreign& item : foreign)
        EXPECT_TRUE(exists(item.path)) << item.what;
}
