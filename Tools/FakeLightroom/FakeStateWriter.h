#pragma once

// Writes the host's state file. Either every change before the call returns (what tests that
// read the file after each command expect), or from a thread of its own at most once per
// interval, so a run of grade writes costs one file write every so often instead of one each.
// Every write goes to a temporary file that is renamed into place: a reader, or a host killed
// in the middle, never leaves half a file.

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fakelr {

class FakeStateWriter
{
public:
    FakeStateWriter() = default;
    ~FakeStateWriter(); // stops, writing what is pending

    FakeStateWriter(const FakeStateWriter&) = delete;
    FakeStateWriter& operator=(const FakeStateWriter&) = delete;

    void setPath(const QString& inPath);
    // 0: every change is written before changed() returns. Set before start().
    void setInterval(int inMs);

    // Starts the writing thread (with an interval); until then, and after stop(), changes are
    // written at once.
    void start();
    // Writes what is pending and ends the thread.
    void stop();

    // The state is now inState. Thread-safe.
    void changed(const QJsonObject& inState);
    // Writes the latest change if it is not on disk yet (waiting for a write in progress), and
    // returns once it is. False when that write failed.
    bool flush();

    qint64 writeCount() const; // files written so far

private:
    // The whole file through a temporary file and a rename.
    static bool writeFile(const QJsonObject& inState, const QString& inPath, QString* outError);
    void run();
    bool takeAndWrite(std::unique_lock<std::mutex>& ioLock);

    mutable std::mutex mMutex;
    std::condition_variable mWake;    // a change, or stop
    std::condition_variable mWritten; // a write ended
    QString mPath;
    int mIntervalMs = 0;
    QJsonObject mPending;
    quint64 mChangeSerial = 0;  // of the latest change
    quint64 mWrittenSerial = 0; // of the latest change on disk
    bool mWriting = false;      // a write is in progress, outside the lock
    bool mLastWriteOk = true;
    bool mRunning = false;
    bool mStopping = false;
    qint64 mWriteCount = 0;
    std::chrono::steady_clock::time_point mLastWrite;
    std::thread mThread;
};

} // namespace fakelr
