#include "KVFindSimilarMatchKernel.h"

#include "HXCore/HXStatus.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define KV_MATCH_KERNEL_X86 1
#include <immintrin.h>
#endif

// Every function that a kernel calls is inlined into it, so that it is compiled for that
// kernel's instructions; the kernels themselves carry the target attributes, and nothing else
// in the program is built for more than the baseline processor.
#define KV_KERNEL_INLINE inline __attribute__((always_inline))

namespace KVFindSimilarMatchKernel {

namespace {

constexpr int kVectorBytes = 32;       // the row width of the vector kernels (ORB's)
constexpr int kBlockRows = 16;
constexpr int kMaxVectorRows = 255;    // a row index fits the low byte of a 16-bit key
constexpr int kMaxBlocks = (kMaxVectorRows + kBlockRows - 1) / kBlockRows;
constexpr int kSmallRows = 64;         // rows the scalar kernels keep on the stack

// The matcher's ratio test, second distance x 0.7 > first distance in double precision, on the
// whole distances: 7 x second > 10 x first. At 7 x second = 10 x first the double product
// rounds to the first distance or below (0.7 is a little less than 7/10 in binary), so equality
// fails in both forms.
KV_KERNEL_INLINE bool passesRatio(quint64 inFirst, quint64 inSecond)
{
    return 7 * inSecond > 10 * inFirst;
}

// ---- Scalar kernels --------------------------------------------------------------------------

// The number of 2-bit cells in which two rows differ. Two 64-bit words go into one count: the
// flags of the first word's cells on the even bits, the second word's on the odd bits. With
// kBytes 0 the width is inBytes.
template <int kBytes>
KV_KERNEL_INLINE quint64 hamming2(const quint8* inA, const quint8* inB, int inBytes)
{
    const int bytes = kBytes > 0 ? kBytes : inBytes;
    quint64 count = 0;
    int k = 0;
    for (; k + 16 <= bytes; k += 16) {
        quint64 a[2];
        quint64 b[2];
        memcpy(a, inA + k, 16);
        memcpy(b, inB + k, 16);
        const quint64 x0 = a[0] ^ b[0];
        const quint64 x1 = a[1] ^ b[1];
        count += quint64(__builtin_popcountll(((x0 | (x0 >> 1)) & 0x5555555555555555ULL)
                                              | ((x1 | (x1 << 1)) & 0xAAAAAAAAAAAAAAAAULL)));
    }
    for (; k + 8 <= bytes; k += 8) {
        quint64 a;
        quint64 b;
        memcpy(&a, inA + k, 8);
        memcpy(&b, inB + k, 8);
        const quint64 x = a ^ b;
        count += quint64(__builtin_popcountll((x | (x >> 1)) & 0x5555555555555555ULL));
    }
    for (; k < bytes; ++k) {
        const unsigned x = unsigned(inA[k] ^ inB[k]);
        count += quint64(__builtin_popcount((x | (x >> 1)) & 0x55u));
    }
    return count;
}

// The two nearest rows of one row. A key orders candidates by distance, then by row, so the
// two smallest keys are the two rows a brute-force search keeps (of equal distances the lower
// row); keeping them takes no branch.
struct NearestTwo {
    static constexpr quint64 kNone = ~quint64(0);
    quint64 first;
    quint64 second;

