#include "HXLog.h"

#include "HXStatus.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct LogState {
    QMutex mutex;
    std::vector<std::shared_ptr<HXLogSink>> sinks;
    bool echoToStderr = false;
};

LogState& state()
{
    static LogState sState;
    return sState;
}

const char* levelName(HXLogLevel inLevel)
{
    switch (inLevel) {
    case HXLogLevel::Debug: return "DEBUG";
    case HXLogLevel::Info: return "INFO";
    case HXLogLevel::Warning: return "WARN";
    case HXLogLevel::Error: return "ERROR";
    }
    return "INFO";
}

void dispatch(HXLogEntry& ioEntry)
{
    LogState& s = state();
    std::vector<std::shared_ptr<HXLogSink>> sinks;
    bool echo;
    {
        // Local time is formatted under the lock: the C library's time-zone set-up behind it
        // is not safe to run from several threads at once.
        QMutexLocker lock(&s.mutex);
        ioEntry.text = QStringLiteral("%1 [%2] %3")
                           .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                QString::fromLatin1(levelName(ioEntry.level)), ioEntry.text);
        sinks = s.sinks;
        echo = s.echoToStderr || sinks.empty();
    }
    for (const auto& sink : sinks)
        sink->write(ioEntry);
    if (echo) {
        const QByteArray line = ioEntry.text.toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
    }
}

} // namespace

void HXLogEvent(int inStatus, const char* inFile, int inLine)
{
    if (inStatus == kHXStatusOK || inStatus == kHXStatusCancelled)
        return;
    HXLogEntry entry;
    entry.level = HXLogLevel::Error;
    entry.status = inStatus;
    entry.file = QFileInfo(QString::fromUtf8(inFile ? inFile : "")).fileName();
    entry.line = inLine;
    entry.text = QStringLiteral("status %1 at %2:%3").arg(inStatus).arg(entry.file).arg(inLine);
    dispatch(entry);
}

void HXLog(const QString& inText)
{
    HXLog(HXLogLevel::Info, inText);
}

void HXLog(HXLogLevel inLevel, const QString& inText)
{
    HXLogEntry entry;
    entry.level = inLevel;
    entry.text = inText;
    dispatch(entry);
}

void HXLogAddSink(const std::shared_ptr<HXLogSink>& inSink)
{
    if (!inSink)
        return;
    QMutexLocker lock(&state().mutex);
    state().sinks.push_back(inSink);
}

void HXLogRemoveSink(const std::shared_ptr<HXLogSink>& inSink)
{
    QMutexLocker lock(&state().mutex);
    auto& sinks = state().sinks;
    sinks.erase(std::remove(sinks.begin(), sinks.end(), inSink), sinks.end());
}

void HXLogSetEchoToStderr(bool inEcho)
{
    QMutexLocker lock(&state().mutex);
    state().echoToStderr = inEcho;
}

struct HXLogFileSink::Impl {
    QMutex mutex;
    QFile file;
};

HXLogFileSink::HXLogFileSink(const QString& inPath) : mImpl(std::make_unique<Impl>())
{
    mImpl->file.setFileName(inPath);
    mImpl->file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

HXLogFileSink::~HXLogFileSink() = default;

bool HXLogFileSink::isOpen() const
{
    return mImpl->file.isOpen();
}

void HXLogFileSink::write(const HXLogEntry& inEntry)
{
    QMutexLocker lock(&mImpl->mutex);
    if (!mImpl->file.isOpen())
        return;
    mImpl->file.write(inEntry.text.toUtf8());
    mImpl->file.write("\n");
    mImpl->file.flush();
}

struct HXLogCapture::Sink : HXLogSink {
    mutable QMutex mutex;
    QVector<HXLogEntry> entries;
    void write(const HXLogEntry& inEntry) override
    {
        QMutexLocker lock(&mutex);
        entries.push_back(inEntry);
    }
};

HXLogCapture::HXLogCapture() : mSink(std::make_shared<Sink>())
{
    HXLogAddSink(mSink);
}

HXLogCapture::~HXLogCapture()
{
    HXLogRemoveSink(mSink);
}

QVector<HXLogEntry> HXLogCapture::entries() const
{
    QMutexLocker lock(&mSink->mutex);
    return mSink->entries;
}

QVector<HXLogEntry> HXLogCapture::events() const
{
    QVector<HXLogEntry> result;
    for (const HXLogEntry& e : entries())
        if (e.status != 0)
            result.push_back(e);
    return result;
}

int HXLogCapture::countStatus(int inStatus) const
{
    int count = 0;
    for (const HXLogEntry& e : entries())
        if (e.status == inStatus)
            ++count;
    return count;
}

bool HXLogCapture::contains(const QString& inText) const
{
    for (const HXLogEntry& e : entries())
        if (e.text.contains(inText))
            return true;
    return false;
}

void HXLogCapture::clear()
{
    QMutexLocker lock(&mSink->mutex);
    mSink->entries.clear();
}
