#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Each on one line, with the line it logs at.
int innermost() { HX_CHECK(kHXStatusBadInput); return 0; } const int kInnermost = __LINE__;
int middle() { HX_CHECK(innermost()); return 0; } const int kMiddle = __LINE__;
int outer() { HX_CHECK(middle()); return 0; } const int kOuter = __LINE__;
int failsWithText() { HXLog(HXLogLevel::Error, QStringLiteral("the reply is not JSON")); HX_CHECK(kHXStatusBadInput); return 0; } const int kFailsWithText = __LINE__;
int passesTextUp() { HX_CHECK(failsWithText()); return 0; } const int kPassesTextUp = __LINE__;

// "HXLogTest.cpp:N" for each line.
QString at(int inLine) { return QStringLiteral("HXLogTest.cpp:%1").arg(inLine); }

// The same passage upwards with a cancel, which HX_CHECK returns without logging.
int cancelledInner() { HX_CHECK(kHXStatusCancelled); return 0; }
int cancelledOuter() { HX_CHECK(cancelledInner()); return 0; }

} // namespace

TEST(HXLog, FailureLeavesOneEntryPerLevel)
{
    HXLogCapture capture;
    EXPECT_EQ(outer(), kHXStatusBadInput);
    const auto events = capture.events();
    // An ASSERT, because events[0] to events[2] are indexed below.
    ASSERT_EQ(events.size(), 3);
    for (const HXLogEntry& e : events) {
        EXPECT_EQ(e.status, kHXStatusBadInput);
        EXPECT_EQ(e.file, QStringLiteral("HXLogTest.cpp"));
    }
    // From where it arose to the top: each level logs a different line.
    EXPECT_LT(events[0].line, events[1].line);
    EXPECT_LT(events[1].line, events[2].line);
}

TEST(HXLog, CancelAndSuccessLeaveNoEntry)
{
    HXLogCapture capture;
    EXPECT_EQ(cancelledOuter(), kHXStatusCancelled);
    // Reported directly, without HX_CHECK, to show that the logging call itself leaves out these
    // two statuses.
    HX_LOG_STATUS(kHXStatusOK);
    HX_LOG_STATUS(kHXStatusCancelled);
    EXPECT_TRUE(capture.entries().isEmpty());
}

