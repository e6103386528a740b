/*
 * Checks that reference counts balance across threads and through HXRef, and that the last release
 * deletes the object once. Counted adds to the global gDestroyed when destroyed, and the tests
 * compare that total and refCount() with what they expect. The total is shared, so each test
 * zeroes it first.
 */
#include "HXCore/CBaseCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> gDestroyed{0};

class Counted : public CBaseCore {
public:
    ~Counted() override { ++gDestroyed; }
};

} // namespace

TEST(CBaseCore, ReferencesFromManyThreadsBalance)
{
    gDestroyed = 0;
    auto* object = new Counted; // one reference, ours
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([object] {
            for (int i = 0; i < 10000; ++i) {
                object->AddRef();
                object->Release();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(object->refCount(), 1);
    EXPECT_EQ(gDestroyed.load(), 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(gDestroyed.load(), 1);
}

TEST(CBaseCore, LastReleaseOnAnotherThreadDeletesOnce)
{
    gDestroyed = 0;
    for (int round = 0; round < 200; ++round) {
        auto* object = new Counted;
        object->AddRef();
        std::thread other([object] { object->Release(); });
        // Either thread may be the one to take the count from 1 to 0. A double or missed deletion
        // would move the total away from 200.
        object->Release();
        other.join();
    }
    EXPECT_EQ(gDestroyed.load(), 200);
}

TEST(HXRef, OwnershipFollowsCopiesAndMoves)
{
    gDestroyed = 0;
    {
        HXRef<Counted> a = HXRef<Counted>::make();
        EXPECT_EQ(a->refCount(), 1);
        HXRef<Counted> b = a;
        EXPECT_EQ(a->refCount(), 2);
        HXRef<Counted> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->refCount(), 2);
        c.reset();
        EXPECT_EQ(a->refCount(), 1);
        // detach() hands over the reference without releasing it and adopt() takes it without
        // adding one, so only base raises the count to 2.
        Counted* raw = a.detach();
        EXPECT_FALSE(a);
        HXRef<Counted> back = HXRef<Counted>::adopt(raw);
        HXRef<CBaseCore> base = back; // converting copy retains
        EXPECT_EQ(raw->refCount(), 2);
    }
    EXPECT_EQ(gDestroyed.load(), 1);
}
