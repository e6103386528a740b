#pragma once

// Shared by the tests that talk to the stand-in host in process: the host configuration that
// names Kavora's folders, a host on a temporary catalog, a connected link, and helpers to run
// blocking calls on worker threads while the GUI thread dispatches messages.

#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXStatus.h"

#include "FakeLightroom.h"
#include "Support/KVTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace KVLinkTest {

constexpr int kWaitMs = 10000;

// The host configuration names the product, and with it the folders of the ports file and the
// plug-in preferences: completed once per test program.
inline void completeHostConfig()
{
    static const bool sConfigured = [] {
        gKVHostConfig.completeForProduct(kHXProductKavora);
        return true;
    }();
    (void)sConfigured;
}

// A stand-in host on a new temporary catalog, not started; a ports file left by an earlier
// test is gone first.
inline std::unique_ptr<fakelr::FakeLightroom> makeHost(fakelr::FakeLightroom::Options inOptions = {})
{
    completeHostConfig();
    QFile::remove(KVPluginAPI::portsFilePath().path());
    if (inOptions.catalogDir.isEmpty())
        inOptions.catalogDir = KVTest::makeTempDir(QStringLiteral("catalog"));
    return std::make_unique<fakelr::FakeLightroom>(inOptions);
}

// The "cmd" of every command the host received from index inFrom on, without the server-port
// announcement that opens each connection.
inline QStringList commandNames(const fakelr::FakeLightroom& inHost, int inFrom = 0)
{
    QStringList names;
    const QList<QJsonObject> commands = inHost.receivedCommands();
    for (int i = inFrom; i < commands.size(); ++i) {
        const QString cmd = commands[i].value(QStringLiteral("cmd")).toString();
        if (cmd != QStringLiteral("set_server_port"))
            names.append(cmd);
    }
    return names;
}

// Runs the event loop until the condition holds: the link's messages are dispatched there.
inline bool waitUntil(const std::function<bool()>& inCondition, int inTimeoutMs = kWaitMs)
{
    QDeadlineTimer deadline(inTimeoutMs);
    while (!inCondition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A worker thread that runs one call and keeps its status.
class Worker {
public:
    explicit Worker(std::function<int()> inCall) : mThread([this, inCall] { mStatus = inCall(); mDone = true; }) {}
    ~Worker() { mThread.join(); }
    bool waitDone() { return waitUntil([this] { return mDone.load(); }); }
    int status() const { return mStatus; }
private:
    std::atomic<bool> mDone{false};
    int mStatus = -1;
    std::thread mThread;
};

// Runs inCall on a worker thread while the GUI thread dispatches; its status.
inline int onWorker(std::function<int()> inCall)
{
    Worker worker(std::move(inCall));
    if (!worker.waitDone())
        return -1;
    return worker.status();
}

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override { mHost = makeHost(); }
    void TearDown() override
    {
        mLink.reset();
        mHost.reset();
    }

    // Starts the host and the link and waits for the connection.
    void connectLink(unsigned short inServerPort = 4242, qsizetype inMaxLineBytes = 0)
    {
        ASSERT_TRUE(mHost->start()) << mHost->errorString().toStdString();
        mLink = std::make_unique<KVPluginAPI>();
        if (inMaxLineBytes > 0)
            mLink->setMaxLineBytes(inMaxLineBytes);
        std::atomic<int> complete{0};
        // Cut when this returns: a later connection (after a loss) must not count here.
        const QMetaObject::Connection counting = QObject::connect(
            mLink.get(), &KVPluginAPI::connectionComplete, mLink.get(), [&] { ++complete; }, Qt::DirectConnection);
        ASSERT_EQ(mLink->startConnection(inServerPort), kHXStatusOK);
        const bool connected = waitUntil([&] { return complete.load() == 1; });
        QObject::disconnect(counting);
        ASSERT_TRUE(connected);
        ASSERT_TRUE(mLink->isConnected());
    }
    int lineCount() const { return int(mHost->receivedLines().size()); }
    // The command lines received from index inFrom on.
    QList<QByteArray> linesFrom(int inFrom) const { return mHost->receivedLines().mid(inFrom); }
    // The next command line at or after inFrom (write-only commands return before the host read them).
    QByteArray lineAt(int inFrom) const
    {
        QByteArray received;
        mHost->waitForLine([](const QByteArray&) { return true; }, kWaitMs, &received, fakelr::Socket::Command, inFrom);
        return received;
    }

    std::unique_ptr<fakelr::FakeLightroom> mHost;
    std::unique_ptr<KVPluginAPI> mLink;
};

} // namespace KVLinkTest
