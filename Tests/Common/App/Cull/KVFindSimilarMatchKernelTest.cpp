#include "KVFindSimilarReference.h"

#include "Common/App/Cull/KVFindSimilarMatchKernel.h"
#include "HXCore/HXStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

using KVFindSimilarMatchKernel::DescriptorSet;
using KVFindSimilarMatchKernel::Kernel;

enum class Fill {
    Random,       // any byte: distances spread, few ties
    FewValues,    // bytes 0-3: many equal distances
    Scene,        // rows of a few base rows with a few flipped bits: high scores, near ties
    Extremes,     // all-zero and all-one rows: distances of 0 and the maximum, 128 cells
};

cv::Mat makeRows(std::mt19937& ioRandom, int inRows, int inBytes, Fill inFill, const cv::Mat& inBase)
{
    cv::Mat rows(inRows, inBytes, CV_8UC1);
    for (int r = 0; r < inRows; ++r) {
        for (int c = 0; c < inBytes; ++c) {
            quint8 value = 0;
            switch (inFill) {
            case Fill::Random: value = quint8(ioRandom()); break;
            case Fill::FewValues: value = quint8(ioRandom() % 4); break;
            case Fill::Scene: value = inBase.at<quint8>(int(ioRandom() % unsigned(inBase.rows)), c); break;
            case Fill::Extremes: value = (ioRandom() % 2) ? 0xFF : 0x00; break;
            }
            rows.at<quint8>(r, c) = value;
        }
        if (inFill == Fill::Scene) {
            for (int f = int(ioRandom() % 12); f > 0; --f) {
                const int bit = int(ioRandom() % unsigned(inBytes * 8));
                rows.at<quint8>(r, bit / 8) ^= quint8(1u << (bit % 8));
            }
        }
        if (inFill == Fill::Extremes && r % 3 == 0)
            rows.row(r).setTo(cv::Scalar(r % 2 ? 0xFF : 0x00));   // whole rows at distance 0 or 128
    }
    return rows;
}

int scoreWith(Kernel inKernel, const cv::Mat& inA, const cv::Mat& inB)
{
    int score = -1;
    EXPECT_EQ(KVFindSimilarMatchKernel::score(inKernel, DescriptorSet(inA), DescriptorSet(inB), &score), kHXStatusOK);
    return score;
}

} // namespace

// Every kernel this processor runs gives the portable kernel's score, and the portable kernel
// gives two brute-force matchers' score, on seeded random sets: ties in distance, the maximum
// distance, one row, several blocks of 16 rows with padding, more rows than the vector kernels
// take, and widths other than ORB's 32 bytes.
TEST(KVFindSimilarMatchKernel, EveryKernelMatchesPortableAndBruteForce)
{
    const std::vector<Kernel>& kernels = KVFindSimilarMatchKernel::supportedKernels();
    ASSERT_FALSE(kernels.empty());
    ASSERT_EQ(kernels.front(), Kernel::Portable);
    QString names;
    for (Kernel kernel : kernels)
        names += QLatin1String(KVFindSimilarMatchKernel::name(kernel)) + QLatin1Char(' ');
    RecordProperty("kernels", names.toStdString());
    std::printf("kernels on this processor: %s\n", qPrintable(names));

    struct Shape {
        int minRows, maxRows, bytes;
    };
    const Shape shapes[] = {
        {1, 20, 32},    // ORB's sets, one row included (no second nearest)
        {15, 34, 32},   // one to three blocks, partly padded
        {60, 70, 32},   // past the scalar kernels' stack rows
        {250, 300, 32}, // past the vector kernels' rows
        {2, 20, 16},
        {2, 20, 61},    // a width with a tail of bytes
    };
    std::mt19937 random(3120);
    for (const Shape& shape : shapes) {
        const int trials = shape.maxRows > 100 ? 6 : 120;
        for (int trial = 0; trial < trials; ++trial) {
            const Fill fill = Fill(trial % 4);
            const cv::Mat base = makeRows(random, 4, shape.bytes, Fill::Random, cv::Mat());
            const auto rows = [&] { return shape.minRows + int(random() % unsigned(shape.maxRows - shape.minRows + 1)); };
            const int rowsA = rows();
            const int rowsB = rows();
            cv::Mat a = makeRows(random, rowsA, shape.bytes, fill, base);
            const cv::Mat b = makeRows(random, rowsB, shape.bytes, fill, base);
            if (trial % 5 == 0)
                b.row(int(random() % unsigned(rowsB))).copyTo(a.row(int(random() % unsigned(rowsA))));
            SCOPED_TRACE(testing::Message() << "bytes " << shape.bytes << " rows " << rowsA << " x " << rowsB << " fill "
                                            << int(fill) << " trial " << trial);
            const int portable = scoreWith(Kernel::Portable, a, b);
            if (shape.maxRows <= 100) {
                EXPECT_EQ(portable, KVFindSimilarReference::bfScore(a, b, 0));
            }
            EXPECT_EQ(scoreWith(Kernel::Portable, b, a), portable);   // the score is symmetric
            for (Kernel kernel : kernels) {
                SCOPED_TRACE(KVFindSimilarMatchKernel::name(kernel));
                EXPECT_EQ(scoreWith(kernel, a, b), portable);
            }
        }
    }
}

