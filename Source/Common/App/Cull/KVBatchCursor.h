#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

// Walks a list of photo ids in batches of 10. A plain value used by one thread: take the first
// batch before the loop, process it, take the next, and stop at the first empty batch.
// Invariant: 0 <= mPosition <= mCount == mIDs.size().
class KVBatchCursor {
public:
    explicit KVBatchCursor(const std::vector<QString>& inIDs);

    // Empties outBatch, then copies the next at most mBatchSize ids into it in list order and
    // advances mPosition by their number. Empty once every id was handed out.
    void nextBatch(std::vector<QString>& outBatch);

    // Index of the first id not yet handed out; read after each batch as a progress step.
    qint64 mPosition = 0;
    qint64 mCount = 0;
    qint64 mBatchSize = 10;
    std::vector<QString> mIDs;
};
