// The program's own folders and files are the user's alone whatever the umask: a permissive one
// is set for each test, as a user's shell may have it.

#include "HXCore/HXLog.h"
#include "HXCore/HXPrivateFiles.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXCoreFoundation/HXCoreFoundation.h"

#include "Support/KVTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString& inPath, mode_t inMode)
{
    ASSERT_TRUE(KVTest::writeFile(inPath, "x")) << inPath.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(inPath).constData(), inMode), 0);
}

} // namespace

TEST(HXPrivateFiles, FoldersAreMadeOwnerOnlyAndSoAreTheOnesThatExist)
{
    KVTest::PermissiveUmask umask;
    const QString root = KVTest::makeTempDir(QStringLiteral("private"));
    // Each folder it makes, parents too.
    ASSERT_EQ(HXCreatePrivateFolder(root + QStringLiteral("/a/b/c")), kHXStatusOK);
    for (const char* folder : {"/a", "/a/b", "/a/b/c"})
        EXPECT_EQ(KVTest::fileMode(root + QLatin1String(folder)), 0700) << folder;
    // One an older version made is closed; what it holds is left as it is, and its parent too.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/old/inside")));
    ::chmod(QFile::encodeName(root + QStringLiteral("/old")).constData(), 0777);
    ::chmod(QFile::encodeName(root + QStringLiteral("/old/inside")).constData(), 0777);
    ASSERT_EQ(HXCreatePrivateFolder(root + QStringLiteral("/old")), kHXStatusOK);
    EXPECT_EQ(KVTest::fileMode(root + QStringLiteral("/old")), 0700);
    EXPECT_EQ(KVTest::fileMode(root + QStringLiteral("/old/inside")), 0777);
    // A file under the name is no folder.
    writeFile(root + QStringLiteral("/file"), 0644);
    EXPECT_EQ(HXCreatePrivateFolder(root + QStringLiteral("/file")), kHXStatusIOError);
    EXPECT_EQ(HXCreatePrivateFolder(root + QStringLiteral("/file/sub")), kHXStatusIOError);
    EXPECT_EQ(KVTest::fileMode(root + QStringLiteral("/file")), 0644);
}

TEST(HXPrivateFiles, ATreeIsClosedWithoutFollowingItsLinks)
{
    KVTest::PermissiveUmask umask;
    const QString root = KVTest::makeTempDir(QStringLiteral("private"));
    const QString tree = root + QStringLiteral("/Kavora");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/Kavora.db")));
    ::chmod(QFile::encodeName(tree).constData(), 0777);
    ::chmod(QFile::encodeName(tree + QStringLiteral("/Kavora.db")).constData(), 0755);
    writeFile(tree + QStringLiteral("/Kavora.db/000005.ldb"), 0666);
    writeFile(tree + QStringLiteral("/Kavora.db/.hidden"), 0644);
    // What a link inside points to is someone else's business.
    writeFile(root + QStringLiteral("/outside.txt"), 0666);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/outsideFolder")));
    ::chmod(QFile::encodeName(root + QStringLiteral("/outsideFolder")).constData(), 0755);
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/outside.txt"), tree + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/outsideFolder"), tree + QStringLiteral("/linkFolder")));

    ASSERT_EQ(HXMakePrivate(tree), kHXStatusOK);
    EXPECT_EQ(KVTest::fileMode(tree), 0700);
    EXPECT_EQ(KVTest::fileMode(tree + QStringLiteral("/Kavora.db")), 0700);
    EXPECT_EQ(KVTest::fileMode(tree + QStringLiteral("/Kavora.db/000005.ldb")), 0600);
    EXPECT_EQ(KVTest::fileMode(tree + QStringLiteral("/Kavora.db/.hidden")), 0600);
    EXPECT_EQ(KVTest::fileMode(root + QStringLiteral("/outside.txt")), 0666);
    EXPECT_EQ(KVTest::fileMode(root + QStringLiteral("/outsideFolder")), 0755);
    // A single file, and a path that is not there.
    writeFile(root + QStringLiteral("/one.json"), 0664);
    EXPECT_EQ(HXMakePrivate(root + QStringLiteral("/one.json")), kHXStatusOK);
    EXPECT_EQ(KVTest::fileMode(root + QStringLiteral("/one.json")), 0600);
    EXPECT_EQ(HXMakePrivate(root + QStringLiteral("/missing")), kHXStatusNotFound);
}

// The log holds catalog paths and photo names: its folder and its file are private from the
// start, and an older log file is closed when it is opened again.
TEST(HXPrivateFiles, TheLogFolderAndTheLogFileArePrivate)
{
    KVTest::PermissiveUmask umask;
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Kavora");
    QDir(appData).removeRecursively();
    HXProductRef product = HXProductGetProduct(kHXProductKavora, 0);
    CFURLRef url = nullptr;
    ASSERT_EQ(HXProductGetLogFilePathCopy(product, &url), kHXStatusOK);
    const QString logFile = HXCFURLGetQUrl(url).toLocalFile();
    CFRelease(url);
    EXPECT_EQ(KVTest::fileMode(appData), 0700);
    EXPECT_EQ(KVTest::fileMode(appData + QStringLiteral("/Logs")), 0700);
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an older log" : "a new log");
        if (existing)
            writeFile(logFile, 0644);
        else
            QFile::remove(logFile);
        {
            HXLogFileSink sink(logFile);
            ASSERT_TRUE(sink.isOpen());
        }
        EXPECT_EQ(KVTest::fileMode(logFile), 0600);
    }
}
