/*
 * Passes messages from a reading thread to a dispatching one, with the list, byte total and drop
 * count under one mutex. push replaces the last entry, drops the message or appends it, and
 * returns true only when the reader must wake the other side. takeAll empties the list, which
 * makes the next push return true again.
 */
#include "KVMessageQueue.h"

#include "KVPluginAPIKeys.h"

using namespace KVPluginAPIKeys;

KVMessageQueue::KVMessageQueue(int inMaxMessages, qsizetype inMaxBytes)
    : mMaxMessages(qMax(1, inMaxMessages)), mMaxBytes(qMax<qsizetype>(1, inMaxBytes))
{
}

KVMessageQueue::Kind KVMessageQueue::kindOfMessage(const QString& inName)
{
    if (inName == kTargetPhotoChanged)
        return Kind::TargetPhoto;
    if (inName == kTargetSettingsChanged)
        return Kind::TargetSettings;
    if (inName == kActiveSourceChanged)
        return Kind::ActiveSource;
    return Kind::Other;
}

bool KVMessageQueue::push(Kind inKind, const QJsonDocument& inMessage, qsizetype inBytes)
{
    QMutexLocker lock(&mMutex);
    // Only the latest of a run of the same event matters to the GUI thread: each carries the
    // whole state it reports.
    if (inKind != Kind::Other && !mEntries.isEmpty() && mEntries.last().kind == inKind) {
        // A replacement skips the limits: with 90 bytes queued, swapping a 10-byte last entry for
        // a 30-byte one gives 110, even under a limit of 100.
        Entry& last = mEntries.last();
        mBytes += inBytes - last.bytes;
        last.message = inMessage;
        last.bytes = inBytes;
        return false;
    }
    const bool wasEmpty = mEntries.isEmpty();
    if (!wasEmpty && (mEntries.size() >= mMaxMessages || mBytes + inBytes > mMaxBytes)) {
        ++mDropped;
        return false;
    }
    mEntries.append(Entry{inKind, inMessage, inBytes});
    mBytes += inBytes;
    return wasEmpty;
}

KVMessageQueue::Batch KVMessageQueue::takeAll()
{
    QList<Entry> entries;
    Batch batch;
    {
        // Swapping keeps the lock short; the messages are copied out after it is released.
        QMutexLocker lock(&mMutex);
        entries.swap(mEntries);
        mBytes = 0;
        batch.dropped = mDropped;
        mDropped = 0;
    }
    batch.messages.reserve(entries.size());
    for (const Entry& e : entries)
        batch.messages.append(e.message);
    return batch;
}

void KVMessageQueue::clear()
{
    // The discarded batch takes the drop count with it.
    takeAll();
}

int KVMessageQueue::size() const
{
    QMutexLocker lock(&mMutex);
    return int(mEntries.size());
}

qsizetype KVMessageQueue::bytes() const
{
    QMutexLocker lock(&mMutex);
    return mBytes;
}
