#include "HXProcess.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
std::atomic<qint64> sStartMs{0};
}

int HXProcessGetNumProcessors()
{
    const int n = QThread::idealThreadCount();
    return n > 0 ? n : 1;
}

void HXProcessReleaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void HXProcessInit()
{
#if defined(__GLIBC__)
    // Blocks of a megabyte and more (decoded photos, their grey and float copies) come from
    // mappings of their own and go back to the system when freed. glibc's default raises that
    // threshold to the size of each such block freed, after which the photos of many threads
    // are carved from per-thread heaps that fragment and never shrink: the resident size of a
    // long analysis then grows with the number of photos instead of staying with those in hand.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
    qint64 expected = 0;
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    sStartMs.compare_exchange_strong(expected, now);
}

CFStringRef HXProcessGetBuildString()
{
    static const CFStringRef sBuild = [] {
        const QString text = QStringLiteral("%1 (%2 %3, Qt %4)")
                                 .arg(QStringLiteral(KV_VERSION_STRING), QSysInfo::kernelType(),
                                      QSysInfo::buildCpuArchitecture(), QString::fromLatin1(qVersion()));
        // Kept for the life of the process, like the constant strings.
        return HXCFStringCreate(text);
    }();
    return sBuild;
}

int HXProcessGetBuildNumber()
{
    const QStringList parts = QStringLiteral(KV_VERSION_STRING).split(QLatin1Char('.'));
    // Text that is not a number also gives 0: "1.2.3" has three parts and "1.2.3.x" fails toInt().
    return parts.size() >= 4 ? parts.at(3).toInt() : 0;
}

CFStringRef HXProcessGetCmdLineCopy()
{
    // Linux keeps the arguments NUL-separated in procfs; this works before any QCoreApplication
    // exists, which is when the single-instance check needs it.
    QFile file(QStringLiteral("/proc/self/cmdline"));
    QStringList parts;
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> args = file.readAll().split('\0');
        for (const QByteArray& arg : args) {
            // Each argument ends with a NUL, so split() yields an empty last piece; without this
            // check the text would end in a blank. An argument that is itself empty is dropped
            // too.
            if (arg.isEmpty())
                continue;
            const QString text = QString::fromLocal8Bit(arg);
            parts.append(text.contains(QLatin1Char(' ')) ? QStringLiteral("\"%1\"").arg(text) : text);
        }
    }
    return HXCFStringCreate(parts.join(QLatin1Char(' ')));
}

void HXAccelerateInit()
{
}
