/*
 * Collects socket chunks in one buffer and cuts lines from its front. readLine alternates between
 * searching the buffer and calling fill, and the buffer, the scan position and the skipping flag
 * carry over between calls, so a timeout loses nothing.
 */
#include "HXLineReader.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QDeadlineTimer>

namespace {
constexpr size_t kChunkBytes = 64 * 1024;
}

HXLineReader::HXLineReader(HXSocketRef inSocket, qsizetype inMaxLineBytes)
    : mSocket(inSocket), mMaxLineBytes(inMaxLineBytes > 0 ? inMaxLineBytes : kDefaultMaxLineBytes)
{
    HXSocketRetain(mSocket);
}

HXLineReader::~HXLineReader()
{
    HXSocketRelease(mSocket);
}

int HXLineReader::fill(int inTimeoutMs)
{
    const qsizetype oldSize = mBuffer.size();
    mBuffer.resize(oldSize + qsizetype(kChunkBytes));
    size_t count = kChunkBytes;
    const int status = HXSocketReadChunk(mSocket, mBuffer.data() + oldSize, inTimeoutMs, &count);
    mBuffer.resize(oldSize + qsizetype(count));
    return status;
}

bool HXLineReader::skipRefusedLine()
{
    // Without a line break the whole buffer belongs to the refused line, so it is emptied and
    // skipping goes on with the next chunk.
    const qsizetype newline = mBuffer.indexOf('\n');
    if (newline < 0) {
        mBuffer.clear();
        mScanned = 0;
        return false;
    }
    mBuffer.remove(0, newline + 1);
    mScanned = 0;
    mSkipping = false;
    return true;
}

int HXLineReader::readLine(QByteArray& outLine, int inTimeoutMs)
{
    outLine.clear();
    const QDeadlineTimer deadline = inTimeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                    : QDeadlineTimer(inTimeoutMs);
    for (;;) {
        if (mSkipping)
            skipRefusedLine();
        if (!mSkipping) {
            const qsizetype newline = mBuffer.indexOf('\n', mScanned);
            if (newline >= 0) {
                // The line's end is already buffered, so it is removed at once and no skipping is
                // needed.
                if (newline > mMaxLineBytes) {
                    mBuffer.remove(0, newline + 1);
                    mScanned = 0;
                    HXLog(HXLogLevel::Error, QStringLiteral("Refused an incoming line of %1 bytes (limit %2)")
                                                 .arg(newline).arg(mMaxLineBytes));
                    HX_LOG_STATUS(kHXStatusTooLarge);
                    return kHXStatusTooLarge;
                }
                outLine = mBuffer.left(newline);
                mBuffer.remove(0, newline + 1);
                mScanned = 0;
                return kHXStatusOK;
            }
            // The next search starts here, so a long line arriving in many chunks is not rescanned
            // from its beginning.
            mScanned = mBuffer.size();
            if (mBuffer.size() > mMaxLineBytes) {
                HXLog(HXLogLevel::Error, QStringLiteral("Refused an incoming line longer than %1 bytes").arg(mMaxLineBytes));
                HX_LOG_STATUS(kHXStatusTooLarge);
                mSkipping = true;
                mBuffer.clear();
                mScanned = 0;
                return kHXStatusTooLarge;
            }
        }
        // A limitless deadline reports -1. An expired one reports 0, which still allows one read
        // without waiting.
        const qint64 remaining = deadline.remainingTime();
        const int status = fill(remaining < 0 ? -1 : int(qMin<qint64>(remaining, 1 << 30)));
        if (status != kHXStatusOK)
            return status;
    }
}

bool HXLineReader::hasPendingBytes()
{
    if (mSkipping || !mBuffer.isEmpty())
        return true;
    // Whatever arrives goes into the buffer, where the next readLine finds it.
    fill(0);
    return !mBuffer.isEmpty();
}
