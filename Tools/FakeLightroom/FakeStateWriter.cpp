#include "FakeStateWriter.h"

#include <QJsonDocument>
#include <QSaveFile>

namespace fakelr {

FakeStateWriter::~FakeStateWriter()
{
    stop();
}

void FakeStateWriter::setPath(const QString& inPath)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPath = inPath;
}

void FakeStateWriter::setInterval(int inMs)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mIntervalMs = qMax(0, inMs);
}

void FakeStateWriter::start()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mRunning || mIntervalMs == 0)
        return;
    mRunning = true;
    mStopping = false;
    mThread = std::thread([this] { run(); });
}

void FakeStateWriter::stop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mRunning)
            return;
        mStopping = true;
        mWake.notify_all();
    }
    mThread.join();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRunning = false;
    }
    flush();
}

void FakeStateWriter::changed(const QJsonObject& inState)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mPending = inState; // shares the data: the host's next change copies what it touches
    ++mChangeSerial;
    if (mRunning) {
        mWake.notify_all();
        return;
    }
    takeAndWrite(lock);
}

bool FakeStateWriter::flush()
{
    std::unique_lock<std::mutex> lock(mMutex);
    return takeAndWrite(lock);
}

qint64 FakeStateWriter::writeCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWriteCount;
}

// One write at a time, each of the latest change when it starts: a write that starts later
// never puts an older state on disk.
bool FakeStateWriter::takeAndWrite(std::unique_lock<std::mutex>& ioLock)
{
    mWritten.wait(ioLock, [this] { return !mWriting; });
    if (mChangeSerial <= mWrittenSerial)
        return mLastWriteOk;
    const QJsonObject state = mPending;
    const quint64 serial = mChangeSerial;
    const QString path = mPath;
    mWriting = true;
    ioLock.unlock();
    QString error;
    const bool ok = writeFile(state, path, &error);
    if (!ok)
        qWarning("fake host: %s", qPrintable(error));
    ioLock.lock();
    mWriting = false;
    mWrittenSerial = serial;
    mLastWriteOk = ok;
    ++mWriteCount;
    mLastWrite = std::chrono::steady_clock::now();
    mWritten.notify_all();
    return ok;
}

void FakeStateWriter::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStopping || mChangeSerial > mWrittenSerial; });
        if (mStopping)
            return;
        // A change right after a quiet spell goes out at once, the next ones an interval later.
        const auto due = mLastWrite + std::chrono::milliseconds(mIntervalMs);
        if (mWake.wait_until(lock, due, [this] { return mStopping; }))
            return;
        takeAndWrite(lock);
    }
}

bool FakeStateWriter::writeFile(const QJsonObject& inState, const QString& inPath, QString* outError)
{
    // QSaveFile writes beside the file and renames it into place on commit.
    QSaveFile file(inPath);
    if (!file.open(QIODevice::WriteOnly)) {
        *outError = QStringLiteral("cannot write the state file %1: %2").arg(inPath, file.errorString());
        return false;
    }
    file.write(QJsonDocument(inState).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        *outError = QStringLiteral("cannot write the state file %1: %2").arg(inPath, file.errorString());
        return false;
    }
    return true;
}

} // namespace fakelr
