#pragma once

// What the caller's threads and the host thread share: the transcript, the catalog and its
// state, the scripted replies and the faults. One std::mutex guards all of it (a standard mutex
// and condition variable, so that every lock and unlock is visible to the thread checker).

#include "FakeCatalog.h"
#include "FakeCatalogState.h"
#include "FakeLightroom.h"
#include "FakeStateWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace fakelr {

constexpr int kSocketCount = 3;

inline int indexOf(Socket inSocket)
{
    return static_cast<int>(inSocket);
}

inline Socket socketAt(int inIndex)
{
    return static_cast<Socket>(inIndex);
}

// One JSON value as a line of the wire (anything but an array answers as an object).
QByteArray frameLine(const QJsonValue& inValue);

class FakeHostShared
{
public:
    using ReplyHandler = std::function<QJsonValue(const QJsonObject&)>;

    mutable std::mutex mutex;
    mutable std::condition_variable changed; // woken on every new line, connection, write and announcement

    QElapsedTimer clock;
    QList<TranscriptEntry> transcript;
    QList<QByteArray> received[kSocketCount];
    QFile transcriptFile;
    FakeCatalog catalog;
    FakeCatalogState state;
    QString statePath;
    FakeStateWriter stateWriter; // of statePath; has its own lock
    QString catalogPath;
    QString portsFilePath;
    QByteArray portsFileContent; // what the host wrote there last; null before
    QStringList omittedPresets;
    bool announceTargetChanges = false;
    QHash<QString, ReplyHandler> replies;
    QHash<QString, Fault> faults;
    quint16 ports[kSocketCount] = {0, 0, 0};
    bool connected[kSocketCount] = {false, false, false};
    int unwritten[kSocketCount] = {0, 0, 0}; // lines the host queued that are not yet on the socket
    int dropped = 0;
    bool running = false;
    QString error;

    // The rest are called with the mutex held.

    // Records one line (inRepeat times in a row, for a flood); returns its serial, by which a
    // written line is stamped later.
    qint64 record(Socket inSocket, bool inReceived, const QByteArray& inLine, qint64 inRepeat = 1);
    // Records every line of bytes the host is about to queue (a last unterminated piece
    // included) and returns their serials.
    QList<qint64> recordSent(Socket inSocket, const QByteArray& inBytes);
    // The lines of inSerials reached the socket now.
    void stampWritten(Socket inSocket, const QList<qint64>& inSerials);
    // The lines of inSerials will never be written (the connection went away with them queued).
    void forgetUnwritten(Socket inSocket, int inCount);

    Fault takeFault(const QString& inCmd);
    // The state changed: written now or soon, as the writer's interval says.
    void saveState();

private:
    qint64 mNextSerial = 1;
};

} // namespace fakelr
