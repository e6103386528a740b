/*
 * Checks KVLookDBInfo against real database files in a temporary folder: opening, switching
 * between read-only and writable, and renaming. makeLook() writes a file through one handle and
 * returns just its path; a test then makes a second handle on that path, so it reads what was
 * stored and not what the writer still held. A handle has no database until open() succeeds. The
 * failure tests look at the files on disk as well as the status, since a refused step must leave
 * them as they were.
 */
#include "Common/App/Develop/Looks/KVLookDBInfo.h"

#include "Support/KVTestSupport.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The tensor is 1 x kEmbeddingLength, filled with 0.01 except for its first value, so callers get
// distinct vectors by passing different first values.
HXCoreMLTensor embedding(float inFirst)
{
    std::vector<float> values(static_cast<size_t>(KVLookDBInfo::kEmbeddingLength), 0.01f);
    values[0] = inFirst;
    return HXCoreMLTensor(HXCoreMLShape{1, KVLookDBInfo::kEmbeddingLength}, values);
}

class KVLookDBInfoTest : public ::testing::Test {
protected:
    // Runs before each test, so no test finds look files another one left.
    void SetUp() override { mFolder = KVTest::makeTempDir(QStringLiteral("looks")); }

    // A look file of two entries and a thumbnail, closed again.
    HXQtPath makeLook(const QString& inName)
    {
        const HXQtPath path(mFolder + "/" + KVLookDBInfo::fileNameFor(inName));
        // False opens the look writable, which the put() and writeThumbnailImage() calls below
        // need.
        auto look = HXRef<KVLookDBInfo>::make(path, false);
        EXPECT_EQ(look->open(), kHXStatusOK);
        for (const char* key : {"photo-1", "photo-2"}) {
            const QByteArray value = QByteArray("{\"Key\":\"") + key + "\"}";
            // key[6] is the digit of the key: "photo-1" gets a first value of 1, "photo-2" gets
            // -1. The length 7 leaves out the terminating zero.
            EXPECT_EQ(look->database()->put(embedding(key[6] == '1' ? 1.0f : -1.0f),
                                            reinterpret_cast<const unsigned char*>(key), 7,
                                            reinterpret_cast<const unsigned char*>(value.constData()), quint64(value.size())),
                      kHXStatusOK);
        }
        QImage icon(8, 8, QImage::Format_RGB32);
        icon.fill(Qt::red);
        HXImageRef image = HXImageCreateWithQImage(icon);
        EXPECT_EQ(look->database()->writeThumbnailImage(image), kHXStatusOK);
        // The image was created here, so it is released here, once it has been written.
        HXImageRelease(image);
        return path;
    }

    QString mFolder;
};

TEST_F(KVLookDBInfoTest, TakesItsNameFromTheFileAndOpensInItsMode)
{
    const HXQtPath path = makeLook("Summer");
    auto look = HXRef<KVLookDBInfo>::make(path, true);
    EXPECT_EQ(look->name(), "Summer");
    // The name comes from the path alone: it is known before open(), while the database is still
    // null.
    EXPECT_EQ(look->database(), nullptr);
    ASSERT_EQ(look->open(), kHXStatusOK);
    EXPECT_TRUE(look->database()->isReadOnly());
    EXPECT_EQ(look->database()->count(), 2);

    // The same mode again: nothing happens, the same database stays.
    HXCoreMLVectorDatabase* before = look->database();
    EXPECT_EQ(look->setReadOnly(true), kHXStatusOK);
    EXPECT_EQ(look->database(), before);
    // A real change of mode must keep the entries. The pointer in "before" belongs to the old mode
    // and is not used from here on.
    EXPECT_EQ(look->setReadOnly(false), kHXStatusOK);
    EXPECT_FALSE(look->isReadOnly());
    EXPECT_FALSE(look->database()->isReadOnly());
    EXPECT_EQ(look->database()->count(), 2);
}

