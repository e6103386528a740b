#pragma once

#include <QJsonDocument>
#include <QList>
#include <QMutex>

// The incoming messages that the link's message thread has read and the GUI thread has not
// dispatched yet. Bounded, so a host that floods while the GUI thread is busy costs no memory:
// a message that supersedes the one queued just before it (the same kind of event: target
// photo, its settings, active source) takes that one's place, and beyond the bound (a count
// and a number of bytes) a message is dropped and counted. Any thread.
class KVMessageQueue {
public:
    enum class Kind {
        TargetPhoto,       // "target_photo_changed"
        TargetSettings,    // "target_settings_changed"
        ActiveSource,      // "active_source_changed"
        Other              // anything else: kept in order, never merged
    };

    struct Batch {
        QList<QJsonDocument> messages;   // in the order they were read
        qint64 dropped = 0;              // messages dropped since the last batch
    };

    static constexpr int kDefaultMaxMessages = 1000;
    static constexpr qsizetype kDefaultMaxBytes = 64 * 1024 * 1024;

    explicit KVMessageQueue(int inMaxMessages = kDefaultMaxMessages, qsizetype inMaxBytes = kDefaultMaxBytes);

    static Kind kindOfMessage(const QString& inName);

    // Queues one message of inBytes bytes as read from the wire. True when the queue was empty
    // before, so the reader knows to tell the GUI thread. A queue that is full, by count or by
    // bytes, drops the message (an empty queue always takes one).
    bool push(Kind inKind, const QJsonDocument& inMessage, qsizetype inBytes);
    // Everything queued, and the count of what was dropped; the queue is empty afterwards.
    Batch takeAll();
    void clear();

    int size() const;
    qsizetype bytes() const;
    int maxMessages() const { return mMaxMessages; }

private:
    struct Entry {
        Kind kind;
        QJsonDocument message;
        qsizetype bytes;
    };

    mutable QMutex mMutex;
    QList<Entry> mEntries;
    qsizetype mBytes = 0;
    qint64 mDropped = 0;
    const int mMaxMessages;
    const qsizetype mMaxBytes;
};
