// Test input shared by the signal-processing tests.
#pragma once

#include <random>
#include <vector>

namespace dsptest {

// n samples of reproducible noise in [-1, 1).
inline std::vector<float> RandomSignal(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(gen);
    return v;
}

}  // namespace dsptest
