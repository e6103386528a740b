// Temporary folders on POSIX systems: mkdtemp makes the folder (mode 0700) and an flock() on the
// folder itself holds it. The kernel drops the lock with the holder's last descriptor, so the
// folder of a run that crashed or was killed is free, and only that is a leftover.

#include "HXTempFolder.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a new folder is made again when a cleaner took the one just made before it was held.
constexpr int kMakeAttempts = 5;

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

int openFolder(const QByteArray& inPath)
{
    return ::open(inPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool sameItem(const struct stat& inA, const struct stat& inB)
{
    return inA.st_dev == inB.st_dev && inA.st_ino == inB.st_ino;
}

} // namespace

HXTempFolder::HXTempFolder(const QString& inPrefix)
{
    const QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + inPrefix) + "XXXXXX";
    for (int attempt = 0; attempt < kMakeAttempts && mPath.isEmpty(); ++attempt) {
        QByteArray name = pattern;
        if (!::mkdtemp(name.data())) {
            mError = systemError();
            return;
        }
        const int hold = openFolder(name);
        if (hold < 0) {
            mError = systemError();
            continue;
        }
        // Between mkdtemp and the lock another run's cleaner may have taken the folder for a
        // leftover: it is held only when the path still names the folder that was locked.
        struct stat held;
        struct stat named;
        if (::flock(hold, LOCK_EX) == 0 && ::fstat(hold, &held) == 0 && ::lstat(name.constData(), &named) == 0 &&
            sameItem(held, named)) {
            mHold = hold;
            mPath = QFile::decodeName(name);
            mError.clear();
            return;
        }
        mError = QStringLiteral("the folder was removed while it was made");
        ::close(hold);
    }
}

HXTempFolder::~HXTempFolder()
{
    if (mPath.isEmpty())
        return;
    // Removed while it is still held, so no cleaner meets it half removed.
    if (!QDir(mPath).removeRecursively())
        HXLog(HXLogLevel::Warning, QStringLiteral("Could not remove the temporary folder %1").arg(mPath));
    ::close(mHold);
}

int HXTempFolder::removeLeftovers(const QString& inPrefix, const QString& inFolder)
{
    const QString folder = inFolder.isEmpty() ? QDir::tempPath() : inFolder;
    const QRegularExpression pattern(QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(inPrefix)));
    int removed = 0;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        struct stat named;
        if (::lstat(path.constData(), &named) != 0 || !S_ISDIR(named.st_mode) || named.st_uid != ::geteuid())
            continue;
        const int hold = openFolder(path);
        if (hold < 0)
            continue;
        struct stat held;
        // Held by a running program: not a leftover.
        if (::fstat(hold, &held) != 0 || !sameItem(held, named) || ::flock(hold, LOCK_EX | LOCK_NB) != 0) {
            ::close(hold);
            continue;
        }
        if (QDir(QFile::decodeName(path)).removeRecursively())
            ++removed;
        else
            HXLog(HXLogLevel::Warning, QStringLiteral("Could not remove the leftover folder %1").arg(QFile::decodeName(path)));
        ::close(hold);
    }
    if (removed > 0)
        HXLog(HXLogLevel::Info, QStringLiteral("Removed %1 leftover folder(s) \"%2*\" of an earlier run from %3")
                                    .arg(removed)
                                    .arg(inPrefix, folder));
    return removed;
}