// The ratio test at its edge: the nearest at 7 and the second at 10 fails (7/10 is the ratio
// itself), at 11 it passes; equal distances never pass. One row of A (all zero) against two
// rows of B whose distances to it are set cell by cell.
TEST(KVFindSimilarMatchKernel, RatioTestAtItsEdge)
{
    struct Case {
        int nearest, second, score;
    };
    const Case cases[] = {{7, 10, 0}, {7, 11, 1}, {0, 0, 0}, {0, 1, 1}, {90, 128, 0}, {89, 128, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nearest << " and " << c.second);
        cv::Mat a(2, 32, CV_8UC1, cv::Scalar(0));
        a.row(1).setTo(cv::Scalar(0xFF));   // far from both rows of B, so B's rows pick row 0
        cv::Mat b(2, 32, CV_8UC1, cv::Scalar(0));
        for (int cell = 0; cell < c.nearest; ++cell)
            b.at<quint8>(0, cell / 4) |= quint8(1u << (2 * (cell % 4)));
        for (int cell = 0; cell < c.second; ++cell)
            b.at<quint8>(1, cell / 4) |= quint8(2u << (2 * (cell % 4)));
        EXPECT_EQ(KVFindSimilarReference::bfScore(a, b, 0), c.score);
        for (Kernel kernel : KVFindSimilarMatchKernel::supportedKernels()) {
            SCOPED_TRACE(KVFindSimilarMatchKernel::name(kernel));
            EXPECT_EQ(scoreWith(kernel, a, b), c.score);
        }
    }
}

TEST(KVFindSimilarMatchKernel, RefusesSetsItCannotScore)
{
    const cv::Mat orb(3, 32, CV_8UC1, cv::Scalar(1));
    for (Kernel kernel : KVFindSimilarMatchKernel::supportedKernels()) {
        SCOPED_TRACE(KVFindSimilarMatchKernel::name(kernel));
        int score = -1;
        EXPECT_EQ(KVFindSimilarMatchKernel::score(kernel, DescriptorSet(orb), DescriptorSet(cv::Mat(3, 16, CV_8UC1)), &score),
                  kHXStatusOpenCVFailure);
        EXPECT_EQ(KVFindSimilarMatchKernel::score(kernel, DescriptorSet(orb), DescriptorSet(cv::Mat(3, 8, CV_32FC1)), &score),
                  kHXStatusOpenCVFailure);
        EXPECT_EQ(KVFindSimilarMatchKernel::score(kernel, DescriptorSet(orb), DescriptorSet(cv::Mat()), &score), kHXStatusOK);
        EXPECT_EQ(score, 0);
    }
    for (Kernel kernel : {Kernel::Popcnt, Kernel::Avx2, Kernel::Avx512}) {
        const std::vector<Kernel>& supported = KVFindSimilarMatchKernel::supportedKernels();
        if (std::find(supported.begin(), supported.end(), kernel) != supported.end())
            continue;
        int score = -1;
        EXPECT_EQ(KVFindSimilarMatchKernel::score(kernel, DescriptorSet(orb), DescriptorSet(orb), &score), kHXStatusBadInput)
            << KVFindSimilarMatchKernel::name(kernel);
    }
}
