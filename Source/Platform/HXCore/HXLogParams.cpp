// The HX library's tagged log calls and the file loggers added by URL.

#include "HXLog.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <cstdarg>

namespace {

struct FileLoggers {
    QMutex mutex;
    QSet<QString> paths;   // canonical-or-absolute paths already logged to
};

FileLoggers& fileLoggers()
{
    static FileLoggers sLoggers;
    return sLoggers;
}

std::atomic<bool> sDebugAssert{false};

// 2, 3 and any number outside the list, negative ones included, become Info, so an unexpected
// level still leaves an entry.
HXLogLevel levelFor(int inLevel)
{
    switch (inLevel) {
    case 0: return HXLogLevel::Error;
    case 1: return HXLogLevel::Warning;
    default: return HXLogLevel::Info;
    }
}

} // namespace

void HXLogAddFileLogger(CFURLRef inUrl)
{
    const QUrl url = HXCFURLGetQUrl(inUrl);
    if (!url.isLocalFile())
        return;
    const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
    FileLoggers& loggers = fileLoggers();
    // Held from the look-up to the insert, so two threads that name the same file cannot both open
    // it and write each line twice.
    QMutexLocker lock(&loggers.mutex);
    if (loggers.paths.contains(path))
        return;
    auto sink = std::make_shared<HXLogFileSink>(path);
    if (!sink->isOpen())
        return;
    // Recorded only once the file is open, so a failed attempt can be repeated later for the same
    // path.
    loggers.paths.insert(path);
    HXLogAddSink(sink);
}

void HXLogWithParams(int inLevel, const char* inTag, int inFlags, const char* inFormat, ...)
{
    Q_UNUSED(inFlags);
    va_list args;
    va_start(args, inFormat);
    const QString text = QString::vasprintf(inFormat ? inFormat : "", args);
    va_end(args);
    const QString tag = QString::fromUtf8(inTag ? inTag : "");
    // The two-argument arg() fills both places in one pass, so a "%1" inside the message stays as
    // it is. An empty or null tag leaves out the brackets.
    HXLog(levelFor(inLevel), tag.isEmpty() ? text : QStringLiteral("[%1] %2").arg(tag, text));
}

void HXLogSetDebugAssert(bool inEnabled)
{
    sDebugAssert.store(inEnabled);
}

bool HXLogDebugAssert()
{
    return sDebugAssert.load();
}
