/*
 * Gives test programs scratch folders and file access below one sandbox path, plus ways to alter
 * what the process or a single thread may do for a while. The test main fills the sandbox path
 * before any test runs, and the folder helpers build on it. The umask and watchdog objects work by
 * lifetime: construction starts the effect and destruction ends it.
 */
#include "KVTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KVTest {

// Needs external linkage: the test main declares it extern and assigns it.
QString gSandboxRoot;

QString sandboxRoot()
{
    return gSandboxRoot;
}

QString makeTempDir(const QString& inPrefix)
{
    const QString path = gSandboxRoot + QStringLiteral("/") + inPrefix + QStringLiteral("-")
                         + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QDir().mkpath(path);
    return path;
}

QString dataDir()
{
#ifdef KV_TEST_DATA_DIR
    return QStringLiteral(KV_TEST_DATA_DIR);
#else
    return QString();
#endif
}

// umask() can only be read by setting it, so one call both clears the mask and yields the value to
// restore.
PermissiveUmask::PermissiveUmask() : mSaved(::umask(0)) {}

PermissiveUmask::~PermissiveUmask()
{
    ::umask(mode_t(mSaved));
}

int fileMode(const QString& inPath)
{
    struct stat info;
    if (::lstat(QFile::encodeName(inPath).constData(), &info) != 0)
        return -1;
    // Drops the file type and keeps setuid, setgid and sticky: 0100644 becomes 0644.
    return int(info.st_mode & 07777);
}

bool runAsUnprivileged(const std::function<void()>& inWork)
{
    bool dropped = false;
    std::thread worker([&] {
        // Capabilities belong to the thread, so only this one loses them; access() judges a
        // real root by the permitted set, so both sets drop them, for good, on this thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        // Reads the current sets first, so that the write back clears three bits and leaves the
        // others as they were.
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            // data[0] covers capabilities 0 to 31; these are 1, 2 and 3, so the masks are 2, 4 and
            // 8.
            data[0].effective &= ~(1u << capability);
            data[0].permitted &= ~(1u << capability);
        }
        if (syscall(SYS_capset, &header, data) != 0)
            return;
        dropped = true;
        inWork();
    });
    worker.join();
    return dropped;
}

QByteArray readFile(const QString& inPath)
{
    QFile file(inPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& inPath, const QByteArray& inBytes)
{
    QDir().mkpath(QFileInfo(inPath).path());
    QFile file(inPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(inBytes) == inBytes.size();
}

QProcessEnvironment isolatedEnvironment(const QString& inRoot)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), inRoot);
    for (const auto& [name, folder] : {std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_CONFIG_HOME", "/config"},
                                       std::pair{"XDG_CACHE_HOME", "/cache"}, std::pair{"XDG_RUNTIME_DIR", "/runtime"}}) {
        QDir().mkpath(inRoot + QLatin1String(folder));
        env.insert(QLatin1String(name), inRoot + QLatin1String(folder));
    }
    QFile::setPermissions(inRoot + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

// The thread uses the mutex, condition and flag at once, so mThread must stay the last member
// declared. inWhat is kept as a pointer and must outlive the object.
Watchdog::Watchdog(const char* inWhat, std::chrono::seconds inDeadline)
    : mThread([this, inWhat, inDeadline] {
          std::unique_lock<std::mutex> lock(mMutex);
          // The predicate covers spurious wake-ups and a finish set before the wait began.
          if (!mDone.wait_for(lock, inDeadline, [this] { return mFinished; })) {
              std::fprintf(stderr, "Watchdog: %s did not finish in time\n", inWhat);
              std::fflush(stderr);
              std::abort();
          }
      })
{
}

Watchdog::~Watchdog()
{
    {
        // The lock must be released before join(), as the waiting thread needs it to wake.
        std::lock_guard<std::mutex> lock(mMutex);
        mFinished = true;
    }
    mDone.notify_all();
    mThread.join();
}

} // namespace KVTest
