#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <cstddef>

// TCP client sockets to the loopback interface, over POSIX sockets.
//
// A socket is reference counted (HXSocketRetain / HXSocketRelease); the descriptor is freed
// only when the last reference goes, so a thread that holds a reference may keep reading
// while another thread calls HXSocketClose: closing shuts the connection down, which wakes
// any blocked read or write with kHXStatusClosed, and never frees the descriptor under a
// reader's feet.
//
// One reader and one writer may use a socket at the same time; several readers (or several
// writers) need a lock of their own.

struct __HXSocket;
using HXSocketRef = __HXSocket*;

// A new, unconnected socket holding one reference for the caller.
int HXSocketCreate(HXSocketRef* outSocket);
void HXSocketRetain(HXSocketRef inSocket);
void HXSocketRelease(HXSocketRef inSocket);

// Only numeric IPv4 loopback addresses (127.0.0.0/8) are accepted: kHXStatusBadInput otherwise,
// and for port 0.
int HXSocketSetAddress(HXSocketRef inSocket, CFStringRef inHost, unsigned short inPort);
// Connects, waiting at most the connect time-out. kHXStatusIOError when refused or
// unreachable, kHXStatusTimeout when the peer does not accept in time.
int HXSocketOpen(HXSocketRef inSocket);
// Shuts the connection down in both directions; later reads and writes fail with
// kHXStatusClosed. Closing twice is harmless.
int HXSocketClose(HXSocketRef inSocket);
bool HXSocketIsOpen(HXSocketRef inSocket);

// Milliseconds that HXSocketOpen waits for the peer (default 2000).
void HXSocketSetConnectTimeout(HXSocketRef inSocket, int inMilliseconds);
// Milliseconds that a write may wait for a peer that does not drain its side (default: no
// limit); kHXStatusTimeout then, with the bytes written so far in the count.
void HXSocketSetWriteTimeout(HXSocketRef inSocket, int inMilliseconds);

// Reads what is available, at most *ioCount bytes, blocking until at least one byte arrives.
// inTimeoutMs < 0 waits without limit; 0 polls. On return *ioCount holds the bytes read.
// The end of the stream is kHXStatusClosed (never a success with zero bytes);
// kHXStatusTimeout when nothing arrived in time.
int HXSocketReadChunk(HXSocketRef inSocket, void* outBuffer, int inTimeoutMs, size_t* ioCount);
// Writes all *ioCount bytes, completing partial sends. A dead peer yields kHXStatusClosed
// (never a signal). On return *ioCount holds the bytes actually written.
int HXSocketWriteChunk(HXSocketRef inSocket, const void* inBuffer, size_t* ioCount);

// Owning handle for a socket reference: retains on copy, releases on destruction.
class HXSocketHandle {
public:
    HXSocketHandle() = default;
    // Takes over a reference the caller holds.
    static HXSocketHandle adopt(HXSocketRef inSocket) { HXSocketHandle h; h.mSocket = inSocket; return h; }
    static HXSocketHandle retain(HXSocketRef inSocket) { HXSocketRetain(inSocket); return adopt(inSocket); }
    HXSocketHandle(const HXSocketHandle& inOther) : mSocket(inOther.mSocket) { HXSocketRetain(mSocket); }
    HXSocketHandle(HXSocketHandle&& inOther) noexcept : mSocket(inOther.mSocket) { inOther.mSocket = nullptr; }
    HXSocketHandle& operator=(HXSocketHandle inOther) noexcept
    {
        HXSocketRef old = mSocket;
        mSocket = inOther.mSocket;
        inOther.mSocket = old;
        return *this;
    }
    ~HXSocketHandle() { HXSocketRelease(mSocket); }

    HXSocketRef get() const { return mSocket; }
    explicit operator bool() const { return mSocket != nullptr; }
    void reset() { HXSocketRelease(mSocket); mSocket = nullptr; }

private:
    HXSocketRef mSocket = nullptr;
};
