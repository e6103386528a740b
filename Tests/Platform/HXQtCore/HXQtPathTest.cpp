/*
 * Checks the path value type and the file helpers built on it, against real files in temporary and
 * sandbox folders. HXQtPath splits and joins path text and takes file URLs; HXQtPathUtils finds
 * user folders and moves, copies, writes and deletes; HXQtPathFilter sorts photos by suffix. The
 * file tests look at the disk after each refusal as well as each success, because a refused
 * operation must change nothing. Steps within a test build on the files left by the steps before,
 * so their order matters.
 */
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"

#include "Support/KVTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(HXQtPath, Components)
{
    struct Case { const char* in; const char* path; const char* name; const char* base; const char* suffix; const char* parent; };
    // The rules behind the rows: a trailing slash is dropped except for the root, the suffix
    // starts after the last dot, so x.tar.gz splits into x.tar and gz, and a leading dot starts a
    // name, not a suffix. The root and a bare relative name both have an empty parent.
    const Case table[] = {
        {"/a/b/photo.CR2", "/a/b/photo.CR2", "photo.CR2", "photo", "CR2", "/a/b"},
        {"/a/b/", "/a/b", "b", "b", "", "/a"},
        {"/a", "/a", "a", "a", "", "/"},
        {"/", "/", "", "", "", ""},
        {"rel/x.tar.gz", "rel/x.tar.gz", "x.tar.gz", "x.tar", "gz", "rel"},
        {".hidden", ".hidden", ".hidden", ".hidden", "", ""},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.in);
        const HXQtPath p(QString::fromUtf8(c.in));
        EXPECT_EQ(p.path(), QString::fromUtf8(c.path));
        EXPECT_EQ(p.fileName(), QString::fromUtf8(c.name));
        EXPECT_EQ(p.baseName(), QString::fromUtf8(c.base));
        EXPECT_EQ(p.suffix(), QString::fromUtf8(c.suffix));
        EXPECT_EQ(p.parent().path(), QString::fromUtf8(c.parent));
    }
    EXPECT_EQ(HXQtPath("/a").child("b").path(), QStringLiteral("/a/b"));
    // The root already ends in a slash, so joining must not add a second one.
    EXPECT_EQ(HXQtPath("/").child("b").path(), QStringLiteral("/b"));
}

TEST(HXQtPath, FileURLs)
{
    HXQtPath p;
    // The space is percent-encoded inside the URL, and setPath has to decode it again.
    CFURLRef file = HXCFURLCreate(QUrl::fromLocalFile(QStringLiteral("/tmp/x y/z.jpg")));
    EXPECT_EQ(p.setPath(file, false, 0), kHXStatusOK);
    EXPECT_EQ(p.path(), QStringLiteral("/tmp/x y/z.jpg"));
    CFRelease(file);
    CFURLRef web = HXCFURLCreate(QUrl(QStringLiteral("https://example.invalid/a")));
    // The path still holds the file from the call above, so the emptiness check below shows that a
    // refused URL clears it.
    EXPECT_EQ(p.setPath(web, false, 0), kHXStatusBadInput);
    EXPECT_TRUE(p.isEmpty());
    CFRelease(web);
}

TEST(HXQtPathUtils, AppDataFollowsXdgDataHome)
{
    const HXQtPath appData = HXQtPathUtils::getUserAppDataPathForProductPath(kHXProductKavora);
    // This expects the user data folder to lie inside the sandbox, which also keeps the
    // createDirectory call below out of the real home folder.
    EXPECT_EQ(appData.path(), KVTest::sandboxRoot() + QStringLiteral("/data/Kavora"));
    EXPECT_TRUE(HXQtPathUtils::getUserAppDataPathForProductPath(nullptr).isEmpty());
    EXPECT_EQ(appData.createDirectory(), kHXStatusOK);
    EXPECT_TRUE(appData.isDirectory());
}

TEST(HXQtStringUtils, UniqueIDsAndStrings)
{
    const QString a = HXQtStringUtils::createUniqueID();
    const QString b = HXQtStringUtils::createUniqueID();
    EXPECT_NE(a, b);
    // A UUID in text form without braces: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(a.size(), 36);
    // A character outside ASCII shows up a conversion that goes through the wrong encoding.
    CFStringRef s = HXQtStringUtils::createCFStringRefFromQString(QStringLiteral("é"));
    EXPECT_EQ(HXQtStringUtils::createQStringFromCFStringRef(s), QStringLiteral("é"));
    CFRelease(s);
    EXPECT_EQ(CFSTR("same"), CFSTR("same")); // constants are interned
}

