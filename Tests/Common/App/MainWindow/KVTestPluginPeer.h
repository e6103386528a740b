#pragma once

// A minimal plug-in peer for the main window's and the menus' tests: the ports file and the
// three loopback sockets, recording every command line and answering the few synchronous
// commands these tests send. It runs its sockets on a thread of its own, because the link
// blocks the test's (GUI) thread while it waits for a reply.

#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVHostConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

class KVTestPluginPeer {
public:
    KVTestPluginPeer() = default;
    ~KVTestPluginPeer() { stop(); }

    // Listens and writes the ports file; false when a socket cannot listen.
    bool start()
    {
        // The ports file lives in the product's folder: the host configuration names it.
        if (!gKVHostConfig.productKey())
            gKVHostConfig.completeForProduct(kHXProductKavora);
        std::promise<bool> listening;
        std::future<bool> ready = listening.get_future();
        mThread = std::thread([this, &listening] { run(listening); });
        if (!ready.get())
            return false;
        const QString path = KVPluginAPI::portsFilePath().path();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QJsonDocument(QJsonObject{{"receive_port", mPorts[0]}, {"sender_port", mPorts[1]},
                                             {"message_port", mPorts[2]}})
                       .toJson(QJsonDocument::Compact));
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    }

    void stop()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
    }

    void setUndoStatus(bool inCanUndo, bool inCanRedo)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCanUndo = inCanUndo;
        mCanRedo = inCanRedo;
    }

    // The "cmd" of every command received after the announcement, in order.
    QStringList commands() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCommands;
    }
    QList<QJsonObject> requests() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRequests;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCommands.clear();
        mRequests.clear();
    }
    // Waits until at least inCount commands have arrived.
    bool waitForCommands(int inCount, int inTimeoutMs = 5000) const
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::milliseconds(inTimeoutMs),
                                 [&] { return mCommands.size() >= inCount; });
    }

private:
    void run(std::promise<bool>& inListening)
    {
        QTcpServer servers[3];   // command ("receive_port"), reply ("sender_port"), message
        bool ok = true;
        for (int i = 0; i < 3; ++i) {
            ok = ok && servers[i].listen(QHostAddress::LocalHost, 0);
            mPorts[i] = servers[i].serverPort();
        }
        inListening.set_value(ok);
        if (!ok)
            return;
        std::unique_ptr<QTcpSocket> sockets[3];
        QByteArray pending;
        bool announced = false;
        while (!mStop) {
            for (int i = 0; i < 3; ++i) {
                if (!sockets[i] && servers[i].waitForNewConnection(5))
                    sockets[i].reset(servers[i].nextPendingConnection());
            }
            if (!sockets[0] || !sockets[0]->waitForReadyRead(10))
                continue;
            pending += sockets[0]->readAll();
            for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                const QJsonObject request = QJsonDocument::fromJson(pending.left(end)).object();
                pending.remove(0, end + 1);
                if (!announced) {
                    announced = true;   // "set_server_port" comes first and wants no answer
                    continue;
                }
                answer(request, sockets[1].get());
            }
        }
    }

    void answer(const QJsonObject& inRequest, QTcpSocket* inReplySocket)
    {
        const QString cmd = inRequest.value("cmd").toString();
        QJsonObject reply;
        bool synchronous = true;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (cmd == "get_undo_status")
                reply = QJsonObject{{"can_undo", mCanUndo}, {"can_redo", mCanRedo}};
            else if (cmd == "set_module")
                synchronous = false;
        }
        // Recorded before the reply goes out: once the link has its reply, the line is listed.
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mCommands.append(cmd);
            mRequests.append(inRequest);
            mChanged.notify_all();
        }
        if (synchronous && inReplySocket) {
            inReplySocket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
            inReplySocket->waitForBytesWritten(1000);
        }
    }

    std::thread mThread;
    std::atomic<bool> mStop{false};
    int mPorts[3] = {0, 0, 0};
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    QStringList mCommands;
    QList<QJsonObject> mRequests;
    bool mCanUndo = false;
    bool mCanRedo = false;
};
