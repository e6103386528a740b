/*
 * Turns requests arriving at the local server into Qt signals. attach hooks the handler to the
 * server, start also brings the server up, and onServerRequest picks the signal by the command and
 * fills in the response where there is one to give.
 */
#include "KVServer.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Server/HXQtServer.h"

namespace {
// Compared whole and case-sensitively, so export_complete2 is not mistaken for export_complete.
const QString kUri = QStringLiteral("kavora");
const QString kCmdExportComplete = QStringLiteral("export_complete");
const QString kCmdExportComplete2 = QStringLiteral("export_complete2");
const QString kCmdTargetPhotoChange = QStringLiteral("target_photo_change");
const QString kParamJobID = QStringLiteral("job_id");
const QString kParamUuid = QStringLiteral("uuid");
} // namespace

KVServer& KVServer::shared()
{
    static KVServer sServer;
    return sServer;
}

void KVServer::attach(HXQtServer* inServer)
{
    // The direct connection lets the handler write the response before the server's emit returns.
    // The unique flag makes a second attach harmless; without it each request would be announced
    // twice.
    connect(inServer, &HXQtServer::serverRequest, this, &KVServer::onServerRequest,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    connect(inServer, &HXQtServer::serverConnectionAdded, this, &KVServer::onServerConnectionAdded,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

int KVServer::start(HXQtServer* inServer, CFStringRef inProductKey)
{
    if (!inServer) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // Connected before listening starts, so that the first request already finds its handler.
    attach(inServer);
    HX_CHECK(inServer->initialize(inProductKey));
    HX_CHECK(inServer->startListening());
    return kHXStatusOK;
}

void KVServer::onServerRequest(HXQtServerMsg inMsg)
{
    // Requests for another uri, and those without a command, leave with their response untouched;
    // so do unknown commands.
    if (HXHttpMessageGetUri(inMsg.request) != kUri)
        return;
    QString cmd;
    if (!HXHttpMessageGetParamCmd(inMsg.request, &cmd))
        return;
    if (cmd == kCmdExportComplete) {
        HXHttpMessageSetContentString(inMsg.response, QStringLiteral("Output:"), QStringLiteral("Pong"));
        emit exportComplete();
    } else if (cmd == kCmdExportComplete2) {
        emit exportComplete2(HXHttpMessageGetParamString(inMsg.request, kParamJobID));
    } else if (cmd == kCmdTargetPhotoChange) {
        emit targetPhotoChange(HXHttpMessageGetParamString(inMsg.request, kParamUuid));
        HXHttpMessageSetContentString(inMsg.response, QStringLiteral("Result:"), QStringLiteral("OK"));
    }
}

void KVServer::onServerConnectionAdded(HXQtServerMsg inMsg)
{
    Q_UNUSED(inMsg);
}
