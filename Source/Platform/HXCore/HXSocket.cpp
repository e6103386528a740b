/*
 * Gives blocking calls with time-outs on top of a non-blocking TCP descriptor. An address must be
 * set before the socket is opened, and the descriptor is stored only once the connection stands,
 * so the other calls take a negative descriptor as not connected. Reads and writes try the system
 * call first and poll only when it would block, each against one deadline fixed at the start.
 * Closing sets a flag and shuts the connection down, while the descriptor itself stays allocated
 * until the object is destroyed.
 */
#include "HXSocket.h"

#include "HXCore/HXStatus.h"

#include <QDeadlineTimer>
#include <QHostAddress>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

struct __HXSocket : CBaseCore {
    ~__HXSocket() override
    {
        if (fd >= 0)
            ::close(fd);
    }

    std::atomic<int> fd{-1};          // set once by HXSocketOpen, closed by the destructor
    // Goes from false to true once and is never reset, so a closed socket cannot be opened again.
    std::atomic<bool> closed{false};
    // The address and the connect time-out are plain fields without a lock: set them before
    // another thread can be inside HXSocketOpen.
    sockaddr_in address{};
    bool hasAddress = false;
    int connectTimeoutMs = 2000;
    std::atomic<int> writeTimeoutMs{-1};
};

namespace {

// Waits for inEvents on the descriptor until the deadline; 0 when ready.
int waitFor(int inFd, short inEvents, const QDeadlineTimer& inDeadline)
{
    // The remaining time is worked out afresh on each pass, so a poll interrupted by a signal
    // (EINTR) resumes with what is left and does not start the full wait again.
    for (;;) {
        pollfd p{inFd, inEvents, 0};
        const qint64 remaining = inDeadline.remainingTime();     // -1: forever
        // Clamped so that the 64-bit remainder fits poll's int. An expired deadline gives 0, which
        // still checks the descriptor once; that is how a time-out of 0 polls.
        const int timeout = remaining < 0 ? -1 : int(qMin<qint64>(remaining, 1 << 30));
        const int n = ::poll(&p, 1, timeout);
        if (n > 0)
            return kHXStatusOK;      // readable, writable, hung up or in error: the call says which
        if (n == 0)
            return kHXStatusTimeout;
        if (errno != EINTR)
            return kHXStatusIOError;
    }
}

QDeadlineTimer deadlineFor(int inTimeoutMs)
{
    return inTimeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(inTimeoutMs);
}

} // namespace

int HXSocketCreate(HXSocketRef* outSocket)
{
    if (!outSocket)
        return kHXStatusBadInput;
    *outSocket = new (std::nothrow) __HXSocket;
    return *outSocket ? kHXStatusOK : kHXStatusOutOfMemory;
}

void HXSocketRetain(HXSocketRef inSocket)
{
    if (inSocket)
        inSocket->AddRef();
}

void HXSocketRelease(HXSocketRef inSocket)
{
    if (inSocket)
        inSocket->Release();
}

int HXSocketSetAddress(HXSocketRef inSocket, CFStringRef inHost, unsigned short inPort)
{
    if (!inSocket || inPort == 0)
        return kHXStatusBadInput;
    // QHostAddress parses numeric text and looks nothing up, so a name such as "localhost" is
    // refused here, as is a null host, which arrives as an empty string.
    const QHostAddress host(HXCFStringGetQString(inHost));
    if (host.protocol() != QAbstractSocket::IPv4Protocol || !host.isLoopback())
        return kHXStatusBadInput;
    inSocket->address = sockaddr_in{};
    inSocket->address.sin_family = AF_INET;
    inSocket->address.sin_port = htons(inPort);
    inSocket->address.sin_addr.s_addr = htonl(host.toIPv4Address());
    inSocket->hasAddress = true;
    return kHXStatusOK;
}

void HXSocketSetConnectTimeout(HXSocketRef inSocket, int inMilliseconds)
{
    if (inSocket)
        inSocket->connectTimeoutMs = inMilliseconds;
}

void HXSocketSetWriteTimeout(HXSocketRef inSocket, int inMilliseconds)
{
    if (inSocket)
        inSocket->writeTimeoutMs.store(inMilliseconds);
}

