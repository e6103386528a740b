// A lost connection of the link: the sockets closed at once, the rest finished on the link's
// thread, and the connector started again for the plug-in's next offer.

#include "KVPluginAPI.h"

#include "HXCore/HXLineReader.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

void KVPluginAPI::dropConnection(const QString& inReason)
{
    HXSocketHandle command, reply, message;
    {
        QMutexLocker lock(&mSocketMutex);
        if (!mConnected.load() || mStopped.load())
            return;
        mConnected.store(false);
        mDropping.store(true);
        mLossReason = inReason;
        command = mCommandSocket;
        reply = mReplySocket;
        message = mMessageSocket;
    }
    HXLog(HXLogLevel::Error, QStringLiteral("Lost the link to Lightroom: %1. Kavora reconnects when Lightroom offers "
                                            "a connection again.")
                                 .arg(inReason));
    // Every thread blocked on one of them wakes with a failure now; the handles go on the
    // link's thread, where the message thread is joined.
    for (const HXSocketHandle& socket : {command, reply, message}) {
        if (socket)
            HXSocketClose(socket.get());
    }
    QMetaObject::invokeMethod(this, &KVPluginAPI::onConnectionDropped, Qt::QueuedConnection);
}

void KVPluginAPI::onConnectionDropped()
{
    if (mStopped.load() || !mDropping.load())
        return;
    // A command from the GUI thread that waits in its own event processing holds the reply
    // reader; it fails at once (its socket is closed) and finishes this when it returns.
    if (mGuiCommandInProgress) {
        mDropAfterWait = true;
        return;
    }
    if (mMessageThread.joinable())
        mMessageThread.join();
    {
        QMutexLocker sync(&mSyncMutex);
        mReplyReader.reset();
    }
    QString reason;
    {
        QMutexLocker lock(&mSocketMutex);
        mCommandSocket.reset();
        mReplySocket.reset();
        mMessageSocket.reset();
        reason = mLossReason;
        mDropping.store(false);
    }
    closeJobs(true);
    // The connector ended with the connection it made; a new one waits for the next offer.
    if (mConnectorThread.joinable())
        mConnectorThread.join();
    launchConnector();
    emit connectionLost(reason);
}
