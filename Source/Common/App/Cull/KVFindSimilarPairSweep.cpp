/*
 * Sorts the photos once and stores for each position where its partners end, so the pairs to
 * compare become runs of neighbours. The constructor finds the ends and the pair total in one
 * forward pass; ranges then uses both to cut the rows into shares of similar cost for the tasks.
 */
#include "KVFindSimilarPairSweep.h"

#include <algorithm>

KVFindSimilarPairSweep::KVFindSimilarPairSweep(std::vector<Item> inItems, bool inUseWindow, qint64 inWindow)
    : mItems(std::move(inItems))
{
    // Within a bucket: undated photos first (they pair with all that follow), then by date.
    std::sort(mItems.begin(), mItems.end(), [](const Item& a, const Item& b) {
        if (a.bucket != b.bucket)
            return a.bucket < b.bucket;
        const bool datedA = a.date != 0;
        const bool datedB = b.date != 0;
        if (datedA != datedB)
            return !datedA;
        if (a.date != b.date)
            return a.date < b.date;
        return a.index < b.index;
    });

    const int n = int(mItems.size());
    mEnds.assign(size_t(n), 0);
    int bucketEnd = 0;
    int windowEnd = 0;
    // Dates 0, 10, 12 and 15 in one bucket with a window of 3 give the ends 4, 3, 4 and 4, which
    // makes 5 pairs. As dates ascend, windowEnd only moves forward within a bucket.
    for (int p = 0; p < n; ++p) {
        if (p >= bucketEnd) {
            bucketEnd = p + 1;
            while (bucketEnd < n && mItems[size_t(bucketEnd)].bucket == mItems[size_t(p)].bucket)
                ++bucketEnd;
            windowEnd = p + 1;
        }
        const Item& item = mItems[size_t(p)];
        int end = bucketEnd;
        if (inUseWindow && item.date != 0) {
            windowEnd = std::max(windowEnd, p + 1);
            // Cast to unsigned, a negative window would become huge and admit the later photos,
            // hence its own case.
            if (inWindow < 0) {
                end = p + 1;
            } else {
                // Later items are dated and not earlier; the unsigned difference is exact.
                while (windowEnd < bucketEnd
                       && quint64(mItems[size_t(windowEnd)].date) - quint64(item.date) <= quint64(inWindow))
                    ++windowEnd;
                end = windowEnd;
            }
        }
        mEnds[size_t(p)] = end;
        mPairCount += end - p - 1;
    }
}

std::vector<std::pair<int, int>> KVFindSimilarPairSweep::ranges(int inCount) const
{
    std::vector<std::pair<int, int>> result;
    const int n = size();
    if (n == 0)
        return result;
    inCount = std::max(1, inCount);
    // Each row costs its pairs plus a little for the row itself.
    const qint64 total = mPairCount + n;
    // Rounded up so that no more than inCount ranges result. For 5 pairs in 4 rows and 2 ranges
    // the share is 5; row costs 4, 2, 2, 1 give [0, 2) and [2, 4).
    const qint64 share = std::max<qint64>(1, (total + inCount - 1) / inCount);
    int begin = 0;
    qint64 acc = 0;
    for (int p = 0; p < n; ++p) {
        acc += mEnds[size_t(p)] - p;
        if (acc >= share) {
            result.emplace_back(begin, p + 1);
            begin = p + 1;
            acc = 0;
        }
    }
    if (begin < n)
        result.emplace_back(begin, n);
    return result;
}
