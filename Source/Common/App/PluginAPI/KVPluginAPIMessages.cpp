// Incoming messages of the link: the message thread, the queue it fills and the dispatcher.

#include "KVPluginAPI.h"

#include "KVPluginAPIKeys.h"

#include "HXCore/HXLineReader.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

using namespace KVPluginAPIKeys;

void KVPluginAPI::runMessageThread(HXSocketHandle inSocket)
{
    // Touches only the message socket, the queue, the job table and the counters.
    HXLineReader reader(inSocket.get(), mMaxLineBytes);
    int status;
    for (;;) {
        QByteArray line;
        status = reader.readLine(line);
        if (status == kHXStatusTooLarge)
            continue;            // refused and logged by the reader; the next line is fine
        if (status != kHXStatusOK)
            break;
        ++mMessagesRead;
        // Text that is not JSON becomes a null document, which the dispatcher logs.
        const QJsonDocument message = QJsonDocument::fromJson(line);
        const QString name = message.object().value(kMessage).toString();
        // A completion goes straight to its sender (a worker thread), whatever the GUI thread
        // is busy with.
        if (name == kExportComplete || name == kGetAllPhotoSettingsDatabaseCompleted) {
            completeJob(message.object().value(kJobID).toString(), message);
            continue;
        }
        if (mMessageQueue.push(KVMessageQueue::kindOfMessage(name), message, line.size()))
            QMetaObject::invokeMethod(this, &KVPluginAPI::onMessagesQueued, Qt::QueuedConnection);
    }
    // No completion can arrive any more: the waiting senders fail now.
    closeJobs(true);
    mMessageThreadEnded.store(true);
    if (mStopped.load())
        return;
    // The socket still open on this side: the end came from the plug-in, which closes its end
    // when the host quits (or its server stops). A normal end, also while a loss is handled.
    if (status == kHXStatusClosed && HXSocketIsOpen(inSocket.get())) {
        HXLog(HXLogLevel::Info, QStringLiteral("Lightroom closed the message connection"));
        emit messageSocketClosed();
        return;
    }
    if (mDropping.load())
        return;              // the link closed the socket itself after a loss
    HX_LOG_STATUS(status);
    dropConnection(QStringLiteral("reading the message socket failed (status %1)").arg(status));
}

void KVPluginAPI::onMessagesQueued()
{
    // A command from the GUI thread that waits processes events: the host's messages wait
    // until it has returned, as they did while the GUI thread was blocked in the read.
    if (mReplyWait) {
        mDispatchAfterWait = true;
        return;
    }
    const KVMessageQueue::Batch batch = mMessageQueue.takeAll();
    if (batch.dropped > 0)
        HXLog(HXLogLevel::Warning, QStringLiteral("Dropped %1 incoming message(s) from Lightroom: %2 were already "
                                                  "waiting to be handled")
                                       .arg(batch.dropped)
                                       .arg(mMessageQueue.maxMessages()));
    for (const QJsonDocument& message : batch.messages) {
        if (mStopped.load())
            return;
        onMessageReceived(message);
    }
}

void KVPluginAPI::onMessageReceived(QJsonDocument inDoc)
{
    const QJsonObject message = inDoc.object();
    const QString name = message.value(kMessage).toString();

    if (name == kTargetPhotoChanged) {
        KVTargetPhotoChangedMsg msg;
        msg.fromJson(message);
        emit targetPhotoChanged(msg);
    } else if (name == kTargetSettingsChanged) {
        KVTargetPhotoSettingsChangedMsg msg;
        msg.fromJson(message);
        emit targetPhotoSettingsChanged(msg);
    } else if (name == kExportComplete || name == kGetAllPhotoSettingsDatabaseCompleted) {
        completeJob(message.value(kJobID).toString(), inDoc);
    } else if (name == kActiveSourceChanged) {
        KVActiveSource source;
        source.fromJson(message.value(kActiveSource).toObject());
        emit activeSourceChanged(source);
    } else {
        // The plug-in's text: its name and the head and size of the whole.
        constexpr int kNameChars = 80;
        HXLog(HXLogLevel::Warning, QStringLiteral("Unknown message from Lightroom (\"%1\"): %2")
                                       .arg(HXLogPeerText(name, kNameChars),
                                            HXLogPeerText(inDoc.toJson(QJsonDocument::Compact))));
    }
}