    static KV_KERNEL_INLINE NearestTwo none() { return {kNone, kNone}; }
    static KV_KERNEL_INLINE quint64 key(quint64 inDistance, int inRow) { return (inDistance << 32) | quint32(inRow); }
    KV_KERNEL_INLINE void offer(quint64 inKey)
    {
        second = std::min(second, std::max(first, inKey));
        first = std::min(first, inKey);
    }
    // The nearest row when it passes the ratio test, else -1.
    KV_KERNEL_INLINE int match() const
    {
        if (second == kNone || !passesRatio(first >> 32, second >> 32))
            return -1;
        return int(first & 0xFFFFFFFFu);
    }
};

// Room for inCount values of a trivial type, left uninitialised; on the stack when they are few.
template <typename T>
class RowBuffer {
public:
    explicit RowBuffer(int inCount)
    {
        if (inCount > kSmallRows) {
            mHeap.resize(size_t(inCount));
            mData = mHeap.data();
        }
    }
    T& operator[](int inIndex) { return mData[inIndex]; }

private:
    T mSmall[kSmallRows];
    std::vector<T> mHeap;
    T* mData = mSmall;
};

template <int kBytes>
KV_KERNEL_INLINE int scalarScore(const DescriptorSet& inA, const DescriptorSet& inB)
{
    const int rowsA = inA.rows();
    const int rowsB = inB.rows();
    RowBuffer<NearestTwo> backward(rowsB);   // B's rows as queries
    RowBuffer<int> forward(rowsA);           // A's rows' matches in B
    for (int j = 0; j < rowsB; ++j)
        backward[j] = NearestTwo::none();
    for (int i = 0; i < rowsA; ++i) {
        const quint8* a = inA.row(i);
        NearestTwo nearest = NearestTwo::none();
        for (int j = 0; j < rowsB; ++j) {
            const quint64 d = hamming2<kBytes>(a, inB.row(j), inA.bytes());
            nearest.offer(NearestTwo::key(d, j));
            backward[j].offer(NearestTwo::key(d, i));   // i ascending: the order of a B-to-A search
        }
        forward[i] = nearest.match();
    }
    int score = 0;
    for (int i = 0; i < rowsA; ++i) {
        const int j = forward[i];
        score += (j >= 0 && backward[j].match() == i) ? 1 : 0;
    }
    return score;
}

KV_KERNEL_INLINE int scalarScoreOfWidth(const DescriptorSet& inA, const DescriptorSet& inB)
{
    return inA.bytes() == kVectorBytes ? scalarScore<kVectorBytes>(inA, inB) : scalarScore<0>(inA, inB);
}

// Without popcnt, __builtin_popcountll is libgcc's software count.
int scorePortable(const DescriptorSet& inA, const DescriptorSet& inB)
{
    return scalarScoreOfWidth(inA, inB);
}

#ifdef KV_MATCH_KERNEL_X86

#define KV_TARGET_POPCNT __attribute__((target("popcnt")))
#define KV_TARGET_AVX2 __attribute__((target("avx2,popcnt")))
#define KV_TARGET_AVX512 __attribute__((target("avx2,popcnt,avx512f,avx512vpopcntdq")))

KV_TARGET_POPCNT int scorePopcnt(const DescriptorSet& inA, const DescriptorSet& inB)
{
    return scalarScoreOfWidth(inA, inB);
}

// ---- Vector kernels --------------------------------------------------------------------------
// A row of A meets a block of 16 rows of B at once: 16 distances in 16-bit lanes. Keys are
// distance << 8 | row, so that the unsigned minimum of two keys is the nearer row, of equal
// distances the lower; the distance of a 32-byte row is at most 128, and a padded row's 0xFF.

// What a pair keeps while A's rows pass: for each block, each B row's two smallest keys over
// A's rows so far, and each A row's match in B (or -1).
struct VectorPair {
    __m256i backFirst[kMaxBlocks];
    __m256i backSecond[kMaxBlocks];
    int forward[kMaxVectorRows];
};

KV_TARGET_AVX2 KV_KERNEL_INLINE void keepTwoSmallest(__m256i& ioFirst, __m256i& ioSecond, __m256i inKeys)
{
    ioSecond = _mm256_min_epu16(ioSecond, _mm256_max_epu16(ioFirst, inKeys));
    ioFirst = _mm256_min_epu16(ioFirst, inKeys);
}

KV_TARGET_AVX2 KV_KERNEL_INLINE void startPair(VectorPair& outPair, int inBlocks)
{
    for (int b = 0; b < inBlocks; ++b) {
        outPair.backFirst[b] = _mm256_set1_epi16(-1);
        outPair.backSecond[b] = _mm256_set1_epi16(-1);
    }
}

// Offers the distances of A's row inRow to block inBlock both ways: to the row's own two
// nearest (ioFirst, ioSecond, lanes of B rows) and to each B row's two nearest.
KV_TARGET_AVX2 KV_KERNEL_INLINE void offerDistances(VectorPair& ioPair, __m256i inDistances, int inRow, int inBlock,
                                                    __m256i& ioFirst, __m256i& ioSecond)
{
    const __m256i laneRows = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i shifted = _mm256_slli_epi16(inDistances, 8);
    const __m256i rowsB = _mm256_add_epi16(laneRows, _mm256_set1_epi16(short(inBlock * kBlockRows)));
    keepTwoSmallest(ioFirst, ioSecond, _mm256_or_si256(shifted, rowsB));
    keepTwoSmallest(ioPair.backFirst[inBlock], ioPair.backSecond[inBlock],
                    _mm256_or_si256(shifted, _mm256_set1_epi16(short(inRow))));
}

// A's row's match from its lanes' two smallest keys: the smallest key of all, and the second
// smallest, which is the second key of the smallest key's lane or the first key of another.
KV_TARGET_AVX2 KV_KERNEL_INLINE int forwardMatch(__m256i inFirst, __m256i inSecond)
{
    const __m128i firstLow = _mm256_castsi256_si128(inFirst);
    const __m128i firstHigh = _mm256_extracti128_si256(inFirst, 1);
    const __m128i first = _mm_min_epu16(firstLow, firstHigh);
    const __m128i second = _mm_min_epu16(_mm_max_epu16(firstLow, firstHigh),
                                         _mm_min_epu16(_mm256_castsi256_si128(inSecond),
                                                       _mm256_extracti128_si256(inSecond, 1)));
    const int best = _mm_cvtsi128_si32(_mm_minpos_epu16(first)) & 0xFFFF;
    // Keys are unique, so only the smallest key's lane equals it.
    const __m128i others = _mm_blendv_epi8(first, second, _mm_cmpeq_epi16(first, _mm_set1_epi16(short(best))));
    const int next = _mm_cvtsi128_si32(_mm_minpos_epu16(others)) & 0xFFFF;
    if ((next >> 8) >= 0xFF || !passesRatio(quint64(best >> 8), quint64(next >> 8)))
        return -1;
    return best & 0xFF;
}

// The pair's score once every row of A has been offered: A's rows whose match in B has that
// row of A as its own match.
KV_TARGET_AVX2 KV_KERNEL_INLINE int finishPair(const VectorPair& inPair, int inRowsA, int inBlocks)
{
    alignas(32) quint16 backward[kMaxBlocks * kBlockRows];   // each B row's A row, or 0xFF
    const __m256i none = _mm256_set1_epi16(0xFF);
    for (int b = 0; b < inBlocks; ++b) {
        const __m256i first = _mm256_srli_epi16(inPair.backFirst[b], 8);
        const __m256i second = _mm256_srli_epi16(inPair.backSecond[b], 8);
        const __m256i passes = _mm256_and_si256(
            _mm256_cmpgt_epi16(none, second),
            _mm256_cmpgt_epi16(_mm256_mullo_epi16(second, _mm256_set1_epi16(7)),
                               _mm256_mullo_epi16(first, _mm256_set1_epi16(10))));
        const __m256i rowA = _mm256_and_si256(inPair.backFirst[b], none);
        _mm256_store_si256(reinterpret_cast<__m256i*>(backward + b * kBlockRows),
                           _mm256_blendv_epi8(none, rowA, passes));
    }
    int score = 0;
    for (int i = 0; i < inRowsA; ++i) {
        const int j = inPair.forward[i];
        score += (j >= 0 && backward[j] == i) ? 1 : 0;
    }
    return score;
}

KV_KERNEL_INLINE quint32 rowWord(const quint8* inRow, int inWord)
{
    quint32 word;
    memcpy(&word, inRow + 4 * inWord, 4);
    return word;
}

// Distances of a row to 8 rows of a block (half 0 or 1) in 32-bit lanes: the cell flags of two
// words add in 2-bit fields (at most 2), fold into 4-bit fields (at most 4, three word pairs at
// most 12), then into bytes (at most 32), which a multiply sums.
KV_TARGET_AVX2 KV_KERNEL_INLINE __m256i halfDistancesAvx2(const quint8* inRow, const DescriptorSet::Block& inBlock,
                                                          int inHalf)
{
    const __m256i m55 = _mm256_set1_epi32(0x55555555);
    const __m256i m33 = _mm256_set1_epi32(0x33333333);
    const __m256i m0f = _mm256_set1_epi32(0x0f0f0f0f);
    __m256i nibbles[4];
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
        const __m256i x0 = _mm256_xor_si256(
            _mm256_set1_epi32(int(rowWord(inRow, 2 * p))),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(&inBlock.words[2 * p][8 * inHalf])));
        const __m256i x1 = _mm256_xor_si256(
            _mm256_set1_epi32(int(rowWord(inRow, 2 * p + 1))),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(&inBlock.words[2 * p + 1][8 * inHalf])));
        const __m256i cells = _mm256_add_epi32(_mm256_and_si256(_mm256_or_si256(x0, _mm256_srli_epi32(x0, 1)), m55),
                                               _mm256_and_si256(_mm256_or_si256(x1, _mm256_srli_epi32(x1, 1)), m55));
        nibbles[p] = _mm256_add_epi32(_mm256_and_si256(cells, m33), _mm256_and_si256(_mm256_srli_epi32(cells, 2), m33));
    }
    const __m256i low = _mm256_add_epi32(_mm256_add_epi32(nibbles[0], nibbles[1]), nibbles[2]);
    const __m256i bytes = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_and_si256(low, m0f), _mm256_and_si256(_mm256_srli_epi32(low, 4), m0f)),
        _mm256_add_epi32(_mm256_and_si256(nibbles[3], m0f), _mm256_and_si256(_mm256_srli_epi32(nibbles[3], 4), m0f)));
    return _mm256_srli_epi32(_mm256_mullo_epi32(bytes, _mm256_set1_epi32(0x01010101)), 24);
}

