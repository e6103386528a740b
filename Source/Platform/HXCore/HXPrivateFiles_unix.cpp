// Private folders and files on POSIX systems: modes set with chmod after creation (mkdir's mode
// is cut by the umask, which may also be stricter than ours), judged with lstat so that a link
// is never followed.

#include "HXPrivateFiles.h"

#include "HXLog.h"
#include "HXStatus.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int failure(const QString& inWhat, const QByteArray& inPath, int inError)
{
    HXLog(HXLogLevel::Error, QStringLiteral("%1 %2: %3")
                                 .arg(inWhat, QFile::decodeName(inPath), QString::fromLocal8Bit(strerror(inError))));
    HX_LOG_STATUS(kHXStatusIOError);
    return kHXStatusIOError;
}

// Takes from the user's own file or folder (never through a link) what lets anyone else in: the
// group's and others' permissions. What the owner may do stays as it is (a folder the user made
// read-only stays so). 0 when there is nothing to take, or the item is a link or another user's.
int setMode(const QByteArray& inPath, const struct stat& inInfo)
{
    if (S_ISLNK(inInfo.st_mode) || inInfo.st_uid != ::geteuid())
        return kHXStatusOK;
    if (!S_ISDIR(inInfo.st_mode) && !S_ISREG(inInfo.st_mode))
        return kHXStatusOK;
    const mode_t wanted = inInfo.st_mode & S_IRWXU;
    if ((inInfo.st_mode & 07777) == wanted)
        return kHXStatusOK;
    if (::chmod(inPath.constData(), wanted) != 0)
        return failure(QStringLiteral("Cannot make private"), inPath, errno);
    return kHXStatusOK;
}

int makeTreePrivate(const QByteArray& inPath, const struct stat& inInfo, int inDepth)
{
    HX_CHECK(setMode(inPath, inInfo));
    // Deep enough for every folder the program makes; a loop of bind mounts stops here too.
    constexpr int kMaxDepth = 32;
    if (!S_ISDIR(inInfo.st_mode) || S_ISLNK(inInfo.st_mode) || inInfo.st_uid != ::geteuid() || inDepth >= kMaxDepth)
        return kHXStatusOK;
    DIR* folder = ::opendir(inPath.constData());
    if (!folder)
        return failure(QStringLiteral("Cannot list"), inPath, errno);
    int status = kHXStatusOK;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QByteArray child = inPath + '/' + entry->d_name;
        struct stat info;
        if (::lstat(child.constData(), &info) != 0)
            continue;   // gone meanwhile
        const int childStatus = makeTreePrivate(child, info, inDepth + 1);
        if (status == kHXStatusOK)
            status = childStatus;
    }
    ::closedir(folder);
    return status;
}

} // namespace

int HXCreatePrivateFolder(const QString& inPath, QString* outError)
{
    const auto fail = [outError](const QString& inWhat, const QByteArray& inFolder, int inError) {
        if (outError)
            *outError = QStringLiteral("%1: %2").arg(QFile::decodeName(inFolder), QString::fromLocal8Bit(strerror(inError)));
        return failure(inWhat, inFolder, inError);
    };
    if (inPath.isEmpty())
        return kHXStatusIOError;
    const QString clean = QDir::cleanPath(QDir(inPath).absolutePath());
    // From the root down: each missing folder is made, and made private, in turn.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QByteArray path;
    for (const QString& part : parts) {
        path += '/' + QFile::encodeName(part);
        struct stat info;
        if (::stat(path.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return fail(QStringLiteral("Not a folder:"), path, ENOTDIR);
            continue;
        }
        if (::mkdir(path.constData(), kHXPrivateFolderMode) != 0 && errno != EEXIST)
            return fail(QStringLiteral("Cannot make the folder"), path, errno);
        if (::chmod(path.constData(), kHXPrivateFolderMode) != 0)
            return fail(QStringLiteral("Cannot make private"), path, errno);
    }
    // The folder asked for, also when it was there before.
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return fail(QStringLiteral("Cannot make the folder"), path, errno);
    HX_CHECK(setMode(path, info));
    return kHXStatusOK;
}

int HXMakePrivate(const QString& inPath)
{
    const QByteArray path = QFile::encodeName(inPath);
    struct stat info;
    if (inPath.isEmpty() || ::lstat(path.constData(), &info) != 0)
        return kHXStatusNotFound;
    HX_CHECK(makeTreePrivate(path, info, 0));
    return kHXStatusOK;
}
