#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"
#include "HXHttpMessage.h"

#include <QMutex>
#include <QObject>
#include <QString>

class QHostAddress;
class QThread;
class QTcpServer;
class QTcpSocket;

// Kavora's local server for the plug-in's callbacks: a small HTTP/1.1 server on 127.0.0.1
// only, on a port the system chooses, which the link announces to the plug-in. The server
// socket and its connections live on a thread of their own.
//
// Each connection carries one request: "GET <path>?<query> HTTP/1.1" and its headers, at most
// kMaxRequestBytes, complete within kRequestTimeoutMs. serverRequest is emitted on the
// server's thread with the parsed request and an empty response; when the receivers return,
// the response goes back with its content (200, text/plain, Content-Length) and the connection
// closes. Receivers must not wait for the GUI thread there: the plug-in may be waiting for this
// answer before it answers a command the GUI thread is waiting for. A peer that is not a
// loopback address gets 403, an oversized request 413, a malformed one 400, another method 405.
//
// Life: initialize (product key), startListening, listeningPort, shutdown (joins the thread;
// idempotent). Call them from the thread that owns the object (the GUI thread).
class HXQtServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRequestBytes = 16 * 1024;
    static constexpr int kRequestTimeoutMs = 5000;

    static HXQtServer* sharedInstance();   // borrowed, never destroyed

    // kHXStatusBadInput for an empty key.
    int initialize(CFStringRef inProductKey);
    // kHXStatusServiceOrder before initialize, kHXStatusIOError when the socket cannot listen.
    // Listening again while listening does nothing.
    int startListening();
    // The port while listening, else 0.
    unsigned short listeningPort() const;
    bool isListening() const { return listeningPort() != 0; }
    // Connections accepted since startListening; any thread.
    int acceptedConnectionCount() const;
    // Stops listening and joins the server's thread; 0 also when it never started.
    int shutdown();

    QString productKey() const { return mProductKey; }

    // Whether a peer may talk to the server: loopback addresses only (IPv4 127/8, ::1, and
    // IPv4-mapped loopback).
    static bool isAllowedPeer(const QHostAddress& inAddress);

signals:
    // Server thread. inMsg.response is filled by the receiver before it returns.
    void serverRequest(HXQtServerMsg inMsg);
    // Server thread, for each accepted loopback connection, before its request is read.
    void serverConnectionAdded(HXQtServerMsg inMsg);

private:
    HXQtServer();
    ~HXQtServer() override = default;

    // Server thread.
    void acceptConnection(QTcpSocket* inSocket);
    void serveRequest(QTcpSocket* inSocket, const QByteArray& inHead);

    QString mProductKey;
    QThread* mThread = nullptr;
    QTcpServer* mServer = nullptr;    // lives on mThread
    mutable QMutex mMutex;
    unsigned short mPort = 0;         // guarded by mMutex
    int mAccepted = 0;                // guarded by mMutex
};
