/*
 * Checks that KVBatchCursor hands out a list of ids in order, in batches of at most ten. The first
 * test calls nextBatch with one reused vector until it comes back empty, and compares batch sizes,
 * positions and ids with a table. The second empties the source list before the first call.
 */
#include "Common/App/Cull/KVBatchCursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ids count up from photo-0 and are distinct, so a skipped, repeated or swapped one shows when two
// lists are compared.
std::vector<QString> makeIDs(int inCount)
{
    std::vector<QString> ids;
    for (int i = 0; i < inCount; ++i)
        ids.push_back(QStringLiteral("photo-%1").arg(i));
    return ids;
}

} // namespace

// The loop the jobs run: first batch before the loop, stop at the first empty batch.
TEST(KVBatchCursor, WalksTheListInBatchesOfTen)
{
    struct Case {
        int count;
        std::vector<size_t> batchSizes;
        std::vector<qint64> positions;   // mPosition after each non-empty batch
    };
    // Sizes around the limit: with 11 ids the second batch holds one, so the position goes to 10
    // and then 11, not 20.
    const Case cases[] = {
        {0, {}, {}},
        {1, {1}, {1}},
        {10, {10}, {10}},
        {11, {10, 1}, {10, 11}},
        {25, {10, 10, 5}, {10, 20, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::vector<QString> ids = makeIDs(c.count);
        KVBatchCursor cursor(ids);
        EXPECT_EQ(cursor.mPosition, 0);
        EXPECT_EQ(cursor.mCount, c.count);
        EXPECT_EQ(cursor.mBatchSize, 10);

        std::vector<size_t> sizes;
        std::vector<qint64> positions;
        std::vector<QString> seen;
        // Starts non-empty to prove that nextBatch replaces the contents: with a count of 0, a
        // leftover entry would enter the loop as a batch.
        std::vector<QString> batch{QStringLiteral("left over from the caller")};
        cursor.nextBatch(batch);
        while (!batch.empty()) {
            sizes.push_back(batch.size());
            positions.push_back(cursor.mPosition);
            seen.insert(seen.end(), batch.begin(), batch.end());
            cursor.nextBatch(batch);
        }
        EXPECT_EQ(sizes, c.batchSizes);
        EXPECT_EQ(positions, c.positions);
        EXPECT_EQ(seen, ids);   // every id once, in list order
        EXPECT_EQ(cursor.mPosition, cursor.mCount);

        // Past the end it stays empty and in place.
        batch.push_back(QStringLiteral("again"));
        cursor.nextBatch(batch);
        EXPECT_TRUE(batch.empty());
        EXPECT_EQ(cursor.mPosition, c.count);
    }
}

TEST(KVBatchCursor, KeepsItsOwnCopyOfTheIDs)
{
    std::vector<QString> ids = makeIDs(3);
    KVBatchCursor cursor(ids);
    ids.clear();
    std::vector<QString> batch;
    cursor.nextBatch(batch);
    EXPECT_EQ(batch, makeIDs(3));
}