namespace {

// Creates the file or empties an existing one. The QFile destructor closes it on return, so the
// bytes are flushed before a caller uses the path. The open is checked with EXPECT because ASSERT
// needs a function returning void.
HXQtPath writeFile(const QString& inFolder, const QString& inName, const QByteArray& inBytes)
{
    QFile file(inFolder + "/" + inName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(inBytes);
    return HXQtPath(file.fileName());
}

} // namespace

// Moving and copying never replace a file (nor a link in its place), and leave both files as
// they were when they refuse; only copyFileReplacing replaces, and only a file.
TEST(HXQtPathUtils, FileOperationsNeverReplaceUnlessAsked)
{
    const QString folder = KVTest::makeTempDir(QStringLiteral("files"));
    const HXQtPath a = writeFile(folder, "a.db", "alpha");
    const HXQtPath b = writeFile(folder, "b.db", "beta");
    // The link points to b.db, so writing through it would show up as a change in b.db.
    QFile::link(b.path(), folder + "/link.db");
    const HXQtPath link(folder + "/link.db");
    const HXQtPath missing(folder + "/missing.db");

    EXPECT_EQ(HXQtPathUtils::moveFile(a, b), kHXStatusBadInput);
    EXPECT_EQ(HXQtPathUtils::moveFile(a, link), kHXStatusBadInput);
    EXPECT_EQ(HXQtPathUtils::copyFile(a, b), kHXStatusBadInput);
    // Even the replacing copy refuses a link, or "alpha" would end up in the file behind it.
    EXPECT_EQ(HXQtPathUtils::copyFileReplacing(a, link), kHXStatusBadInput);
    EXPECT_EQ(HXQtPathUtils::copyFileReplacing(a, HXQtPath(folder)), kHXStatusBadInput);
    EXPECT_EQ(KVTest::readFile(a.path()), "alpha");
    EXPECT_EQ(KVTest::readFile(b.path()), "beta");
    // The target name is free here, so the missing source alone decides the status.
    EXPECT_EQ(HXQtPathUtils::moveFile(missing, HXQtPath(folder + "/c.db")), kHXStatusNotFound);

    EXPECT_EQ(HXQtPathUtils::copyFile(a, HXQtPath(folder + "/c.db")), kHXStatusOK);
    EXPECT_EQ(KVTest::readFile(folder + "/c.db"), "alpha");
    EXPECT_EQ(HXQtPathUtils::copyFileReplacing(b, HXQtPath(folder + "/c.db")), kHXStatusOK);
    EXPECT_EQ(KVTest::readFile(folder + "/c.db"), "beta");
    EXPECT_EQ(HXQtPathUtils::moveFile(HXQtPath(folder + "/c.db"), HXQtPath(folder + "/d.db")), kHXStatusOK);
    EXPECT_FALSE(QFile::exists(folder + "/c.db"));
    EXPECT_EQ(KVTest::readFile(folder + "/d.db"), "beta");

    EXPECT_EQ(HXQtPathUtils::deleteItem(HXQtPath(folder)), kHXStatusBadInput);
    // Deleting acts on the link itself; b.db behind it must survive.
    EXPECT_EQ(HXQtPathUtils::deleteItem(link), kHXStatusOK);
    EXPECT_TRUE(QFile::exists(b.path()));
    EXPECT_EQ(HXQtPathUtils::deleteItem(link), kHXStatusNotFound);
    // Only the copied files and the two originals are left: no temporary files behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(HXQtPathUtils, UserFoldersByTypeAndWholeFileWrites)
{
    HXQtPath folder;
    ASSERT_EQ(HXQtPathUtils::getFolderPath(kHXFolderTypeUserDocuments, QStringLiteral("KavoraData"), folder), kHXStatusOK);
    EXPECT_EQ(folder.path(), KVTest::sandboxRoot() + QStringLiteral("/Documents/KavoraData"));
    // Asking for the path does not create the folder.
    EXPECT_FALSE(folder.exists());
    // Names that are empty, climb up or span two levels would not give a folder directly below
    // Documents. The result still holds a good path on the first round, so its emptiness shows
    // that a refusal resets it.
    for (const QString& name : {QString(), QStringLiteral(".."), QStringLiteral("a/b")}) {
        EXPECT_EQ(HXQtPathUtils::getFolderPath(kHXFolderTypeUserDocuments, name, folder), kHXStatusBadInput);
        EXPECT_TRUE(folder.isEmpty());
    }
    EXPECT_EQ(HXQtPathUtils::getFolderPath(HXFolderType(3), QStringLiteral("KavoraData"), folder), kHXStatusBadInput);

    // Neither "a" nor "b" exists yet, so createFolder has to make both levels in one call.
    const HXQtPath deep = HXQtPath(KVTest::makeTempDir()).child(QStringLiteral("a")).child(QStringLiteral("b"));
    ASSERT_EQ(HXQtPathUtils::createFolder(deep), kHXStatusOK);
    const HXQtPath file = deep.child(QStringLiteral("x.json"));
    ASSERT_EQ(HXQtPathUtils::writeFileContents(file, "first"), kHXStatusOK);
    ASSERT_EQ(HXQtPathUtils::writeFileContents(file, "second"), kHXStatusOK);
    EXPECT_EQ(KVTest::readFile(file.path()), QByteArray("second"));
    // A folder in the way: nothing is written and the folder stays.
    EXPECT_EQ(HXQtPathUtils::writeFileContents(deep, "x"), kHXStatusIOError);
    EXPECT_TRUE(deep.isDirectory());
}

TEST(HXQtPathFilter, PhotosAndRawPhotosByTheirSuffix)
{
    struct Case { const char* path; bool photo; bool raw; };
    // Case does not matter, and each raw photo counts as a photo too. "cr2" without a dot and
    // ".jpg" as a whole name have no suffix, so neither is a photo.
    const Case table[] = {
        {"/c/IMG_1.CR2", true, true},   {"/c/a.dng", true, true},      {"/c/a.NEF", true, true},
        {"/c/a.jpg", true, false},      {"/c/a.JPEG", true, false},    {"/c/a.tif", true, false},
        {"/c/a.png", true, false},      {"/c/a.heic", true, false},    {"/c/clip.mov", false, false},
        {"/c/notes.txt", false, false}, {"/c/cr2", false, false},      {"/c/.jpg", false, false},
        {"", false, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.path);
        const HXQtPath path(QString::fromUtf8(c.path));
        EXPECT_EQ(HXQtPathFilter::isPhoto(path), c.photo);
        EXPECT_EQ(path.isRawPhoto(), c.raw);
    }
}
