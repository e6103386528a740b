#pragma once

// A blocking call on a worker thread while this thread's event loop runs (where the link's
// messages and the host's replies arrive).

#include <QEventLoop>
#include <QMetaObject>

#include <functional>
#include <thread>

namespace KVTest {

// Runs inCall on a worker and the event loop until it ends; returns its status. The loop sleeps
// while no event comes, so the call's own threads have the processors to themselves.
inline int runOnWorker(const std::function<int()>& inCall)
{
    QEventLoop loop;
    int status = -1;
    std::thread worker([&] {
        status = inCall();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return status;
}

} // namespace KVTest
