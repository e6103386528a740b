#pragma once

// The host's side of the wire: the three listeners, Kavora's connections, the line reader and
// the write queues. Lives on the host thread and is only touched there.

#include "FakeHostShared.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace fakelr {

struct FakeCommandWork;

class FakeHostSockets : public QObject
{
public:
    FakeHostSockets(std::shared_ptr<FakeHostShared> inShared, const FakeLightroom::Options& inOptions);
    ~FakeHostSockets() override;

    bool listen(QString* outError);
    // Closes everything; work of asynchronous commands still running is cut short and waited
    // for, and its completions are never sent.
    void shutdown();

    // Queues bytes for inSocket, written once it is connected and the writes before are out.
    // inSerials are the transcript lines that are complete once these bytes are written.
    void enqueue(Socket inSocket, const QByteArray& inBytes, int inDelayMs = 0, const QList<qint64>& inSerials = {});
    // Records and queues bytes (whole lines) on inSocket.
    void sendLine(Socket inSocket, const QByteArray& inBytes);
    // Records and queues inCount copies of one line (with its "\n") on inSocket.
    void sendFlood(Socket inSocket, const QByteArray& inLine, qint64 inCount);
    void closeConnection(Socket inSocket);

    std::function<void()> mRewritePortsFile; // set by the owner; runs on the host thread

private:
    struct Outgoing {
        QByteArray bytes;
        int delayMs = 0;
        QList<qint64> serials;
        qint64 repeat = 1; // copies of bytes still to write (a flood)
    };

    struct Channel {
        QTcpServer* server = nullptr;
        QTcpSocket* socket = nullptr;
        QByteArray inBuffer;
        bool discarding = false; // inside a line that went over the cap
        QList<Outgoing> queue;
        bool waiting = false; // a delay of the queue's head is running
        // Bytes handed to the current socket and bytes it reported written, with the lines
        // that are complete at each handed offset.
        qint64 handed = 0;
        qint64 written = 0;
        QList<QPair<qint64, QList<qint64>>> inFlight;
        bool pumpPosted = false; // a flood waits for the socket to drain
    };

    void onNewConnection(int inIndex);
    void onDisconnected(int inIndex, QTcpSocket* inSocket);
    void onReadyRead(int inIndex, QTcpSocket* inSocket);
    void onBytesWritten(int inIndex, QTcpSocket* inSocket, qint64 inBytes);
    void dropSocket(int inIndex);
    void countDropped();
    void handleLine(Socket inSocket, const QByteArray& inLine);
    void handleCommand(const QByteArray& inLine);
    void deliver(Socket inSocket, const QByteArray& inLine, const Fault& inFault);
    // Runs the work on the worker threads; inDone gets the completion's members on the host
    // thread (null: nobody waits for them).
    void runWork(FakeCommandWork inWork, std::function<void(const QJsonObject&)> inDone);
    void pump(int inIndex);
    bool pumpFlood(int inIndex);
    void postPump(int inIndex);

    std::shared_ptr<FakeHostShared> mShared;
    FakeLightroom::Options mOptions;
    Channel mChannels[kSocketCount];
    // The exports' renders and writes (Options::exportThreads).
    QThreadPool mWorkers;
    std::shared_ptr<std::atomic<bool>> mStopping = std::make_shared<std::atomic<bool>>(false);
};

} // namespace fakelr
