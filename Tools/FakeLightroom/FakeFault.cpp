/*
 * Builds the descriptions of faults to be played on a socket. Each static builder starts from a
 * default Fault and sets its kind and the members which that kind needs; once() can be chained to
 * a builder's result to limit it.
 */
#include "FakeLightroom.h"

namespace fakelr {

QString socketName(Socket inSocket)
{
    switch (inSocket) {
    case Socket::Command: return QStringLiteral("command");
    case Socket::Reply: return QStringLiteral("reply");
    case Socket::Message: return QStringLiteral("message");
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Fault builders

Fault Fault::delayed(int inMs)
{
    Fault f;
    f.kind = Kind::Delay;
    f.delayMs = inMs;
    return f;
}

Fault Fault::stalled()
{
    Fault f;
    f.kind = Kind::Stall;
    return f;
}

Fault Fault::split(int inPieces, int inGapMs)
{
    Fault f;
    f.kind = Kind::Split;
    // One piece would be no split at all, so fewer than two becomes two.
    f.pieces = qMax(2, inPieces);
    // The delay member serves here as the gap between pieces.
    f.delayMs = inGapMs;
    return f;
}

Fault Fault::merged(const QByteArray& inSecondLine)
{
    Fault f;
    f.kind = Kind::Merge;
    f.bytes = inSecondLine;
    return f;
}

Fault Fault::oversized(qint64 inBytes)
{
    Fault f;
    f.kind = Kind::Oversized;
    f.size = inBytes;
    return f;
}

Fault Fault::invalid()
{
    Fault f;
    f.kind = Kind::Invalid;
    return f;
}

Fault Fault::raw(const QByteArray& inBytes)
{
    Fault f;
    f.kind = Kind::Raw;
    f.bytes = inBytes;
    return f;
}

Fault Fault::closing(Socket inSocket)
{
    Fault f;
    f.kind = Kind::CloseSocket;
    f.socket = inSocket;
    return f;
}

Fault Fault::once() const
{
    // Works on a copy, so the fault it is called on keeps its own count.
    Fault f = *this;
    f.times = 1;
    return f;
}
} // namespace fakelr