// The 16 distances of a row to a block in 16-bit lanes, padded rows at 0xFF.
KV_TARGET_AVX2 KV_KERNEL_INLINE __m256i blockDistancesAvx2(const quint8* inRow, const DescriptorSet::Block& inBlock)
{
    const __m256i packed = _mm256_packus_epi32(halfDistancesAvx2(inRow, inBlock, 0), halfDistancesAvx2(inRow, inBlock, 1));
    // packus interleaves the halves by 128-bit lane: rows 0-3, 8-11, 4-7, 12-15.
    const __m256i ordered = _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm256_or_si256(ordered, _mm256_load_si256(reinterpret_cast<const __m256i*>(inBlock.padding)));
}

// GCC 12's AVX-512 intrinsics start from a self-initialised "undefined" register, which it then
// reports as maybe uninitialised where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The same with AVX-512: all 16 rows in one register, the cell flags of two words merged into
// one word (the first's on the even bits, the second's on the odd bits) and counted by
// VPOPCNTD.
KV_TARGET_AVX512 KV_KERNEL_INLINE __m256i blockDistancesAvx512(const quint8* inRow, const DescriptorSet::Block& inBlock)
{
    const __m512i evenBits = _mm512_set1_epi32(0x55555555);
    __m512i sum = _mm512_setzero_si512();
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
        const __m512i x0 = _mm512_xor_si512(_mm512_set1_epi32(int(rowWord(inRow, 2 * p))),
                                            _mm512_load_si512(inBlock.words[2 * p]));
        const __m512i x1 = _mm512_xor_si512(_mm512_set1_epi32(int(rowWord(inRow, 2 * p + 1))),
                                            _mm512_load_si512(inBlock.words[2 * p + 1]));
        const __m512i even = _mm512_or_si512(x0, _mm512_srli_epi32(x0, 1));
        const __m512i odd = _mm512_or_si512(x1, _mm512_slli_epi32(x1, 1));
        // 0xCA: evenBits ? even : odd, bit by bit.
        sum = _mm512_add_epi32(sum, _mm512_popcnt_epi32(_mm512_ternarylogic_epi32(evenBits, even, odd, 0xCA)));
    }
    return _mm256_or_si256(_mm512_cvtepi32_epi16(sum), _mm256_load_si256(reinterpret_cast<const __m256i*>(inBlock.padding)));
}

