/*
 * Spreads the analysis of a numbered set of images over several threads and reduces their results
 * to one status. Threads draw the next index from a shared atomic counter, so a slow image holds
 * up only its own thread. Each result goes into the slot of its index, and the slots are read only
 * after every helper has been joined.
 */
#include "HXCoreMLForEachImage.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

int analyseOne(int inIndex, const char* inWho, const std::function<HXImageRef(int)>& inImageAt,
               const std::function<void(int, const QImage&)>& inAnalyse)
{
    const QImage pixels = HXImageGetQImage(inImageAt(inIndex));
    if (pixels.isNull()) {
        HXLog(HXLogLevel::Warning, QStringLiteral("%1: image %2 has no pixels").arg(QLatin1String(inWho)).arg(inIndex));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // An exception leaving a std::thread's function ends the process, so OpenCV errors are turned
    // into a status on the thread that met them.
    try {
        inAnalyse(inIndex, pixels);
    } catch (const cv::Exception& e) {
        HXLog(HXLogLevel::Error, QStringLiteral("%1: %2").arg(QLatin1String(inWho), QString::fromUtf8(e.what())));
        HX_LOG_STATUS(kHXStatusOpenCVFailure);
        return kHXStatusOpenCVFailure;
    }
    return kHXStatusOK;
}

} // namespace

int HXCoreMLForEachImage(int inCount, int inThreads, HXProgressRef inProgress, const char* inWho,
                         const std::function<HXImageRef(int inIndex)>& inImageAt,
                         const std::function<void(int inIndex, const QImage& inPixels)>& inAnalyse)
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
            const int status = inProgress && inProgress->isCancelled() ? int(kHXStatusCancelled)
                                                                       : analyseOne(index, inWho, inImageAt, inAnalyse);
            // fetch_add hands out each index once, so no two threads write the same slot and no
            // lock is needed.
            statuses[size_t(index)] = status;
            if (status != kHXStatusOK)
                stop.store(true);
        }
    };
    // The caller works too: 8 threads for 3 images make 2 helpers, and 0 images make none.
    const int helpers = std::clamp(inThreads, 1, std::max(inCount, 1)) - 1;
    std::vector<std::thread> threads;
    threads.reserve(size_t(helpers));
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    // Images already under way finish after a stop, so several slots may hold failures: if 5 fails
    // first and 3 later, 3's status is returned.
    for (int status : statuses) {
        if (status != kHXStatusOK)
            return status;
    }
    return kHXStatusOK;
}
