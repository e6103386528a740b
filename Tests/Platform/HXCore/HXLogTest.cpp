#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

int innermost() { HX_CHECK(kHXStatusBadInput); return 0; }
int middle() { HX_CHECK(innermost()); return 0; }
int outer() { HX_CHECK(middle()); return 0; }

int cancelledInner() { HX_CHECK(kHXStatusCancelled); return 0; }
int cancelledOuter() { HX_CHECK(cancelledInner()); return 0; }

} // namespace

TEST(HXLog, FailureLeavesOneEntryPerLevel)
{
    HXLogCapture capture;
    EXPECT_EQ(outer(), kHXStatusBadInput);
    const auto events = capture.events();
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
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(capture.entries().size(), 8 * 200);
    EXPECT_TRUE(capture.contains(QStringLiteral("thread 7 line 199")));
}