int HXSocketOpen(HXSocketRef inSocket)
{
    // One successful open per object. A failed attempt leaves fd at -1, so the caller may try
    // again on the same socket.
    if (!inSocket || !inSocket->hasAddress || inSocket->fd.load() >= 0 || inSocket->closed.load())
        return kHXStatusBadInput;
    // Non-blocking from the start, so that connect returns at once with EINPROGRESS and the wait
    // can be bounded. SOCK_CLOEXEC keeps the descriptor out of programs the process executes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return kHXStatusIOError;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);   // one small line per command

    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&inSocket->address), sizeof inSocket->address);
    if (rc != 0 && errno == EINPROGRESS) {
        const int waited = waitFor(fd, POLLOUT, deadlineFor(inSocket->connectTimeoutMs));
        if (waited != kHXStatusOK) {
            ::close(fd);
            return waited;
        }
        // Writability only says that the attempt has ended. SO_ERROR tells how: 0 when connected,
        // otherwise an error such as ECONNREFUSED, which becomes kHXStatusIOError below.
        int error = 0;
        socklen_t len = sizeof error;
        rc = (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) ? 0 : -1;
    }
    if (rc != 0) {
        ::close(fd);
        return kHXStatusIOError;
    }
    inSocket->fd.store(fd);
    return kHXStatusOK;
}

int HXSocketClose(HXSocketRef inSocket)
{
    if (!inSocket)
        return kHXStatusBadInput;
    // The exchange lets one caller through to the shutdown; later or simultaneous calls return
    // success without touching the descriptor.
    if (inSocket->closed.exchange(true))
        return kHXStatusOK;
    const int fd = inSocket->fd.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);     // wakes a read blocked in another thread
    return kHXStatusOK;
}

bool HXSocketIsOpen(HXSocketRef inSocket)
{
    return inSocket && inSocket->fd.load() >= 0 && !inSocket->closed.load();
}

int HXSocketReadChunk(HXSocketRef inSocket, void* outBuffer, int inTimeoutMs, size_t* ioCount)
{
    if (!inSocket || !ioCount || (!outBuffer && *ioCount > 0))
        return kHXStatusBadInput;
    const size_t wanted = *ioCount;
    *ioCount = 0;
    const int fd = inSocket->fd.load();
    if (fd < 0 || inSocket->closed.load())
        return kHXStatusClosed;
    // Must be answered before recv: a zero-length recv returns 0, which the loop below takes for
    // the end of the stream.
    if (wanted == 0)
        return kHXStatusOK;
    const QDeadlineTimer deadline = deadlineFor(inTimeoutMs);
    for (;;) {
        // Reading before polling hands over bytes that are already buffered even when the time-out
        // is 0.
        const ssize_t n = ::recv(fd, outBuffer, wanted, MSG_DONTWAIT);
        if (n > 0) {
            *ioCount = size_t(n);
            return kHXStatusOK;
        }
        if (n == 0)
            return kHXStatusClosed;
        if (errno == EINTR)
            continue;
        if (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN)
            return kHXStatusClosed;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return kHXStatusIOError;
        if (inSocket->closed.load())
            return kHXStatusClosed;
        // Readiness may also mean a hang-up or an error, so the loop goes back to recv to learn
        // which.
        const int waited = waitFor(fd, POLLIN, deadline);
        if (waited != kHXStatusOK)
            return waited;
    }
}

int HXSocketWriteChunk(HXSocketRef inSocket, const void* inBuffer, size_t* ioCount)
{
    if (!inSocket || !ioCount || (!inBuffer && *ioCount > 0))
        return kHXStatusBadInput;
    const size_t total = *ioCount;
    *ioCount = 0;
    const int fd = inSocket->fd.load();
    if (fd < 0 || inSocket->closed.load())
        return kHXStatusClosed;
    const char* bytes = static_cast<const char*>(inBuffer);
    size_t written = 0;
    // One deadline covers the whole buffer, not each send, so a peer that drains slowly can time
    // out even while it makes progress.
    const QDeadlineTimer deadline = deadlineFor(inSocket->writeTimeoutMs.load());
    while (written < total) {
        // MSG_NOSIGNAL: a peer that went away gives EPIPE here instead of killing the process.
        const ssize_t n = ::send(fd, bytes + written, total - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // The count is updated after each partial send so that every early return reports it
            // correctly. With 10 bytes to write and 6 accepted, the next send starts at offset 6
            // with 4 left.
            written += size_t(n);
            *ioCount = written;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (inSocket->closed.load())
                return kHXStatusClosed;
            const int waited = waitFor(fd, POLLOUT, deadline);
            if (waited != kHXStatusOK)
                return waited;
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN))
            return kHXStatusClosed;
        // A send that returns 0 also ends here, which keeps the loop from spinning without
        // progress.
        return kHXStatusIOError;
    }
    return kHXStatusOK;
}
