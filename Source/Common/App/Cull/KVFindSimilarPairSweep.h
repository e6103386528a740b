#pragma once

#include "KVFindSimilarUnionFind.h"
#include "HXCore/HXProgress.h"

#include <QtGlobal>

#include <atomic>
#include <utility>
#include <vector>

// The order in which the comparison stages meet each unordered pair of photos at most once,
// skipping pairs that cannot pass: photos are grouped by a bucket key (pairs never cross
// buckets) and, with a time window, sorted by capture date so that a photo's partners are the
// following photos up to the end of the window. Built on the run's thread, then read by the
// tasks without locking.
class KVFindSimilarPairSweep {
public:
    struct Item {
        int index;          // the photo's position in the run's photo list
        quint64 bucket;     // pairs only form within one bucket
        qint64 date;        // capture date; 0 is "unknown"
    };

    // inWindow < 0 with inUseWindow false: every pair within a bucket. With inUseWindow: two
    // dated photos pair when their dates differ by at most inWindow (none when it is
    // negative); a photo with date 0 pairs with every other photo of its bucket.
    KVFindSimilarPairSweep(std::vector<Item> inItems, bool inUseWindow, qint64 inWindow);

    int size() const { return int(mItems.size()); }
    int indexAt(int inPosition) const { return mItems[size_t(inPosition)].index; }
    // The partners of position p are the positions p + 1 up to this end (exclusive).
    int partnerEnd(int inPosition) const { return mEnds[size_t(inPosition)]; }
    qint64 pairCount() const { return mPairCount; }
    // At most inCount contiguous position ranges [begin, end) of about equal pair counts.
    std::vector<std::pair<int, int>> ranges(int inCount) const;

    // Walks the pairs of positions [inBegin, inEnd) and unites in ioComponents each pair of
    // photo indices that inCompare(a, b) passes, skipping pairs already joined (they cannot
    // change the groups). Polls the cancel flag once per photo and every inCancelEvery pairs;
    // after each photo adds inStepsPerPhoto to ioCounter and reports the sum as the progress
    // step. False when cancelled.
    template <typename Compare>
    bool unitePassingPairs(int inBegin, int inEnd, KVFindSimilarUnionFind& ioComponents, Compare inCompare,
                           qint64 inCancelEvery, HXProgressRef inProgress, std::atomic<qint64>& ioCounter,
                           qint64 inStepsPerPhoto) const
    {
        qint64 pairs = 0;
        for (int p = inBegin; p < inEnd; ++p) {
            if (HXProgressGetCancel(inProgress))
                return false;
            const int a = indexAt(p);
            const int end = partnerEnd(p);
            for (int q = p + 1; q < end; ++q) {
                if (++pairs % inCancelEvery == 0 && HXProgressGetCancel(inProgress))
                    return false;
                const int b = indexAt(q);
                if (ioComponents.connected(a, b))
                    continue;
                if (inCompare(a, b))
                    ioComponents.unite(a, b);
            }
            const qint64 done = ioCounter.fetch_add(inStepsPerPhoto, std::memory_order_relaxed) + inStepsPerPhoto;
            HXProgressDoProgressUpdateStage(inProgress, done);
        }
        return true;
    }

private:
    std::vector<Item> mItems;
    std::vector<int> mEnds;
    qint64 mPairCount = 0;
};
