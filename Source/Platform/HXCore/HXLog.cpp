/*
 * Turns status events and free text into entries, stamps them with time and level and hands them
 * to the registered sinks, holding back bursts of identical entries. Both kinds end in dispatch,
 * which decides admission, formats the text and copies the sink list under the shared state's
 * lock, then writes with that lock released. Held-back repeats are counted per key and reported
 * when a later entry arrives after their window; no timer does it. The file sink and the capture
 * are receivers with a mutex of their own.
 */
#include "HXLog.h"

#include "HXStatus.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Identical entries seen within the current window of one entry's key.
struct Repeat {
    qint64 windowStartMs = 0;
    int written = 0;
    int suppressed = 0;
    // The window's first entry with its raw text, for the summary to quote.
    HXLogEntry sample;
};

// Past this many remembered keys, those whose window has passed are forgotten.
constexpr int kMaxRememberedRepeats = 1024;

struct LogState {
    QMutex mutex;
    std::vector<std::shared_ptr<HXLogSink>> sinks;
    bool echoToStderr = false;
    int repeatBurst = kHXLogRepeatBurst;
    qint64 repeatWindowMs = kHXLogRepeatWindowMs;
    QElapsedTimer clock;
    QHash<QString, Repeat> repeats;
    QSet<QString> withSuppressed;   // keys whose window holds uncounted-for repeats
};

LogState& state()
{
    // Built on first use, so logging also works from the initialisers of other static objects.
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

QString repeatKey(const HXLogEntry& inEntry)
{
    // The text is appended after the arg calls, so a percent sequence in it is not taken for a
    // placeholder. Entries from one place with different texts have different keys and are limited
    // separately.
    return QStringLiteral("%1|%2|%3|%4|").arg(int(inEntry.level)).arg(inEntry.status).arg(inEntry.file).arg(inEntry.line) +
           inEntry.text;
}

HXLogEntry repeatSummary(const Repeat& inRepeat)
{
    HXLogEntry summary;
    summary.level = inRepeat.sample.level;
    summary.text = QStringLiteral("Last entry repeated %1 more times: %2")
                       .arg(inRepeat.suppressed)
                       .arg(HXLogPeerText(inRepeat.sample.text));
    return summary;
}

// Decides, under the state's lock, whether ioEntry is written; outSummaries gets the counts of
// repeats whose window has passed, to be written first.
bool admit(LogState& ioState, const HXLogEntry& inEntry, QVector<HXLogEntry>& outSummaries)
{
    if (!ioState.clock.isValid())
        ioState.clock.start();
    const qint64 now = ioState.clock.elapsed();
    auto passed = [&](const Repeat& inRepeat) { return now - inRepeat.windowStartMs >= ioState.repeatWindowMs; };

    // Passed windows are settled before the new entry is judged. With a burst of 3, five identical
    // entries give three written and two suppressed; the first entry after the window brings a
    // summary that says 2, and the key is forgotten.
    for (auto it = ioState.withSuppressed.begin(); it != ioState.withSuppressed.end();) {
        auto found = ioState.repeats.find(*it);
        if (found != ioState.repeats.end() && !passed(*found)) {
            ++it;
            continue;
        }
        if (found != ioState.repeats.end()) {
            outSummaries.append(repeatSummary(*found));
            ioState.repeats.erase(found);
        }
        it = ioState.withSuppressed.erase(it);
    }
    if (ioState.repeats.size() > kMaxRememberedRepeats) {
        for (auto it = ioState.repeats.begin(); it != ioState.repeats.end();)
            it = passed(*it) && it->suppressed == 0 ? ioState.repeats.erase(it) : std::next(it);
    }

    const QString key = repeatKey(inEntry);
    auto it = ioState.repeats.find(key);
    // A key found here with a passed window has nothing suppressed, since the first loop removed
    // those that had, so overwriting it loses no count.
    if (it == ioState.repeats.end() || passed(*it)) {
        Repeat fresh;
        fresh.windowStartMs = now;
        fresh.written = 1;
        fresh.sample = inEntry;
        ioState.repeats.insert(key, fresh);
        return true;
    }
    if (it->written < ioState.repeatBurst) {
        ++it->written;
        return true;
    }
    ++it->suppressed;
    ioState.withSuppressed.insert(key);
    return false;
}

QString formatted(const QString& inTime, const HXLogEntry& inEntry)
{
    // The multi-argument arg substitutes in one pass, so a "%1" inside the entry's text stays as
    // it is.
    return QStringLiteral("%1 [%2] %3").arg(inTime, QString::fromLatin1(levelName(inEntry.level)), inEntry.text);
}

void dispatch(HXLogEntry& ioEntry)
{
    LogState& s = state();
    std::vector<std::shared_ptr<HXLogSink>> sinks;
    QVector<HXLogEntry> summaries;
    bool admitted;
    bool echo;
    {
        // Local time is formatted under the lock: the C library's time-zone set-up behind it
        // is not safe to run from several threads at once.
        QMutexLocker lock(&s.mutex);
        // Must come before formatting: the key and the remembered sample need the raw text, and a
        // time stamp in it would make identical entries look different.
        admitted = admit(s, ioEntry, summaries);
        const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        for (HXLogEntry& summary : summaries)
            summary.text = formatted(now, summary);
        // Done even for an entry that was not admitted, because sinks that do not limit repeats
        // receive it all the same.
        ioEntry.text = formatted(now, ioEntry);
        // The copied pointers keep each sink alive through its write even if another thread
        // removes it meanwhile, so a removed sink may still get this entry. Writing outside the
        // lock also lets a sink log without deadlocking on this mutex.
        sinks = s.sinks;
        // With no sink registered, stderr is the only place left for the entry.
        echo = s.echoToStderr || sinks.empty();
    }
    auto toStderr = [](const HXLogEntry& inEntry) {
        const QByteArray line = inEntry.text.toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
    };
    for (const auto& sink : sinks) {
        if (!sink->limitsRepeats()) {
            sink->write(ioEntry);
            continue;
        }
        for (const HXLogEntry& summary : summaries)
            sink->write(summary);
        if (admitted)
            sink->write(ioEntry);
    }
    if (echo) {
        for (const HXLogEntry& summary : summaries)
            toStderr(summary);
        if (admitted)
            toStderr(ioEntry);
    }
}

// Keeps the last inKeepBytes of the file; with inAtLineStart the kept part starts after the
// first line break in it, so no entry is cut in two.
int trimFile(const QString& inPath, qint64 inKeepBytes, bool inAtLineStart)
{
    QFile file(inPath);
    if (!file.exists())
        return kHXStatusOK;
    if (!file.open(QIODevice::ReadWrite))
        return kHXStatusUnreadable;
    const qint64 size = file.size();
    if (size > inKeepBytes) {
        // For a file of 5000 bytes with 2000 to keep, reading starts at 3000.
        file.seek(size - inKeepBytes);
        QByteArray tail = file.read(inKeepBytes);
        if (inAtLineStart) {
            // If the kept part has no line break, nothing of it is kept and the file ends up
            // empty.
            const qsizetype newline = tail.indexOf('\n');
            tail.remove(0, newline < 0 ? tail.size() : newline + 1);
        }
        file.seek(0);
        file.write(tail);
        file.flush();
        // Without this cut, old bytes would remain behind the tail that was just moved to the
        // front.
        file.resize(tail.size());
    }
    file.close();
    return kHXStatusOK;
}

} // namespace

