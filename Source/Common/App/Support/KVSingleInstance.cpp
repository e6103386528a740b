/*
 * Tells a starting process whether it is the only one for its product and, if not, passes its
 * command line to the instance that runs. The check finds or makes the product's entry, then
 * claims a guard under a name built from key and version. A claimed guard stays in the entry, and
 * its listener thread answers later starts through the callback given to the claim. When the name
 * is held elsewhere, the command line goes out as a small GET request, so the request's writer and
 * its parser must be changed together.
 */
#include "KVSingleInstance.h"

#include "Common/App/Support/KVSingleInstanceGuard.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"

#include <QUrl>

namespace {

// The request line's target: the two texts of the request, then its one parameter.
const char* const kRequestPath = "/layers/instance";
const char* const kArgParameter = "arg";
const char* const kHeaderEnd = "\r\n\r\n";

} // namespace

KVSingleInstance::KVSingleInstance() : mHandler(std::make_shared<ForwardHandler>())
{
}

// Destroying the entries in mApps ends their guards and waits for the listener threads. mHandler
// is released before mApps, so the callback relies on its own reference to the handler.
KVSingleInstance::~KVSingleInstance() = default;

void KVSingleInstance::setForwardHandler(ForwardHandler inHandler)
{
    *mHandler = std::move(inHandler);
}

QString KVSingleInstance::guardName(CFStringRef inProductKey, HXProductRef inProduct)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the key is not
    // replaced. Key "K" with version "2.1" gives "halvex.K.2.1".
    return QStringLiteral("halvex.%1.%2")
        .arg(HXQtStringUtils::createQStringFromCFStringRef(inProductKey),
             HXQtStringUtils::createQStringFromCFStringRef(HXProductGetVersion(inProduct)));
}

// The entry belongs to mApps, which drops none before it is destroyed, so the pointer stays good
// that long. An unknown product gives null and is not remembered; the next call looks it up again.
KVSingleInstance::AppInfo* KVSingleInstance::appInfoForProduct(CFStringRef inProductKey)
{
    const QString keyText = HXQtStringUtils::createQStringFromCFStringRef(inProductKey);
    auto found = mApps.find(keyText);
    if (found != mApps.end())
        return found->get();
    HXProductRef product = HXProductGetProduct(inProductKey, 0);
    if (!product)
        return nullptr;
    auto info = std::make_shared<AppInfo>();
    info->product = product;
    mApps.insert(keyText, info);
    return info.get();
}

bool KVSingleInstance::isAlreadyRunning(CFStringRef inProductKey, const QString& inCommandLine, bool inRelease)
{
    AppInfo* info = appInfoForProduct(inProductKey);
    if (!info)
        return false;
    // This object already holds the guard: this process is the running instance.
    if (info->guard)
        return false;

    const QString name = guardName(inProductKey, info->product);
    const std::shared_ptr<ForwardHandler> handler = mHandler;
    // Runs on the listener's thread, so it captures the name and the shared handler by value and
    // does not touch this object.
    auto onRequest = [handler, name](const QByteArray& inRequest) -> QByteArray {
        QString commandLine;
        if (!parseForwardRequest(inRequest, commandLine)) {
            HXLog(HXLogLevel::Warning, QStringLiteral("%1: ignored a request that is not a forwarded start").arg(name));
            return QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        }
        HXLog(HXLogLevel::Info, QStringLiteral("%1: another start forwarded its command line").arg(name));
        if (*handler)
            (*handler)(commandLine);
        return forwardResponse();
    };

    std::unique_ptr<KVSingleInstanceGuard> guard;
    switch (KVSingleInstanceGuard::claim(name, onRequest, guard)) {
    case KVSingleInstanceGuard::Claim::Claimed:
        // With inRelease the guard dies with this scope, which stops its listener and frees the
        // name; the entry stays empty and a later call claims afresh.
        if (!inRelease)
            info->guard = std::move(guard);
        return false;
    case KVSingleInstanceGuard::Claim::Failed:
        // Logged by the guard; a check that cannot be made never keeps the program from starting.
        return false;
    case KVSingleInstanceGuard::Claim::HeldElsewhere:
        break;
    }

    // Whatever becomes of the forwarding, another instance runs. Its failures stay in the log.
    QByteArray response;
    const int status = KVSingleInstanceGuard::forward(name, forwardRequest(inCommandLine), response);
    if (status != kHXStatusOK)
        HXLog(HXLogLevel::Info, QStringLiteral("%1: the running instance did not take the command line (%2)")
                                    .arg(name).arg(status));
    return true;
}

QByteArray KVSingleInstance::forwardRequest(const QString& inCommandLine)
{
    // Percent-encoding keeps spaces, ampersands and line ends out of the request line: "a b&c"
    // travels as "a%20b%26c".
    return QByteArrayLiteral("GET ") + kRequestPath + '?' + kArgParameter + '='
           + QUrl::toPercentEncoding(inCommandLine) + QByteArrayLiteral(" HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0")
           + kHeaderEnd;
}

bool KVSingleInstance::parseForwardRequest(const QByteArray& inRequest, QString& outCommandLine)
{
    // This test also guarantees that the search for the first line end below finds one.
    if (!inRequest.endsWith(kHeaderEnd))
        return false;
    const qsizetype lineEnd = inRequest.indexOf("\r\n");
    const QList<QByteArray> requestLine = inRequest.left(lineEnd).split(' ');
    if (requestLine.size() != 3 || requestLine[0] != "GET" || !requestLine[2].startsWith("HTTP/1."))
        return false;
    const QByteArray prefix = QByteArray(kRequestPath) + '?' + kArgParameter + '=';
    const QByteArray& target = requestLine[1];
    if (!target.startsWith(prefix))
        return false;
    const QByteArray encoded = target.mid(prefix.size());
    // A literal ampersand would start a second parameter; one that belongs to the command line
    // arrives as %26.
    if (encoded.contains('&'))
        return false;
    outCommandLine = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
    return true;
}

QByteArray KVSingleInstance::forwardResponse()
{
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
}
