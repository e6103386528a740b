#pragma once

#include <QtGlobal>

#include <opencv2/core.hpp>

#include <vector>

// The visual score of a pair of photos: the number of mutually consistent matches between their
// binary descriptors, as two k = 2 brute-force searches (A's rows against B's, B's against A's)
// under the 2-bit-cell Hamming distance (OpenCV's NORM_HAMMING2) with a 0.7 ratio test count
// them. One distance per row pair serves both directions; each row keeps its two nearest rows
// of the other set, of equal distances the lower row first, as the brute-force matcher does.
// Several kernels compute it, one per family of the processor's popcount instructions; the
// fastest one the processor runs is chosen at run time, and all give the same score.
namespace KVFindSimilarMatchKernel {

enum class Kernel {
    Portable,   // plain C++ for any processor
    Popcnt,     // x86-64 popcnt instruction, one row pair at a time
    Avx2,       // AVX2: one row against 16 rows at a time, counted in 8-bit fields
    Avx512,     // AVX-512 with VPOPCNTDQ: one row against 16 rows in one register
};

// The descriptors of one photo, prepared once for all the pairs it takes part in: its rows and,
// for 32-byte rows (ORB's), the same rows regrouped for the vector kernels.
class DescriptorSet {
public:
    // 16 rows of 32 bytes: 32-bit word k of the block's row r is words[k][r]. Rows past the end
    // of the set are zero, and their padding is 0xFF so that they are never nearest.
    struct alignas(64) Block {
        quint32 words[8][16];
        quint16 padding[16];
    };

    DescriptorSet() = default;
    // A copy of the rows of an 8-bit single-channel matrix. Another type makes a set that no
    // pair can score; an empty matrix makes an empty set.
    explicit DescriptorSet(const cv::Mat& inDescriptors);

    int rows() const { return mRows; }
    int bytes() const { return mBytes; }
    bool isValid() const { return mValid; }
    const quint8* row(int inRow) const { return mRowData.data() + size_t(inRow) * size_t(mBytes); }
    // Empty unless the rows have 32 bytes.
    const std::vector<Block>& blocks() const { return mBlocks; }

private:
    int mRows = 0;
    int mBytes = 0;
    bool mValid = true;
    std::vector<quint8> mRowData;   // mRows x mBytes
    std::vector<Block> mBlocks;
};

const char* name(Kernel inKernel);
// The kernels of this build that this processor runs: Portable first, the fastest last.
const std::vector<Kernel>& supportedKernels();
// The fastest supported kernel.
Kernel bestKernel();

// The score of inA and inB with inKernel. kHXStatusOpenCVFailure when a set is not 8-bit
// descriptors or the two widths differ, kHXStatusBadInput for a kernel this processor cannot
// run; an empty set scores 0.
int score(Kernel inKernel, const DescriptorSet& inA, const DescriptorSet& inB, int* outScore);

} // namespace KVFindSimilarMatchKernel
