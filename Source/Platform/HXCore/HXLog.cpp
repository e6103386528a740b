#include "HXLog.h"

#include "HXPrivateFiles.h"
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
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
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
// An error text is the text of the status that its thread logs next only when that comes at
// once (the two calls stand side by side in the code); later, it is another failure's.
constexpr qint64 kTextBeforeStatusMs = 2;

// An entry for the readers' log with the time it was logged, formatted once it is written.
struct Timed {
    QString time;
    HXLogEntry entry;
};

// What one thread has logged for the readers' log but not yet written: an error text that may
// be followed by its status, and the status trail being passed up (its origin, with that text,
// and the positions it passed through).
struct Pending {
    bool hasText = false;
    HXLogEntry text;
    bool hasTrail = false;
    HXLogEntry origin;
    QStringList passedUp;
    QSet<QString> positions;
    QString time;          // when the first part was logged
    qint64 lastMs = 0;     // when the last part was logged
};

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<HXLogSink>> sinks;
    bool echoToStderr = false;
    int repeatBurst = kHXLogRepeatBurst;
    qint64 repeatWindowMs = kHXLogRepeatWindowMs;
    QElapsedTimer clock;
    QHash<QString, Repeat> repeats;
    QSet<QString> withSuppressed;   // keys whose window holds uncounted-for repeats
    std::map<std::thread::id, Pending> pending;

    // Writes what waits once it has been idle for kHXLogTrailWindowMs, so a trail whose last
    // level logged is written soon after, even when nothing else is logged.
    std::thread flusher;
    std::condition_variable wake;
    bool stopping = false;

    ~LogState();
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

qint64 nowMs(LogState& ioState)
{
    if (!ioState.clock.isValid())
        ioState.clock.start();
    return ioState.clock.elapsed();
}

QString currentTime()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

QString formatted(const QString& inTime, const HXLogEntry& inEntry)
{
    // The multi-argument arg substitutes in one pass, so a "%1" inside the entry's text stays as
    // it is.
    return QStringLiteral("%1 [%2] %3").arg(inTime, QString::fromLatin1(levelName(inEntry.level)), inEntry.text);
}

QString position(const HXLogEntry& inEntry)
{
    return QStringLiteral("%1:%2").arg(inEntry.file).arg(inEntry.line);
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

// One entry for the trail: where the status arose (with the error text logged just before it,
// if any) and each level that passed it up, in order.
HXLogEntry foldedTrail(const Pending& inPending)
{
    HXLogEntry entry = inPending.origin;
    QString text = QStringLiteral("status %1 at %2").arg(entry.status).arg(position(entry));
    if (inPending.hasText)
        text += QStringLiteral(": ") + inPending.text.text;
    if (!inPending.passedUp.isEmpty())
        text += QStringLiteral(" (passed up through %1)").arg(inPending.passedUp.join(QStringLiteral(", ")));
    entry.text = text;
    return entry;
}

// Takes what a thread has waiting, as entries for the readers' log.
void takePending(Pending& ioPending, QVector<Timed>& outEntries)
{
    if (ioPending.hasTrail)
        outEntries.append({ioPending.time, foldedTrail(ioPending)});
    else if (ioPending.hasText)
        outEntries.append({ioPending.time, ioPending.text});
    ioPending = Pending();
}

// Whether a status event goes on the trail that waits: the same status, at a position it has
// not passed yet (a position seen again is a new failure), soon after its last level.
bool continuesTrail(const Pending& inPending, const HXLogEntry& inEvent, qint64 inNowMs)
{
    return inPending.hasTrail && inPending.origin.status == inEvent.status &&
           !inPending.positions.contains(position(inEvent)) && inNowMs - inPending.lastMs < kHXLogTrailWindowMs;
}

// Takes every thread's waiting entries that have been idle for the window (all with inAll).
void takeIdlePending(LogState& ioState, qint64 inNowMs, bool inAll, QVector<Timed>& outEntries)
{
    for (auto it = ioState.pending.begin(); it != ioState.pending.end();) {
        if (inAll || inNowMs - it->second.lastMs >= kHXLogTrailWindowMs) {
            takePending(it->second, outEntries);
            it = ioState.pending.erase(it);
        } else {
            ++it;
        }
    }
}

// Decides, under the state's lock, whether inEntry is written; outSummaries gets the counts of
// repeats whose window has passed, to be written first.
bool admit(LogState& ioState, const HXLogEntry& inEntry, QVector<HXLogEntry>& outSummaries)
{
    const qint64 now = nowMs(ioState);
    auto passed = [&](const Repeat& inRepeat) { return now - inRepeat.windowStartMs >= ioState.repeatWindowMs; };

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

// What one call writes once the lock is released.
struct Writes {
    std::vector<std::shared_ptr<HXLogSink>> sinks;
    bool echo = false;
    bool hasRaw = false;
    HXLogEntry raw;                    // for the sinks that get every entry as it is
    QVector<HXLogEntry> readers;       // for the readers' log, repeats already limited

    void write() const
    {
        auto toStderr = [](const HXLogEntry& inEntry) {
            const QByteArray line = inEntry.text.toUtf8();
            std::fprintf(stderr, "%s\n", line.constData());
        };
        for (const auto& sink : sinks) {
            if (!sink->limitsRepeats()) {
                if (hasRaw)
                    sink->write(raw);
                continue;
            }
            for (const HXLogEntry& entry : readers)
                sink->write(entry);
        }
        if (echo) {
            for (const HXLogEntry& entry : readers)
                toStderr(entry);
        }
    }
};

// Limits the repeats of the readers' entries (with the lock held) and notes where they go.
void prepareReaders(LogState& ioState, const QVector<Timed>& inEntries, Writes& ioWrites)
{
    for (const Timed& timed : inEntries) {
        QVector<HXLogEntry> summaries;
        const bool admitted = admit(ioState, timed.entry, summaries);
        for (HXLogEntry& summary : summaries) {
            summary.text = formatted(timed.time, summary);
            ioWrites.readers.append(summary);
        }
        if (admitted) {
            HXLogEntry entry = timed.entry;
            entry.text = formatted(timed.time, entry);
            ioWrites.readers.append(entry);
        }
    }
    ioWrites.sinks = ioState.sinks;
    ioWrites.echo = ioState.echoToStderr || ioState.sinks.empty();
}

// The trails that wait (all of them with inAll, else the idle ones) made ready to write, with
// the lock held; written after it is released.
Writes takeWaiting(LogState& ioState, qint64 inNowMs, bool inAll)
{
    QVector<Timed> waiting;
    takeIdlePending(ioState, inNowMs, inAll, waiting);
    Writes writes;
    prepareReaders(ioState, waiting, writes);
    return writes;
}

void runFlusher()
{
    LogState& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.stopping) {
        if (s.pending.empty()) {
            s.wake.wait(lock);
            continue;
        }
        qint64 oldest = std::numeric_limits<qint64>::max();
        for (const auto& entry : s.pending)
            oldest = std::min(oldest, entry.second.lastMs);
        const qint64 due = oldest + kHXLogTrailWindowMs - nowMs(s);
        if (due > 0) {
            s.wake.wait_for(lock, std::chrono::milliseconds(due));
            continue;
        }
        Writes writes = takeWaiting(s, nowMs(s), false);
        lock.unlock();
        writes.write();
        lock.lock();
    }
}

LogState::~LogState()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (flusher.joinable())
        flusher.join();
    takeWaiting(*this, 0, true).write();
}

