#pragma once

#include <QtGlobal>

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

private:
    std::vector<Item> mItems;
    std::vector<int> mEnds;
    qint64 mPairCount = 0;
};
