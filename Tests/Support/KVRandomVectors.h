#pragma once

// Seeded random vectors of unit length, for the vector database's tests and benchmark. Header
// only.

#include <cmath>
#include <random>
#include <vector>

namespace KVTest {

inline std::vector<float> randomUnitVector(std::mt19937& ioRandom, int inDimension)
{
    std::normal_distribution<float> normal;
    std::vector<float> v(static_cast<size_t>(inDimension));
    double squares = 0.0;
    for (float& x : v) {
        x = normal(ioRandom);
        squares += double(x) * x;
    }
    for (float& x : v)
        x = float(x / std::sqrt(squares));
    return v;
}

} // namespace KVTest