KV_KERNEL_INLINE bool fitsVectorKernel(const DescriptorSet& inA, const DescriptorSet& inB)
{
    return inA.bytes() == kVectorBytes && inA.rows() <= kMaxVectorRows && inB.rows() <= kMaxVectorRows;
}

// A's rows through the pair against inBlocks blocks of B (kBlocks of them when it is not 0,
// which lets the compiler keep the B rows' nearest keys in registers).
template <int kBlocks>
KV_TARGET_AVX2 KV_KERNEL_INLINE int avx2Rows(const DescriptorSet& inA, const DescriptorSet& inB)
{
    const int blocks = kBlocks > 0 ? kBlocks : int(inB.blocks().size());
    const DescriptorSet::Block* block = inB.blocks().data();
    VectorPair pair;
    startPair(pair, blocks);
    for (int i = 0; i < inA.rows(); ++i) {
        __m256i first = _mm256_set1_epi16(-1);
        __m256i second = first;
        for (int b = 0; b < blocks; ++b)
            offerDistances(pair, blockDistancesAvx2(inA.row(i), block[b]), i, b, first, second);
        pair.forward[i] = forwardMatch(first, second);
    }
    return finishPair(pair, inA.rows(), blocks);
}

KV_TARGET_AVX2 int scoreAvx2(const DescriptorSet& inA, const DescriptorSet& inB)
{
    if (!fitsVectorKernel(inA, inB))
        return scalarScoreOfWidth(inA, inB);
    return inB.blocks().size() == 1 ? avx2Rows<1>(inA, inB) : avx2Rows<0>(inA, inB);
}

