#pragma once

#include "Common/App/Support/ISingleInstance.h"
#include "HXCore/HXProduct.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

class KVSingleInstanceGuard;

// Keeps Kavora to one running instance per user and product version. The first instance
// claims a guard named after the product key and version and holds it for its whole life; it
// also listens on a local socket in the user's runtime folder, where a later start sends its
// command line as one HTTP-style request ("layers"/"instance", parameter "arg") before it ends.
// A guard left by an instance that died (even by SIGKILL) is free again.
class KVSingleInstance : public ISingleInstance {
public:
    // Called on the listener's own thread with each command line another start forwarded.
    using ForwardHandler = std::function<void(const QString& inCommandLine)>;

    KVSingleInstance();
    ~KVSingleInstance() override;
    KVSingleInstance(const KVSingleInstance&) = delete;
    KVSingleInstance& operator=(const KVSingleInstance&) = delete;

    bool isAlreadyRunning(CFStringRef inProductKey, const QString& inCommandLine, bool inRelease) override;

    // Set before the check; the running instance only logs what it receives otherwise.
    void setForwardHandler(ForwardHandler inHandler);

    // "halvex.<key>.<version>": the guard's name, which also names the socket.
    static QString guardName(CFStringRef inProductKey, HXProductRef inProduct);

    // The wire form of the forwarding request, and its reading on the receiving side (false
    // for anything that is not a complete forwarding request).
    static QByteArray forwardRequest(const QString& inCommandLine);
    static bool parseForwardRequest(const QByteArray& inRequest, QString& outCommandLine);
    static QByteArray forwardResponse();

private:
    struct AppInfo {
        HXProductRef product = nullptr;                  // borrowed from the platform
        std::unique_ptr<KVSingleInstanceGuard> guard;   // null until claimed, and after a release
    };

    AppInfo* appInfoForProduct(CFStringRef inProductKey);

    QMap<QString, std::shared_ptr<AppInfo>> mApps;   // by product key text
    std::shared_ptr<ForwardHandler> mHandler;
};