TEST_F(KVLookDBInfoTest, AFileThatIsNoLookFileLeavesTheHandleClosed)
{
    QFile file(mFolder + "/Notes.db");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("These are notes, not a look.");
    file.close();
    // The capture has to exist before open(), or the status logged there would be missed.
    HXLogCapture log;
    auto look = HXRef<KVLookDBInfo>::make(HXQtPath(file.fileName()), true);
    EXPECT_EQ(look->open(), kHXStatusDatabaseOpen);
    EXPECT_EQ(look->database(), nullptr);
    EXPECT_GT(log.countStatus(kHXStatusDatabaseOpen), 0);
    // Writable, it is refused just the same and left as it was.
    EXPECT_EQ(look->setReadOnly(false), kHXStatusDatabaseOpen);
    EXPECT_EQ(look->database(), nullptr);
    EXPECT_EQ(KVTest::readFile(file.fileName()), "These are notes, not a look.");
}

TEST_F(KVLookDBInfoTest, RenameMovesTheFileWithItsEntriesAndThumbnail)
{
    auto look = HXRef<KVLookDBInfo>::make(makeLook("Summer"), true);
    ASSERT_EQ(look->open(), kHXStatusOK);
    // The handle is open read-only when it is renamed, and must come back open, in the same mode,
    // on the new path.
    ASSERT_EQ(look->rename("Winter Light"), kHXStatusOK);
    EXPECT_EQ(look->name(), "Winter Light");
    EXPECT_EQ(look->path().path(), mFolder + "/Winter Light.db");
    EXPECT_FALSE(QFile::exists(mFolder + "/Summer.db"));
    ASSERT_NE(look->database(), nullptr);
    EXPECT_TRUE(look->database()->isReadOnly());
    EXPECT_EQ(look->database()->count(), 2);
    EXPECT_TRUE(look->database()->hasThumbnailImage());
}

// A rename never replaces another file, and a failed move leaves the look as it was: its
// name, its path and an open database.
TEST_F(KVLookDBInfoTest, RenameRefusesATakenNameAndRollsBackAFailedMove)
{
    makeLook("Taken");
    // The bytes are kept to show later that the refused rename did not touch the file that owns
    // the name.
    const QByteArray taken = KVTest::readFile(mFolder + "/Taken.db");
    auto look = HXRef<KVLookDBInfo>::make(makeLook("Summer"), true);
    ASSERT_EQ(look->open(), kHXStatusOK);
    EXPECT_EQ(look->rename("Taken"), kHXStatusBadInput);
    EXPECT_EQ(look->name(), "Summer");
    EXPECT_EQ(KVTest::readFile(mFolder + "/Taken.db"), taken);
    ASSERT_NE(look->database(), nullptr);
    EXPECT_EQ(look->database()->count(), 2);

    // A folder that takes no new names: the move fails (also for root, which gives up its
    // right to pass permission bits for this).
    ASSERT_EQ(::chmod(mFolder.toLocal8Bit().constData(), 0555), 0);
    // Stays -1 if the rename never runs, which no expected status can be mistaken for.
    int status = -1;
    const bool ran = KVTest::runAsUnprivileged([&] { status = look->rename("Autumn"); });
    ::chmod(mFolder.toLocal8Bit().constData(), 0755);
    // The folder has its write permission back before the skip, so a skipped test does not leave a
    // folder that cannot be emptied.
    if (!ran)
        GTEST_SKIP() << "cannot give up the capabilities that pass permission bits";
    EXPECT_EQ(status, kHXStatusIOError);
    EXPECT_EQ(look->name(), "Summer");
    EXPECT_EQ(look->path().path(), mFolder + "/Summer.db");
    EXPECT_FALSE(QFile::exists(mFolder + "/Autumn.db"));
    ASSERT_NE(look->database(), nullptr);
    EXPECT_EQ(look->database()->count(), 2);
}

} // namespace