TEST(HXLog, MessagesReachEverySinkFromManyThreads)
{
    HXLogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                HXLog(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    // All threads must be joined before the entries are counted; only then are the full 8 * 200 =
    // 1600 in.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(capture.entries().size(), 8 * 200);
    EXPECT_TRUE(capture.contains(QStringLiteral("thread 7 line 199")));
}

TEST(HXLog, RepeatsOfOneEntryAreCountedOnceTheirBurstIsWritten)
{
    // A sink that limits repeats, as the log files do; the capture beside it sees everything.
    struct LimitedSink : HXLogSink {
        QStringList lines;
        void write(const HXLogEntry& inEntry) override { lines << inEntry.text; }
        bool limitsRepeats() const override { return true; }
    };
    auto limited = std::make_shared<LimitedSink>();
    HXLogCapture capture;
    // Nothing the tests before logged may still wait for the readers' log.
    HXLogFlush();
    HXLogAddSink(limited);
    HXLogSetRepeatLimit(3, 200);
    for (int i = 0; i < 1000; ++i) {
        HXLog(HXLogLevel::Warning, QStringLiteral("the same line"));
        HX_LOG_STATUS(kHXStatusClosed);
    }
    // The last status waits for a level that may pass it up: taken now, within the window.
    HXLogFlush();
    HXLog(QStringLiteral("another line"));
    // Each of the two repeated entries is written three times; the rest wait for the window.
    EXPECT_EQ(limited->lines.size(), 3 + 3 + 1);
    EXPECT_EQ(capture.countStatus(kHXStatusClosed), 1000);
    QThread::msleep(250);
    HXLog(QStringLiteral("after the window"));
    EXPECT_EQ(limited->lines.filter(QStringLiteral("Last entry repeated 997 more times")).size(), 2);
    EXPECT_TRUE(limited->lines.last().contains(QStringLiteral("after the window")));
    HXLogRemoveSink(limited);
    HXLogSetRepeatLimit(kHXLogRepeatBurst, kHXLogRepeatWindowMs);
}

// The log as people read it gets one entry per failure, however many levels pass it up; a
// capture (tests) still sees each level.
TEST(HXLog, AStatusTrailIsOneEntryInTheReadersLog)
{
    struct ReadersSink : HXLogSink {
        QMutex mutex;
        QStringList lines;
        void write(const HXLogEntry& inEntry) override
        {
            QMutexLocker lock(&mutex);
            lines << inEntry.text;
        }
        bool limitsRepeats() const override { return true; }
        QStringList taken()
        {
            QMutexLocker lock(&mutex);
            return lines;
        }
    };
    const struct {
        const char* name;
        std::function<void()> fail;
        QStringList expected;   // each line's tail after "[ERROR] "
    } cases[] = {
        {"three levels", [] { outer(); },
         {QStringLiteral("status 1006 at %1 (passed up through %2, %3)").arg(at(kInnermost), at(kMiddle), at(kOuter))}},
        {"the error text before it", [] { passesTextUp(); },
         {QStringLiteral("status 1006 at %1: the reply is not JSON (passed up through %2)")
              .arg(at(kFailsWithText), at(kPassesTextUp))}},
        {"two failures at one place", [] { innermost(); innermost(); },
         {QStringLiteral("status 1006 at %1").arg(at(kInnermost)), QStringLiteral("status 1006 at %1").arg(at(kInnermost))}},
        {"two threads", [] {
             std::thread other([] { middle(); });
             other.join();
             middle();
         },
         {QStringLiteral("status 1006 at %1 (passed up through %2)").arg(at(kInnermost), at(kMiddle)),
          QStringLiteral("status 1006 at %1 (passed up through %2)").arg(at(kInnermost), at(kMiddle))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HXLogFlush();
        auto readers = std::make_shared<ReadersSink>();
        HXLogCapture capture;
        HXLogAddSink(readers);
        c.fail();
        // Written once no level has followed for a while, without anything else being logged.
        for (int i = 0; i < 200 && readers->taken().size() < c.expected.size(); ++i)
            QThread::msleep(10);
        QThread::msleep(2 * kHXLogTrailWindowMs);
        QStringList tails;
        for (const QString& line : readers->taken())
            tails << line.mid(line.indexOf(QStringLiteral("[ERROR] ")) + 8);
        EXPECT_EQ(tails, c.expected);
        EXPECT_GE(capture.events().size(), 2);
        HXLogRemoveSink(readers);
    }
}

TEST(HXLog, PeerTextIsCutToItsHeadAndSize)
{
    // 12 bytes of opening, 10,485,760 of filler and 2 of closing make 10,485,774, the size
    // expected in the shortened text.
    const QByteArray huge = "{\"message\":\"" + QByteArray(10 * 1024 * 1024, 'x') + "\"}";
    const struct {
        const char* name;
        QString text;
        QString expected;
    } table[] = {
        {"short", QStringLiteral("{\"a\":1}"), QStringLiteral("{\"a\":1}")},
        {"exactly the limit", QString(200, 'y'), QString(200, 'y')},
        {"one over", QString(201, 'y'), QString(200, 'y') + QStringLiteral("\u2026 (201 bytes)")},
        {"ten megabytes", QString::fromUtf8(huge),
         QString::fromUtf8(huge.left(200)) + QStringLiteral("\u2026 (%1 bytes)").arg(huge.size())},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HXLogPeerText(row.text), row.expected);
        // The same text as UTF-8 bytes must give the same result as the QString.
        EXPECT_EQ(HXLogPeerText(row.text.toUtf8()), row.expected);
    }
}

TEST(HXLog, FileLogsStayUnderTheirCapWithTheLatestEntries)
{
    // The process id keeps runs that share the temporary folder apart.
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("HXLogTest-%1.txt").arg(QCoreApplication::applicationPid()));
    QFile::remove(path);
    {
        // A file left large by an earlier run is trimmed when it is opened.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One line of 100,001 bytes, ten times the cap used below.
        file.write(QByteArray(100000, 'o') + '\n');
    }
    constexpr qint64 kCap = 10000;
    auto sink = std::make_shared<HXLogFileSink>(path, kCap);
    ASSERT_TRUE(sink->isOpen());
    EXPECT_LE(QFileInfo(path).size(), kCap);
    HXLogAddSink(sink);
    // Each entry takes at least 15 bytes ("[INFO] entry 0" and the newline), so 2000 of them
    // exceed 30,000 bytes and force trimming while the log is being written.
    for (int i = 0; i < 2000; ++i)
        HXLog(QStringLiteral("entry %1").arg(i));
    HXLogRemoveSink(sink);
    // The test gives up its own reference to the sink before reading the file back.
    sink.reset();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_LE(content.size(), kCap);
    EXPECT_TRUE(content.endsWith("entry 1999\n"));
    // Trimming keeps whole entries: the first line is a complete one.
    EXPECT_TRUE(content.contains("[INFO] entry "));
    EXPECT_TRUE(QByteArray(content.left(content.indexOf('\n'))).contains("[INFO] entry "));
    file.close();
    QFile::remove(path);
}
