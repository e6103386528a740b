#pragma once

// Shared by the link's end-to-end tests: the stand-in host in process, a connected link, and
// helpers to run blocking calls on worker threads while the GUI thread dispatches messages.

#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXStatus.h"

#include "FakeLightroom.h"
#include "Support/KVTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace KVLinkTest {

constexpr int kWaitMs = 10000;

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
    void SetUp() override
    {
        static bool sConfigured = false;
        if (!sConfigured) {
            gKVHostConfig.completeForProduct(kHXProductKavora);
            sConfigured = true;
        }
        QFile::remove(KVPluginAPI::portsFilePath().path());
        fakelr::FakeLightroom::Options options;
        options.catalogDir = KVTest::makeTempDir(QStringLiteral("catalog"));
        mHost = std::make_unique<fakelr::FakeLightroom>(options);
    }
    void TearDown() override
    {
        mLink.reset();
        mHost.reset();
    }

    void connectLink()
    {
        ASSERT_TRUE(mHost->start()) << mHost->errorString().toStdString();
        mLink = std::make_unique<KVPluginAPI>();
        std::atomic<int> complete{0};
        QObject::connect(mLink.get(), &KVPluginAPI::connectionComplete, mLink.get(), [&] { ++complete; },
                         Qt::DirectConnection);
        ASSERT_EQ(mLink->startConnection(4242), kHXStatusOK);
        ASSERT_TRUE(waitUntil([&] { return complete.load() == 1; }));
        ASSERT_TRUE(mLink->isConnected());
    }
    int lineCount() const { return int(mHost->receivedLines().size()); }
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
