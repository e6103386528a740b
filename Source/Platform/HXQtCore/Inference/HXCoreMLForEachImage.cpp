#include "HXCoreMLForEachImage.h"

#include "HXCore/HXStatus.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

int HXCoreMLForEachImage(int inCount, int inThreads, HXProgressRef inProgress,
                         const std::function<int(int inIndex)>& inEvaluate)
{
    std::vector<int> statuses(size_t(std::max(inCount, 0)), kHXStatusOK);
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        for (;;) {
            if (stop.load())
                return;
            const int index = next.fetch_add(1);
            if (index >= inCount)
                return;
            int status = kHXStatusOK;
            if (inProgress && inProgress->isCancelled())
                status = kHXStatusCancelled;
            else
                status = inEvaluate(index);
            statuses[size_t(index)] = status;
            if (status != kHXStatusOK)
                stop.store(true);
        }
    };
    const int helpers = std::clamp(inThreads, 1, std::max(inCount, 1)) - 1;
    std::vector<std::thread> threads;
    threads.reserve(size_t(helpers));
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    for (int status : statuses) {
        if (status != kHXStatusOK)
            return status;
    }
    return kHXStatusOK;
}