// avx2Rows around the AVX-512 distances. A target attribute belongs to a function and cannot
// follow a template's argument, and a call between kernels is not inlined, so each vector
// kernel spells out its own loop around the shared steps.
template <int kBlocks>
KV_TARGET_AVX512 KV_KERNEL_INLINE int avx512Rows(const DescriptorSet& inA, const DescriptorSet& inB)
{
    const int blocks = kBlocks > 0 ? kBlocks : int(inB.blocks().size());
    const DescriptorSet::Block* block = inB.blocks().data();
    VectorPair pair;
    startPair(pair, blocks);
    for (int i = 0; i < inA.rows(); ++i) {
        __m256i first = _mm256_set1_epi16(-1);
        __m256i second = first;
        for (int b = 0; b < blocks; ++b)
            offerDistances(pair, blockDistancesAvx512(inA.row(i), block[b]), i, b, first, second);
        pair.forward[i] = forwardMatch(first, second);
    }
    return finishPair(pair, inA.rows(), blocks);
}

KV_TARGET_AVX512 int scoreAvx512(const DescriptorSet& inA, const DescriptorSet& inB)
{
    if (!fitsVectorKernel(inA, inB))
        return scalarScoreOfWidth(inA, inB);
    return inB.blocks().size() == 1 ? avx512Rows<1>(inA, inB) : avx512Rows<0>(inA, inB);
}

#pragma GCC diagnostic pop

