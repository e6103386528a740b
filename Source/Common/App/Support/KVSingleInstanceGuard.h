#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The platform's half of the single-instance check: a named guard that one process of this
// user holds at a time and that the system frees when that process ends however it ends, and
// a local channel, reachable by this user only, on which the holder takes forwarded requests.
class KVSingleInstanceGuard {
public:
    // Receives one request's bytes on the listener's thread and gives the response to send.
    using RequestHandler = std::function<QByteArray(const QByteArray& inRequest)>;

    enum class Claim {
        Claimed,        // this process holds the guard now
        HeldElsewhere,  // another instance holds it
        Failed,         // the check could not be made (logged); start as if alone
    };

    ~KVSingleInstanceGuard();
    KVSingleInstanceGuard(const KVSingleInstanceGuard&) = delete;
    KVSingleInstanceGuard& operator=(const KVSingleInstanceGuard&) = delete;

    // On Claimed, outGuard holds the guard and its listener until it is destroyed.
    static Claim claim(const QString& inName, RequestHandler inHandler, std::unique_ptr<KVSingleInstanceGuard>& outGuard);
    // Sends one request to the holder of the guard and reads its response. Bounded in time.
    static int forward(const QString& inName, const QByteArray& inRequest, QByteArray& outResponse);

private:
    KVSingleInstanceGuard();
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};