void HXLogEvent(int inStatus, const char* inFile, int inLine)
{
    // Success and cancellation are not errors, so callers may pass on a status without testing for
    // them.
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
    // Drops every registration of the sink; one that was never added changes nothing.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), inSink), sinks.end());
}

void HXLogSetEchoToStderr(bool inEcho)
{
    QMutexLocker lock(&state().mutex);
    state().echoToStderr = inEcho;
}

void HXLogSetRepeatLimit(int inBurst, int inWindowMs)
{
    QMutexLocker lock(&state().mutex);
    state().repeatBurst = qMax(1, inBurst);
    // A window of 0 has passed as soon as it starts, which turns the limit off: each entry is
    // written.
    state().repeatWindowMs = qMax(0, inWindowMs);
}

QString HXLogPeerText(const QString& inText, int inMaxChars)
{
    if (inText.size() <= inMaxChars)
        return inText;
    // The limit counts UTF-16 units, while the size shown is that of the whole text in UTF-8:
    // "abcdefgh" with a limit of 5 becomes "abcde… (8 bytes)".
    return QStringLiteral("%1\u2026 (%2 bytes)").arg(inText.left(qMax(0, inMaxChars))).arg(inText.toUtf8().size());
}

QString HXLogPeerText(const QByteArray& inUtf8, int inMaxChars)
{
    // Decoding the whole of a huge text only to cut it is wasted: a character takes at most
    // four bytes, so that many suffice.
    const qsizetype enough = qsizetype(qMax(0, inMaxChars)) * 4 + 4;
    // With a limit of 10, at most 44 bytes are decoded. A character split by that cut lies beyond
    // the tenth and is dropped below.
    const QString head = QString::fromUtf8(inUtf8.left(enough));
    if (inUtf8.size() <= enough && head.size() <= inMaxChars)
        return head;
    return QStringLiteral("%1\u2026 (%2 bytes)").arg(head.left(qMax(0, inMaxChars))).arg(inUtf8.size());
}

int HXLogTrimFile(const QString& inPath, qint64 inKeepBytes)
{
    return trimFile(inPath, inKeepBytes, false);
}

struct HXLogFileSink::Impl {
    QMutex mutex;
    QFile file;
    qint64 maxBytes = 0;
    // Running length of the file, refreshed from the file itself at each open.
    qint64 size = 0;

    void open()
    {
        file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
        size = file.isOpen() ? file.size() : 0;
    }
};

HXLogFileSink::HXLogFileSink(const QString& inPath, qint64 inMaxBytes) : mImpl(std::make_unique<Impl>())
{
    mImpl->maxBytes = qMax<qint64>(1024, inMaxBytes);
    // Runs before the sink opens the file, and only shortens one that is already over the cap.
    trimFile(inPath, mImpl->maxBytes, false);
    mImpl->file.setFileName(inPath);
    mImpl->open();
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
    const QByteArray line = inEntry.text.toUtf8() + '\n';
    // With a cap of 1024, 1000 bytes present and a line of 40, the file is first cut to at most
    // 512. A line longer than the cap is still written whole.
    if (mImpl->size + line.size() > mImpl->maxBytes) {
        // Trimmed to half, so that the next trim is as far away as the cap allows.
        mImpl->file.close();
        trimFile(mImpl->file.fileName(), mImpl->maxBytes / 2, true);
        mImpl->open();
        if (!mImpl->file.isOpen())
            return;
    }
    mImpl->size += mImpl->file.write(line);
    // Hands each line to the system at once, so it does not wait in the process's buffer.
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

// A dispatch already under way may still write to the sink; its own shared pointer keeps the sink
// alive until then.
HXLogCapture::~HXLogCapture()
{
    HXLogRemoveSink(mSink);
}

QVector<HXLogEntry> HXLogCapture::entries() const
{
    QMutexLocker lock(&mSink->mutex);
    // Returns a copy taken under the lock, so callers can walk it while other threads go on
    // logging.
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