bool processorRuns(Kernel inKernel)
{
    __builtin_cpu_init();
    const bool popcnt = __builtin_cpu_supports("popcnt");
    switch (inKernel) {
    case Kernel::Portable:
        return true;
    case Kernel::Popcnt:
        return popcnt;
    case Kernel::Avx2:
        return popcnt && __builtin_cpu_supports("avx2");
    case Kernel::Avx512:
        return popcnt && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f")
               && __builtin_cpu_supports("avx512vpopcntdq");
    }
    return false;
}

#else

bool processorRuns(Kernel inKernel)
{
    return inKernel == Kernel::Portable;
}

#endif

bool isSupported(Kernel inKernel)
{
    const std::vector<Kernel>& kernels = supportedKernels();
    return std::find(kernels.begin(), kernels.end(), inKernel) != kernels.end();
}

} // namespace

DescriptorSet::DescriptorSet(const cv::Mat& inDescriptors)
{
    if (inDescriptors.empty())
        return;
    mRows = inDescriptors.rows;
    mBytes = inDescriptors.cols;
    mValid = inDescriptors.type() == CV_8UC1 && inDescriptors.dims == 2;
    if (!mValid)
        return;
    mRowData.resize(size_t(mRows) * size_t(mBytes));
    for (int r = 0; r < mRows; ++r)
        memcpy(mRowData.data() + size_t(r) * size_t(mBytes), inDescriptors.ptr<quint8>(r), size_t(mBytes));
    if (mBytes != kVectorBytes)
        return;
    mBlocks.resize(size_t((mRows + kBlockRows - 1) / kBlockRows));
    for (size_t b = 0; b < mBlocks.size(); ++b) {
        Block& block = mBlocks[b];
        memset(&block, 0, sizeof(block));
        for (int lane = 0; lane < kBlockRows; ++lane) {
            const int r = int(b) * kBlockRows + lane;
            if (r >= mRows) {
                block.padding[lane] = 0xFF;
                continue;
            }
            for (int k = 0; k < 8; ++k)
                memcpy(&block.words[k][lane], row(r) + 4 * k, 4);
        }
    }
}

const char* name(Kernel inKernel)
{
    switch (inKernel) {
    case Kernel::Portable:
        return "portable";
    case Kernel::Popcnt:
        return "popcnt";
    case Kernel::Avx2:
        return "avx2";
    case Kernel::Avx512:
        return "avx512-vpopcntdq";
    }
    return "unknown";
}

const std::vector<Kernel>& supportedKernels()
{
    static const std::vector<Kernel> kernels = [] {
        std::vector<Kernel> found;
        for (Kernel kernel : {Kernel::Portable, Kernel::Popcnt, Kernel::Avx2, Kernel::Avx512}) {
            if (processorRuns(kernel))
                found.push_back(kernel);
        }
        return found;
    }();
    return kernels;
}

Kernel bestKernel()
{
    return supportedKernels().back();
}

int score(Kernel inKernel, const DescriptorSet& inA, const DescriptorSet& inB, int* outScore)
{
    *outScore = 0;
    if (!isSupported(inKernel))
        return kHXStatusBadInput;
    if (inA.rows() == 0 || inB.rows() == 0)
        return kHXStatusOK;
    if (!inA.isValid() || !inB.isValid() || inA.bytes() != inB.bytes())
        return kHXStatusOpenCVFailure;
    switch (inKernel) {
    case Kernel::Portable:
        *outScore = scorePortable(inA, inB);
        break;
#ifdef KV_MATCH_KERNEL_X86
    case Kernel::Popcnt:
        *outScore = scorePopcnt(inA, inB);
        break;
    case Kernel::Avx2:
        *outScore = scoreAvx2(inA, inB);
        break;
    case Kernel::Avx512:
        *outScore = scoreAvx512(inA, inB);
        break;
#endif
    default:   // not built for this processor, so never supported
        break;
    }
    return kHXStatusOK;
}

} // namespace KVFindSimilarMatchKernel
