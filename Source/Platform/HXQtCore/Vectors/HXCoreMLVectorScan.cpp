/*
 * Finds the rows most similar to a query by taking the dot product with each row. scanRange walks
 * one stretch of rows and keeps a short list sorted by better(). nearest either runs it once on
 * the calling thread or gives each thread its own stretch and result slot, so no lock is needed.
 * After the threads are joined, the partial lists are merged, sorted with the same better() and
 * cut to the wanted length.
 */
#include "HXCoreMLVectorScan.h"

#include <algorithm>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Better first: a larger product, or an equal one earlier in the array.
bool better(const HXCoreMLVectorScan::Hit& inA, const HXCoreMLVectorScan::Hit& inB)
{
    return inA.similarity > inB.similarity || (inA.similarity == inB.similarity && inA.row < inB.row);
}

// The k best of rows [inBegin, inEnd), best first.
std::vector<HXCoreMLVectorScan::Hit> scanRange(const float* inRows, size_t inBegin, size_t inEnd, size_t inDimension,
                                               const float* inQuery, size_t inK)
{
    std::vector<HXCoreMLVectorScan::Hit> best;
    // One slot beyond inK, because a new hit is inserted before the worst is dropped.
    best.reserve(inK + 1);
    for (size_t row = inBegin; row < inEnd; ++row) {
        const HXCoreMLVectorScan::Hit hit{row, HXCoreMLVectorScan::dot(inRows + row * inDimension, inQuery, inDimension)};
        // Rows come in ascending order, so a later row that only equals the last entry fails
        // better() and the earlier one stays.
        if (best.size() == inK && !better(hit, best.back()))
            continue;
        best.insert(std::upper_bound(best.begin(), best.end(), hit, better), hit);
        if (best.size() > inK)
            best.pop_back();
    }
    return best;
}

} // namespace

float HXCoreMLVectorScan::dot(const float* inA, const float* inB, size_t inDimension)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Four independent sums of four lanes each keep the multiplier busy while rows stream in.
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
    for (; i + 16 <= inDimension; i += 16) {
        s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(inA + i), _mm_loadu_ps(inB + i)));
        s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(inA + i + 4), _mm_loadu_ps(inB + i + 4)));
        s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_loadu_ps(inA + i + 8), _mm_loadu_ps(inB + i + 8)));
        s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_loadu_ps(inA + i + 12), _mm_loadu_ps(inB + i + 12)));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_add_ps(_mm_add_ps(s0, s1), _mm_add_ps(s2, s3)));
    // Adds the lanes in a fixed order, since float sums depend on the order.
    float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#else
    float sum = 0.0f;
#endif
    // The rows' tail: with SSE2, a dimension of 100 leaves 4 elements here after six blocks of 16;
    // without it, the whole product is summed here.
    for (; i < inDimension; ++i)
        sum += inA[i] * inB[i];
    return sum;
}

std::vector<HXCoreMLVectorScan::Hit> HXCoreMLVectorScan::nearest(const float* inRows, size_t inCount,
                                                                  size_t inDimension, const float* inQuery, size_t inK,
                                                                  unsigned inThreads)
{
    inK = std::min(inK, inCount);
    if (inK == 0 || inDimension == 0)
        return {};
    unsigned threads = inThreads;
    if (threads == 0) {
        const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
        // At least 4096 rows per thread: 8192 rows allow 2 threads, 20000 allow 4, and from 32768
        // on kMaxThreads or the hardware is the limit.
        threads = inCount < kParallelRows ? 1u : std::min({kMaxThreads, hardware, unsigned(inCount / (kParallelRows / 2))});
    }
    threads = std::max(1u, std::min<unsigned>(threads, unsigned(inCount)));
    if (threads == 1)
        return scanRange(inRows, 0, inCount, inDimension, inQuery, inK);

    std::vector<std::vector<Hit>> parts(threads);
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    // Rounded up so the shares cover all rows. 5 rows on 4 threads give shares of 2: [0,2), [2,4),
    // [4,5) and an empty [5,5), which is why begin and end are clamped to inCount.
    const size_t share = (inCount + threads - 1) / threads;
    for (unsigned t = 1; t < threads; ++t) {
        const size_t begin = std::min(inCount, t * share);
        const size_t end = std::min(inCount, begin + share);
        try {
            workers.emplace_back([&parts, t, inRows, begin, end, inDimension, inQuery, inK] {
                parts[t] = scanRange(inRows, begin, end, inDimension, inQuery, inK);
            });
        } catch (const std::system_error&) {
            // No thread to be had: this part is scanned here instead.
            parts[t] = scanRange(inRows, begin, end, inDimension, inQuery, inK);
        }
    }
    parts[0] = scanRange(inRows, 0, std::min(inCount, share), inDimension, inQuery, inK);
    for (std::thread& worker : workers)
        worker.join();
    std::vector<Hit> merged;
    for (const std::vector<Hit>& part : parts)
        merged.insert(merged.end(), part.begin(), part.end());
    // Each part kept its own inK best, so no row of the overall best is missing here.
    std::sort(merged.begin(), merged.end(), better);
    merged.resize(std::min(inK, merged.size()));
    return merged;
}
