/*
 * Answers build and platform questions with constants fixed by the preprocessor when this file is
 * compiled, and machine questions by asking QSysInfo or reading Linux's /sys and /proc afresh on
 * each call. Nothing is cached, and no call depends on another having run first.
 */
#include "HXQtSysInfo.h"

#include <QtGlobal>

namespace HXQtSysInfo {

bool isDebugBuild()
{
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

bool isReleaseBuild()
{
    return !isDebugBuild();
}

bool isMacPlatform()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

bool isWinPlatform()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

} // namespace HXQtSysInfo

#include "HXCore/HXStatus.h"

#include <QFile>
#include <QSysInfo>

namespace {

// A file that cannot be opened and one holding only whitespace both give "Unknown", so callers
// never get an empty string.
QString firmwareText(const char* inPath)
{
    QFile file(QString::fromLatin1(inPath));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Unknown");
    const QString text = QString::fromUtf8(file.read(256)).trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown") : text;
}

} // namespace

namespace HXQtSysInfo {

QString osName()
{
    return QSysInfo::prettyProductName();
}

QString osBuildVersion()
{
    return QSysInfo::kernelVersion();
}

QString hardwareManufacturer()
{
    return firmwareText("/sys/class/dmi/id/sys_vendor");
}

QString hardwareModel()
{
    return firmwareText("/sys/class/dmi/id/product_name");
}

int cpuDescription(QString& outDescription)
{
    outDescription.clear();
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return kHXStatusNotFound;
    // The kernel reports the size of its files under /proc as 0, so QFile::atEnd() is true
    // before anything was read: the file is read until a read gives nothing.
    for (QByteArray line = file.readLine(4096); !line.isEmpty(); line = file.readLine(4096)) {
        if (line.startsWith("model name")) {
            const int colon = line.indexOf(':');
            // Splits at the first colon: "model name : Foo 3000" gives "Foo 3000".
            if (colon >= 0)
                outDescription = QString::fromUtf8(line.mid(colon + 1)).trimmed();
            // One entry is enough, since /proc/cpuinfo repeats the block for each logical
            // processor.
            break;
        }
    }
    return outDescription.isEmpty() ? kHXStatusNotFound : kHXStatusOK;
}

} // namespace HXQtSysInfo
