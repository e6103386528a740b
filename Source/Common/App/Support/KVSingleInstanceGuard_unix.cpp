// The guard on POSIX systems: an flock() on a file in the user's runtime folder. The kernel
// drops the lock with the last descriptor of its holder, so an instance that crashed or was
// killed leaves nothing that blocks the next start. The runtime folder belongs to the user
// alone (mode 0700), which makes both the guard and the forwarding socket beside it per user.

#include "KVSingleInstanceGuard.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const int kIOTimeoutMs = 2000;           // per read or write on a forwarding connection
const qsizetype kMaxMessageBytes = 64 * 1024;
const int kListenBacklog = 8;

void logErrno(const QString& inWhat, int inError)
{
    HXLog(HXLogLevel::Error, QStringLiteral("KVSingleInstanceGuard: %1: %2").arg(inWhat, QString::fromLocal8Bit(strerror(inError))));
}

// Keeps the file names to a plain alphabet whatever the product key or version holds.
QString fileSafe(const QString& inName)
{
    QString safe = inName;
    for (QChar& c : safe) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                           || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!plain)
            c = QLatin1Char('_');
    }
    return safe;
}

// The user's runtime folder, accepted only when it is a real folder of this user that
// nobody else can enter.
bool runtimeFolder(QByteArray& outFolder)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        HXLog(HXLogLevel::Error, QStringLiteral("KVSingleInstanceGuard: no runtime folder"));
        return false;
    }
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat info;
    if (lstat(encoded.constData(), &info) != 0) {
        logErrno(QStringLiteral("runtime folder %1").arg(folder), errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
        HXLog(HXLogLevel::Error, QStringLiteral("KVSingleInstanceGuard: runtime folder %1 is not private to this user").arg(folder));
        return false;
    }
    outFolder = encoded;
    return true;
}

bool socketAddress(const QByteArray& inPath, sockaddr_un& outAddress)
{
    memset(&outAddress, 0, sizeof(outAddress));
    outAddress.sun_family = AF_UNIX;
    if (static_cast<size_t>(inPath.size()) >= sizeof(outAddress.sun_path)) {
        HXLog(HXLogLevel::Error, QStringLiteral("KVSingleInstanceGuard: socket path too long: %1").arg(QFile::decodeName(inPath)));
        return false;
    }
    memcpy(outAddress.sun_path, inPath.constData(), static_cast<size_t>(inPath.size()));
    return true;
}

