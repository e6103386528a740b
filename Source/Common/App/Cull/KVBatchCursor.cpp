/*
 * Hands out its own copy of an id list in consecutive slices.
 */
#include "KVBatchCursor.h"

#include <algorithm>

KVBatchCursor::KVBatchCursor(const std::vector<QString>& inIDs)
    : mCount(qint64(inIDs.size())), mIDs(inIDs)
{
}

void KVBatchCursor::nextBatch(std::vector<QString>& outBatch)
{
    outBatch.clear();
    if (mPosition >= mCount)
        return;
    // A batch size below 1 counts as 1, so the walk still advances; 23 ids come out as 10, 10 and
    // 3.
    const qint64 n = std::min(std::max<qint64>(mBatchSize, 1), mCount - mPosition);
    outBatch.assign(mIDs.begin() + mPosition, mIDs.begin() + mPosition + n);
    mPosition += n;
}
