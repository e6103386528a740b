/*
 * Spreads a loop over a process-wide thread pool, with one atomic counter handing each index to
 * one task.
 */
#include "HXLeafThreadPool.h"

#include "HXCore/HXProcess.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <vector>

QThreadPool* HXLeafThreadPool()
{
    static QThreadPool* sPool = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(HXProcessGetNumProcessors());
        pool->setExpiryTimeout(-1);
        return pool;
    }();
    return sPool;
}

void HXLeafParallelFor(int inCount, int inMaxTasks, const std::function<void(int)>& inBody)
{
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next++; i < inCount; i = next++)
            inBody(i);
    };
    // An inCount of 3 with inMaxTasks 8 gives 3 tasks; an inCount of 0 starts none.
    const int tasks = std::min(std::max(1, inMaxTasks), inCount);
    std::vector<QFuture<void>> running;
    running.reserve(size_t(std::max(0, tasks)));
    for (int t = 0; t < tasks; ++t)
        running.push_back(QtConcurrent::run(HXLeafThreadPool(), work));
    // The tasks use next and inBody by reference, so this call must outlive them.
    for (QFuture<void>& task : running)
        task.waitForFinished();
}
