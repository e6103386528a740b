// Incoming messages of the link: the message thread and the dispatcher.

#include "KVPluginAPI.h"

#include "KVPluginAPIKeys.h"

#include "HXCore/HXLineReader.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

using namespace KVPluginAPIKeys;

void KVPluginAPI::runMessageThread(HXSocketHandle inSocket)
{
    // Touches only the message socket, the job table and the signals.
    HXLineReader reader(inSocket.get(), mMaxLineBytes);
    int status;
    for (;;) {
        QByteArray line;
        status = reader.readLine(line);
        if (status == kHXStatusTooLarge)
            continue;            // refused and logged by the reader; the next line is fine
        if (status != kHXStatusOK)
            break;
        // Text that is not JSON becomes a null document, which the dispatcher logs.
        emit messageReceived(QJsonDocument::fromJson(line));
    }
    if (!mStopped.load())
        HX_LOG_STATUS(status);
    // No new job can be answered now; the pending ones are released on the link's thread,
    // after the messages read above have been dispatched, so a completion that did arrive wins.
    closeJobs(false);
    QMetaObject::invokeMethod(this, &KVPluginAPI::onMessageChannelClosed, Qt::QueuedConnection);
    emit messageSocketClosed();
}

void KVPluginAPI::onMessageChannelClosed()
{
    closeJobs(true);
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
        HXLog(HXLogLevel::Warning, QStringLiteral("Unknown message from Lightroom: %1")
                                       .arg(QString::fromUtf8(inDoc.toJson(QJsonDocument::Indented))));
    }
}
