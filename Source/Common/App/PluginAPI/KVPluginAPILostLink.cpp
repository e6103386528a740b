// A lost connection of the link: the sockets closed at once, the rest finished on the link's
// thread, and the connector started again for the plug-in's next offer.

#include "KVPluginAPI.h"

#include "HXCore/HXLineReader.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QDeadlineTimer>
#include <QThread>

void KVPluginAPI::dropConnection(const QString& inReason)
{
    HXSocketHandle command, reply;
    {
        QMutexLocker lock(&mSocketMutex);
        if (!mConnected.load() || mStopped.load())
            return;
        mConnected.store(false);
        mDropping.store(true);
        mLossReason = inReason;
        command = mCommandSocket;
        reply = mReplySocket;
    }
    HXLog(HXLogLevel::Error, QStringLiteral("Lost the link to Lightroom: %1. Kavora reconnects when Lightroom offers "
                                            "a connection again.")
                                 .arg(inReason));
    // Every command blocked on them wakes with a failure now. The message socket stays open
    // until the link's thread finishes the loss: a host that has quit closes it first, and
    // that is told apart (messageSocketClosed) from a half-dead link.
    for (const HXSocketHandle& socket : {command, reply}) {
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
    // A host that quit has closed the message socket as well as the one that failed; the
    // message thread sees that end at once and reports it. Only then is the socket closed here.
    QDeadlineTimer grace(kQuitGraceMs);
    while (!mMessageThreadEnded.load() && !grace.hasExpired())
        QThread::msleep(5);
    HXSocketHandle message;
    {
        QMutexLocker lock(&mSocketMutex);
        message = mMessageSocket;
    }
    if (message)
        HXSocketClose(message.get());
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
