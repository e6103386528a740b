#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"
#include "HXQtCore/Server/HXHttpMessage.h"

#include <QObject>
#include <QString>

class HXQtServer;

// Answers the plug-in's requests to Kavora's local server ("/kavora?cmd=..."): export
// completions and target-photo changes, each announced by a signal.
//
// Threads: the handler runs on the server's thread (direct connection) and reads nothing but
// its argument, so a request never waits for the GUI thread, which may itself be waiting for
// the plug-in. The signals are emitted there too; receivers on the GUI thread get them queued.
class KVServer : public QObject {
    Q_OBJECT
public:
    KVServer() = default;
    // The program's one handler.
    static KVServer& shared();

    // Connects the server's signals to this handler, initializes the server under the product
    // key and starts listening.
    int start(HXQtServer* inServer, CFStringRef inProductKey);
    // Connects only (the server is started elsewhere).
    void attach(HXQtServer* inServer);

signals:
    void exportComplete();
    void exportComplete2(QString inJobID);
    void targetPhotoChange(QString inLightRoomPhotoID);

public slots:
    void onServerRequest(HXQtServerMsg inMsg);
    void onServerConnectionAdded(HXQtServerMsg inMsg);
};
