#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

// The status trail and message log. Thread-safe: any thread may log. Entries go to every
// registered sink; with no sink registered they go to standard error.
//
// The readers' log (the sinks that ask for it, log files, and standard error) gets one entry per
// failure: the status trail of HXLogEvent entries that one thread logs as a status is passed up
// (the same status, at positions it has not passed yet, each soon after the last) is written as
// one entry, "status N at file:line: text (passed up through file:line, ...)", where the text is
// an error message that thread logged right before the status arose (within a few ms). It is written once no level
// has followed for kHXLogTrailWindowMs (or at HXLogFlush). Other texts are written at once.
//
// Repeats are rate-limited there too: an entry identical to an earlier one (level, status,
// source position and text) reaches it at most a few times per window; the rest are counted,
// and the count is written once the window has passed ("Last entry repeated N more times").
//
// Other sinks (a capture in tests) get every entry as it is logged, each level of a trail on its
// own.

enum class HXLogLevel { Debug, Info, Warning, Error };

struct HXLogEntry {
    HXLogLevel level = HXLogLevel::Info;
    int status = 0;          // the status of an HXLogEvent entry, 0 for a plain message
    QString file;            // source file of an HXLogEvent entry (base name)
    int line = 0;
    QString text;            // the formatted line as written to a log file
};

class HXLogSink {
public:
    virtual ~HXLogSink() = default;
    virtual void write(const HXLogEntry& inEntry) = 0;
    // Whether this sink is a readers' log: status trails folded into one entry, repeats limited.
    virtual bool limitsRepeats() const { return false; }
};

// Logs a failure status with the source position that produced or received it. 0 and
// kHXStatusCancelled leave no entry.
void HXLogEvent(int inStatus, const char* inFile, int inLine);
void HXLog(const QString& inText);
void HXLog(HXLogLevel inLevel, const QString& inText);

void HXLogAddSink(const std::shared_ptr<HXLogSink>& inSink);
void HXLogRemoveSink(const std::shared_ptr<HXLogSink>& inSink);
// Whether standard error receives entries while other sinks are registered (default: only when
// no sink is registered).
void HXLogSetEchoToStderr(bool inEcho);
// How many identical entries are written per window of inWindowMs before the rest are only
// counted (defaults: kHXLogRepeatBurst per kHXLogRepeatWindowMs).
constexpr int kHXLogRepeatBurst = 10;
constexpr int kHXLogRepeatWindowMs = 60000;
void HXLogSetRepeatLimit(int inBurst, int inWindowMs);
// How long a status trail waits for its next level before it is written.
constexpr int kHXLogTrailWindowMs = 100;
// Writes every trail and text that waits for the readers' log now (at the end of the process).
void HXLogFlush();

// Text that a peer sent, made fit for one log entry: at most inMaxChars characters of it, and
// when it was longer, its size in bytes after an ellipsis, so a peer cannot flood the log.
constexpr int kHXLogPeerTextChars = 200;
QString HXLogPeerText(const QString& inText, int inMaxChars = kHXLogPeerTextChars);
QString HXLogPeerText(const QByteArray& inUtf8, int inMaxChars = kHXLogPeerTextChars);

// Keeps only the last inKeepBytes of a file (a missing file is fine); kHXStatusUnreadable when
// it cannot be opened.
int HXLogTrimFile(const QString& inPath, qint64 inKeepBytes);

// Appends each entry as a line to a file, opened once; writes are flushed per line. The file
// is capped: opening trims it to its last inMaxBytes, and once it would grow past inMaxBytes it
// is trimmed to its last half, from a line start.
class HXLogFileSink : public HXLogSink {
public:
    static constexpr qint64 kDefaultMaxBytes = 20000000;

    explicit HXLogFileSink(const QString& inPath, qint64 inMaxBytes = kDefaultMaxBytes);
    ~HXLogFileSink() override;
    bool isOpen() const;
    void write(const HXLogEntry& inEntry) override;
    bool limitsRepeats() const override { return true; }
private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// Collects entries while it lives; tests assert on them.
class HXLogCapture {
public:
    HXLogCapture();
    ~HXLogCapture();
    HXLogCapture(const HXLogCapture&) = delete;
    HXLogCapture& operator=(const HXLogCapture&) = delete;

    QVector<HXLogEntry> entries() const;
    QVector<HXLogEntry> events() const;          // the HXLogEvent entries only
    int countStatus(int inStatus) const;          // HXLogEvent entries with this status
    bool contains(const QString& inText) const;   // any entry whose text contains inText
    void clear();
private:
    struct Sink;
    std::shared_ptr<Sink> mSink;
};

#define HX_LOG_STATUS(status) HXLogEvent((status), __FILE__, __LINE__)

// Evaluates a step; on failure logs it here and returns it from the calling function.
#define HX_CHECK(expr)                              \
    do {                                            \
        const int hxStatus_ = (expr);               \
        if (hxStatus_ != kHXStatusOK) {             \
            HX_LOG_STATUS(hxStatus_);               \
            return hxStatus_;                       \
        }                                           \
    } while (0)

// --- The HX library's own log calls (start-up and the Qt message handlers use them) ---------

// Adds a file sink for a local file URL; a second call for the same file adds nothing. A URL
// that is not a local file, or a file that cannot be opened, adds nothing.
void HXLogAddFileLogger(CFURLRef inUrl);
// A tagged, printf-style entry: the text is inFormat filled with the arguments, so a message
// passed as the argument of "%s" is logged exactly as it is. inLevel: 0 error, 1 warning,
// 2 notice, 3 ordinary message. inFlags is reserved (0).
void HXLogWithParams(int inLevel, const char* inTag, int inFlags, const char* inFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
// Whether the platform's internal consistency checks stop a debug build (default false).
void HXLogSetDebugAssert(bool inEnabled);
bool HXLogDebugAssert();