void dispatch(HXLogEntry& ioEntry)
{
    LogState& s = state();
    Writes writes;
    {
        // Local time is formatted under the lock: the C library's time-zone set-up behind it
        // is not safe to run from several threads at once.
        std::lock_guard<std::mutex> lock(s.mutex);
        const qint64 now = nowMs(s);
        const QString time = currentTime();
        writes.hasRaw = true;
        writes.raw = ioEntry;
        writes.raw.text = formatted(time, ioEntry);

        QVector<Timed> readers;
        takeIdlePending(s, now, false, readers);
        const std::thread::id thread = std::this_thread::get_id();
        Pending& mine = s.pending[thread];
        const bool isEvent = ioEntry.status != kHXStatusOK;
        if (isEvent && continuesTrail(mine, ioEntry, now)) {
            mine.passedUp.append(position(ioEntry));
            mine.positions.insert(position(ioEntry));
            mine.lastMs = now;
        } else if (isEvent) {
            // A new failure; an error text logged just before it is its text.
            const bool withText = mine.hasText && !mine.hasTrail && now - mine.lastMs <= kTextBeforeStatusMs;
            const HXLogEntry text = mine.text;
            const QString textTime = mine.time;
            if (!withText)
                takePending(mine, readers);
            mine = Pending();
            mine.hasText = withText;
            mine.text = text;
            mine.hasTrail = true;
            mine.origin = ioEntry;
            mine.positions.insert(position(ioEntry));
            mine.time = withText ? textTime : time;
            mine.lastMs = now;
        } else if (ioEntry.level == HXLogLevel::Error) {
            // It may be the text of a status that follows.
            takePending(mine, readers);
            mine.hasText = true;
            mine.text = ioEntry;
            mine.time = time;
            mine.lastMs = now;
        } else {
            readers.append({time, ioEntry});
        }
        if (!mine.hasText && !mine.hasTrail)
            s.pending.erase(thread);
        prepareReaders(s, readers, writes);
        if (!s.pending.empty()) {
            if (!s.flusher.joinable())
                s.flusher = std::thread(runFlusher);
            s.wake.notify_all();
        }
    }
    writes.write();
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
    std::lock_guard<std::mutex> lock(state().mutex);
    state().sinks.push_back(inSink);
}

void HXLogRemoveSink(const std::shared_ptr<HXLogSink>& inSink)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    auto& sinks = state().sinks;
    sinks.erase(std::remove(sinks.begin(), sinks.end(), inSink), sinks.end());
}

void HXLogSetEchoToStderr(bool inEcho)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().echoToStderr = inEcho;
}

void HXLogSetRepeatLimit(int inBurst, int inWindowMs)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().repeatBurst = qMax(1, inBurst);
    state().repeatWindowMs = qMax(0, inWindowMs);
}

void HXLogFlush()
{
    LogState& s = state();
    Writes writes;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        writes = takeWaiting(s, nowMs(s), true);
    }
    writes.write();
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
        // What the log says (catalog paths, photo names) is for the user alone.
        if (file.isOpen())
            HXMakePrivate(file.fileName());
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
