/*
 * Tests static helpers of the service manager that need no running services: trimming a log file,
 * splitting a theme value, passing on Qt messages and choosing the raw configuration files. Each
 * test calls the helper directly and checks its result, using temporary folders where files are
 * involved.
 */
#include "Common/App/Support/KVServiceMgr.h"

#include "Support/KVTestSupport.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Repeats a to z, so neighbouring bytes differ and a tail cut one byte off does not compare equal.
QByteArray patterned(qint64 inSize)
{
    QByteArray bytes(inSize, '\0');
    for (qint64 i = 0; i < inSize; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

TEST(KVServiceMgrTest, LogTrimKeepsTheTail)
{
    const QString dir = KVTest::makeTempDir();
    // A file of exactly the limit stays whole. One byte more and only the first byte is lost.
    for (qint64 size : {KVServiceMgr::kLogKeepBytes, KVServiceMgr::kLogKeepBytes + 1}) {
        SCOPED_TRACE(size);
        const QString path = dir + QStringLiteral("/log.txt");
        const QByteArray content = patterned(size);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        EXPECT_EQ(KVServiceMgr::trimLogFile(path), kHXStatusOK);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        EXPECT_EQ(after.size(), KVServiceMgr::kLogKeepBytes);
        EXPECT_TRUE(after == content.right(KVServiceMgr::kLogKeepBytes));
    }
    // A missing file is fine; one that cannot be opened is reported and left alone.
    EXPECT_EQ(KVServiceMgr::trimLogFile(dir + QStringLiteral("/none.txt")), kHXStatusOK);
    // A folder stands in for a file that cannot be opened: it exists, but not as something to
    // read.
    EXPECT_EQ(KVServiceMgr::trimLogFile(dir), kHXStatusUnreadable);
}

TEST(KVServiceMgrTest, ThemeValues)
{
    struct Case {
        const char* value;
        const char* theme;
        const char* color;
    };
    // A value is split only if it has exactly one hyphen; with none or two the result is base and
    // blue. An empty part beside a single hyphen stays empty and gets no default, as "-red" and
    // "dark-" show.
    const Case cases[] = {
        {"dark-teal", "dark", "teal"}, {"base", "base", "blue"}, {"a-b-c", "base", "blue"},
        {"", "base", "blue"},          {"-red", "", "red"},      {"dark-", "dark", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QString theme;
        QString color;
        KVServiceMgr::parseTheme(QString::fromLatin1(c.value), theme, color);
        EXPECT_EQ(theme, QString::fromLatin1(c.theme));
        EXPECT_EQ(color, QString::fromLatin1(c.color));
    }
}

TEST(KVServiceMgrTest, QtMessagesAreLoggedOnceWithTheirPercentSigns)
{
    HXLogCapture capture;
    // The text holds a format specifier, so it comes through unchanged only if it is logged as
    // data and not used as a format.
    KVServiceMgr::qtMessageOutput(QtWarningMsg, QMessageLogContext(), QStringLiteral("50% of %s"));
    const QVector<HXLogEntry> entries = capture.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries.at(0).text.endsWith(QStringLiteral("50% of %s")));
    EXPECT_FALSE(entries.at(0).text.contains(QStringLiteral("%%")));
    for (QtMsgType type : {QtDebugMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg, QtInfoMsg})
        EXPECT_FALSE(KVServiceMgr::messageTag(type).isEmpty());
}

TEST(KVServiceMgrTest, RawConfigFilesNeverComeFromTheWorkingFolder)
{
    const QString work = KVTest::makeTempDir();
    // Empty files with the right names lie in the working folder, so a lookup by relative path
    // would find them.
    for (const char* name : {"cameras.xml", "camera_spec.jsn", "iso_spec.jsn"}) {
        QFile file(work + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));

    KVServiceMgr::RawConfigFiles files = KVServiceMgr::rawConfigFiles(kHXProductKavora);
    const HXQtPath system = HXQtPathUtils::getSystemDataPathForProduct(kHXProductKavora);
    EXPECT_EQ(files.cameras, system.child(QStringLiteral("cameras.xml")));
    EXPECT_EQ(files.cameraSpec, system.child(QStringLiteral("camera_spec.jsn")));
    EXPECT_EQ(files.isoSpec, system.child(QStringLiteral("iso_spec.jsn")));

    // A copy in the user's data folder wins.
    const HXQtPath user = HXQtPathUtils::getUserAppDataPathForProductPath(kHXProductKavora);
    ASSERT_EQ(user.createDirectory(), kHXStatusOK);
    QFile userCameras(user.child(QStringLiteral("cameras.xml")).path());
    // Opening for writing creates the file, and an empty one is enough to be preferred.
    ASSERT_TRUE(userCameras.open(QIODevice::WriteOnly));
    userCameras.close();
    files = KVServiceMgr::rawConfigFiles(kHXProductKavora);
    EXPECT_EQ(files.cameras, user.child(QStringLiteral("cameras.xml")));
    // The choice is made for each file separately: only cameras.xml has a user copy, so this one
    // still comes from the system folder.
    EXPECT_EQ(files.isoSpec, system.child(QStringLiteral("iso_spec.jsn")));
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(previous);
}
