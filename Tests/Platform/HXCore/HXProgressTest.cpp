/*
 * Checks that cancelling a progress object runs its callbacks once, with a separate counter as the
 * context of each registration to show which one ran.
 */
#include "HXCore/HXProgress.h"
#include "HXCore/HXStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The counter is atomic because the increment may run on the cancelling thread.
void count(void* inCounter)
{
    ++*static_cast<std::atomic<int>*>(inCounter);
}

} // namespace

TEST(HXProgressTest, CancelRunsEachCallbackOnceAndLateOnesAtOnce)
{
    HXRef<HXProgress> progress = HXRef<HXProgress>::adopt(HXProgressCreate());
    std::atomic<int> early{0}, removed{0}, late{0};
    HXProgressAddCancelCB(progress.get(), count, &early);
    HXProgressAddCancelCB(progress.get(), count, &removed);
    // The function is registered twice, so only the context tells which registration to remove.
    HXProgressRemoveCancelCB(progress.get(), count, &removed);

    std::thread canceller([&] { HXProgressSetCancel(progress.get()); });
    canceller.join();
    HXProgressSetCancel(progress.get());
    EXPECT_EQ(early.load(), 1);
    EXPECT_EQ(removed.load(), 0);

    // Work that registers after Cancel is stopped all the same.
    HXProgressAddCancelCB(progress.get(), count, &late);
    EXPECT_EQ(late.load(), 1);
    // The name is stored even though the call reports the cancel.
    EXPECT_EQ(HXProgressSetStageName(progress.get(), QStringLiteral("x")), kHXStatusCancelled);
    EXPECT_EQ(progress->state().stageName, QStringLiteral("x"));
}
