#pragma once

#include "HXCore/HXSocket.h"

#include <QByteArray>

// Splits the byte stream of a socket into "\n"-terminated lines. Bytes that arrive after a
// line stay buffered for the next call, so several lines in one read are each returned.
// A line longer than the cap is refused (kHXStatusTooLarge, logged) and skipped up to its end,
// so the lines after it are read normally. Used by one thread at a time.
class HXLineReader {
public:
    static constexpr qsizetype kDefaultMaxLineBytes = 64 * 1024 * 1024;

    // Holds its own reference on the socket.
    explicit HXLineReader(HXSocketRef inSocket, qsizetype inMaxLineBytes = kDefaultMaxLineBytes);
    ~HXLineReader();
    HXLineReader(const HXLineReader&) = delete;
    HXLineReader& operator=(const HXLineReader&) = delete;

    // The next line, without its "\n". inTimeoutMs bounds the whole wait (< 0: no limit).
    // kHXStatusClosed at the end of the stream (a partial last line is dropped),
    // kHXStatusTimeout when no complete line arrived in time (what did arrive stays buffered).
    int readLine(QByteArray& outLine, int inTimeoutMs = -1);

    // Whether anything has arrived that no readLine has returned yet, without waiting: a
    // buffered line or part of one, bytes readable on the socket, or the unread rest of a
    // refused line. Nothing is consumed.
    bool hasPendingBytes();

    qsizetype maxLineBytes() const { return mMaxLineBytes; }

private:
    // Reads one chunk into the buffer; the socket's status.
    int fill(int inTimeoutMs);
    // Removes a skipped line's bytes from the front; true when its end was found.
    bool skipRefusedLine();

    HXSocketRef mSocket = nullptr;
    qsizetype mMaxLineBytes;
    QByteArray mBuffer;
    qsizetype mScanned = 0;        // bytes of mBuffer already known to hold no "\n"
    bool mSkipping = false;        // dropping the rest of a refused or discarded line
};
