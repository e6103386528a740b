// The stand-in host's state file: written after every change or a few times a second, whole
// each time, and with the last change once the writer stops.

#include "FakeStateWriter.h"

#include "Support/KVTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using fakelr::FakeStateWriter;

namespace {

QJsonObject stateNumber(int inNumber)
{
    // Large enough that a write takes a moment, so a reader could meet half of one.
    return QJsonObject{{"number", inNumber}, {"padding", QString(200000, QLatin1Char('p'))}};
}

// The number in the file, or -1 when it does not parse as a whole state.
int numberInFile(const QString& inPath)
{
    const QJsonDocument doc = QJsonDocument::fromJson(KVTest::readFile(inPath));
    return doc.isObject() ? doc.object().value("number").toInt(-1) : -1;
}

ino_t inodeOf(const QString& inPath)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(inPath).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST(FakeStateWriterTest, ChangesAreWrittenEachOrAFewTimesASecondAndTheLastOneAlways)
{
    const struct {
        const char* name;
        int intervalMs;
    } cases[] = {{"every change", 0}, {"every 100 ms", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(KVTest::makeTempDir(QStringLiteral("state"))).filePath("state.json");
        FakeStateWriter writer;
        writer.setPath(path);
        writer.setInterval(c.intervalMs);
        writer.start();
        QElapsedTimer clock;
        clock.start();
        int changes = 0;
        int unreadable = 0;
        while (clock.elapsed() < 600) {
            writer.changed(stateNumber(++changes));
            if (c.intervalMs == 0)
                EXPECT_EQ(numberInFile(path), changes); // on disk before changed() returns
            else if (QFile::exists(path) && numberInFile(path) < 0)
                ++unreadable;
            QThread::msleep(2);
        }
        const qint64 elapsed = clock.elapsed();
        if (c.intervalMs == 0) {
            EXPECT_EQ(writer.writeCount(), changes);
        } else {
            EXPECT_GE(writer.writeCount(), 1);
            EXPECT_LE(writer.writeCount(), elapsed / c.intervalMs + 1);
            EXPECT_LT(writer.writeCount(), changes / 4);
        }
        EXPECT_EQ(unreadable, 0);
        writer.stop();
        EXPECT_EQ(numberInFile(path), changes);
        // After the stop, changes are written at once again.
        writer.changed(stateNumber(++changes));
        EXPECT_EQ(numberInFile(path), changes);
    }
}

// Each write is a new file renamed over the old one, never the old one rewritten in place, so
// a host killed while it writes leaves the previous state whole; no temporary file stays.
TEST(FakeStateWriterTest, EachWriteReplacesTheFileWhole)
{
    const QString folder = KVTest::makeTempDir(QStringLiteral("state"));
    const QString path = QDir(folder).filePath("state.json");
    FakeStateWriter writer;
    writer.setPath(path);
    writer.changed(stateNumber(1));
    const ino_t first = inodeOf(path);
    ASSERT_NE(first, ino_t(0));
    writer.changed(stateNumber(2));
    EXPECT_NE(inodeOf(path), first);
    EXPECT_EQ(numberInFile(path), 2);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"state.json"});

    // A folder that cannot be written: the write fails, and says so.
    const QString gone = QDir(folder).filePath("missing/state.json");
    FakeStateWriter broken;
    broken.setPath(gone);
    broken.changed(stateNumber(3));
    EXPECT_FALSE(broken.flush());
    EXPECT_FALSE(QFile::exists(gone));
}
