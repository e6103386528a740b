#pragma once

#include <cstddef>
#include <vector>

// The exact search of the vector database: dot products of one query with every row of a
// contiguous row-major array, keeping the k largest. Rows of unit length make the dot product
// the cosine. Large arrays are split over a few threads of the call's own, since one thread
// cannot draw the rows from memory as fast as several. Any thread; no shared state.
class HXCoreMLVectorScan {
public:
    struct Hit {
        size_t row;
        float similarity;
    };

    // Rows from which the scan is split, and the most threads it takes.
    static constexpr size_t kParallelRows = 8192;
    static constexpr unsigned kMaxThreads = 8;

    HXCoreMLVectorScan() = delete;

    // The at most inK rows with the largest dot product, largest first; equal products in row
    // order. inThreads 0: the scan's own choice.
    static std::vector<Hit> nearest(const float* inRows, size_t inCount, size_t inDimension, const float* inQuery,
                                    size_t inK, unsigned inThreads = 0);
    // One dot product, with the scan's summation order.
    static float dot(const float* inA, const float* inB, size_t inDimension);
};
