#pragma once

// Kavora's side of the wire in its plainest form, for the stand-in host's tests and benchmark:
// a command socket, a reply socket and a message socket, one JSON document a line, read on the
// calling thread.

#include "FakeLightroom.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <memory>

namespace FakeTest {

class WireClient
{
public:
    // inTimeoutMs bounds each connection, write and read.
    explicit WireClient(int inTimeoutMs = 5000)
        : mTimeoutMs(inTimeoutMs)
    {
    }

    bool connect(const fakelr::FakeLightroom& inHost)
    {
        using fakelr::Socket;
        for (Socket s : {Socket::Reply, Socket::Message, Socket::Command}) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, inHost.port(s));
            if (!socket->waitForConnected(mTimeoutMs))
                return false;
            mSockets[int(s)] = std::move(socket);
        }
        return true;
    }

    void send(const QJsonObject& inRequest)
    {
        QTcpSocket& socket = *mSockets[int(fakelr::Socket::Command)];
        socket.write(QJsonDocument(inRequest).toJson(QJsonDocument::Compact) + '\n');
        socket.waitForBytesWritten(mTimeoutMs);
    }

    // Sends a synchronous command and reads its reply (an array or an object).
    QJsonValue ask(const QJsonObject& inRequest)
    {
        send(inRequest);
        const QJsonDocument doc = QJsonDocument::fromJson(readLine(fakelr::Socket::Reply));
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }

    QJsonObject readMessage() { return QJsonDocument::fromJson(readLine(fakelr::Socket::Message)).object(); }

private:
    // The next line without its "\n"; empty after the time-out.
    QByteArray readLine(fakelr::Socket inSocket)
    {
        QTcpSocket& socket = *mSockets[int(inSocket)];
        QByteArray& buffer = mBuffers[int(inSocket)];
        QElapsedTimer clock;
        clock.start();
        while (!buffer.contains('\n') && clock.elapsed() < mTimeoutMs) {
            if (socket.bytesAvailable() == 0)
                socket.waitForReadyRead(100);
            buffer += socket.readAll();
        }
        const qsizetype end = buffer.indexOf('\n');
        if (end < 0)
            return QByteArray();
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        return line;
    }

    int mTimeoutMs;
    std::unique_ptr<QTcpSocket> mSockets[3];
    QByteArray mBuffers[3];
};

} // namespace FakeTest