// Waits for the descriptor to become ready; false on timeout or error.
bool waitFor(int inFd, short inEvents)
{
    pollfd entry{inFd, inEvents, 0};
    for (;;) {
        const int ready = poll(&entry, 1, kIOTimeoutMs);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool writeAll(int inFd, const QByteArray& inBytes)
{
    qsizetype done = 0;
    while (done < inBytes.size()) {
        if (!waitFor(inFd, POLLOUT))
            return false;
        const ssize_t n = send(inFd, inBytes.constData() + done, static_cast<size_t>(inBytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads until the end of an HTTP-style header (or, with inUntilClose, until the peer closes).
bool readMessage(int inFd, bool inUntilClose, QByteArray& outBytes)
{
    outBytes.clear();
    char buffer[4096];
    while (outBytes.size() < kMaxMessageBytes) {
        if (!inUntilClose && outBytes.endsWith("\r\n\r\n"))
            return true;
        if (!waitFor(inFd, POLLIN))
            return false;
        const ssize_t n = recv(inFd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return inUntilClose || outBytes.endsWith("\r\n\r\n");
        outBytes.append(buffer, n);
    }
    return false;
}

bool isOwnSocket(const QByteArray& inPath)
{
    struct stat info;
    return lstat(inPath.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == getuid();
}

} // namespace

struct KVSingleInstanceGuard::Impl {
    int lockFd = -1;
    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    QByteArray socketPath;       // set once this process has bound it
    RequestHandler handler;
    std::thread listener;

    ~Impl()
    {
        if (listener.joinable()) {
            const char wake = 1;
            while (write(wakePipe[1], &wake, 1) < 0 && errno == EINTR) {
            }
            listener.join();
        }
        if (listenFd >= 0)
            close(listenFd);
        if (!socketPath.isEmpty())
            unlink(socketPath.constData());
        for (int fd : wakePipe) {
            if (fd >= 0)
                close(fd);
        }
        // Closing the last descriptor drops the lock; the lock file itself stays, so that two
        // starts never lock two different files of the same name.
        if (lockFd >= 0)
            close(lockFd);
    }

    void startListening(const QByteArray& inPath)
    {
        sockaddr_un address;
        if (!socketAddress(inPath, address))
            return;
        // A socket file left by a holder that died; nobody else can own it while we hold the lock.
        if (isOwnSocket(inPath))
            unlink(inPath.constData());
        listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0) {
            logErrno(QStringLiteral("socket"), errno);
            return;
        }
        if (bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            logErrno(QStringLiteral("bind %1").arg(QFile::decodeName(inPath)), errno);
            return;
        }
        socketPath = inPath;
        chmod(inPath.constData(), 0600);
        if (listen(listenFd, kListenBacklog) != 0 || pipe2(wakePipe, O_CLOEXEC) != 0) {
            logErrno(QStringLiteral("listen"), errno);
            return;
        }
        listener = std::thread([this] { run(); });
    }

    void run()
    {
        for (;;) {
            pollfd entries[2] = {{listenFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
            if (poll(entries, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                logErrno(QStringLiteral("poll"), errno);
                return;
            }
            if (entries[1].revents != 0)
                return;
            if (entries[0].revents & POLLIN)
                serveOne();
        }
    }

    void serveOne()
    {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ucred peer{};
        socklen_t length = sizeof(peer);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid()) {
            QByteArray request;
            if (readMessage(fd, false, request))
                writeAll(fd, handler(request));
        } else {
            HXLog(HXLogLevel::Warning, QStringLiteral("KVSingleInstanceGuard: refused a connection of another user"));
        }
        close(fd);
    }
};

KVSingleInstanceGuard::KVSingleInstanceGuard() : mImpl(std::make_unique<Impl>())
{
}

KVSingleInstanceGuard::~KVSingleInstanceGuard() = default;

KVSingleInstanceGuard::Claim KVSingleInstanceGuard::claim(const QString& inName, RequestHandler inHandler,
                                                          std::unique_ptr<KVSingleInstanceGuard>& outGuard)
{
    outGuard.reset();
    QByteArray folder;
    if (!runtimeFolder(folder))
        return Claim::Failed;
    const QByteArray base = folder + '/' + QFile::encodeName(fileSafe(inName));
    const QByteArray lockPath = base + ".lock";

    std::unique_ptr<KVSingleInstanceGuard> guard(new KVSingleInstanceGuard());
    Impl& impl = *guard->mImpl;
    impl.lockFd = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (impl.lockFd < 0) {
        logErrno(QStringLiteral("open %1").arg(QFile::decodeName(lockPath)), errno);
        return Claim::Failed;
    }
    int locked;
    do {
        locked = flock(impl.lockFd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK)
            return Claim::HeldElsewhere;
        logErrno(QStringLiteral("flock %1").arg(QFile::decodeName(lockPath)), errno);
        return Claim::Failed;
    }
    impl.handler = std::move(inHandler);
    impl.startListening(base + ".sock");
    outGuard = std::move(guard);
    return Claim::Claimed;
}

int KVSingleInstanceGuard::forward(const QString& inName, const QByteArray& inRequest, QByteArray& outResponse)
{
    outResponse.clear();
    QByteArray folder;
    if (!runtimeFolder(folder))
        return kHXStatusNotFound;
    const QByteArray path = folder + '/' + QFile::encodeName(fileSafe(inName)) + ".sock";
    sockaddr_un address;
    if (!socketAddress(path, address))
        return kHXStatusBadInput;
    if (!isOwnSocket(path))
        return kHXStatusNotFound;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kHXStatusIOError;
    int status = kHXStatusOK;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        status = kHXStatusIOError;
    else if (!writeAll(fd, inRequest))
        status = kHXStatusShortWrite;
    else if (!readMessage(fd, true, outResponse))
        status = kHXStatusTimeout;
    close(fd);
    return status;
}
