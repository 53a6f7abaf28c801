// The partitioned convolver against the same convolution done with FFTW: five sources, ten
// 1024-tap paths in two partitions of 512, blocks of 512 frames, real transforms of 1024.
// Both run the same overlap-save scheme; the FFTW side uses its own real-to-complex plans
// (FFTW_MEASURE) and a plain complex multiply-accumulate.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <complex>
#include <random>
#include <vector>

#include "effects/PartitionedConvolver.h"
#include "tables/ShaperTables.h"

namespace {

constexpr int kBlock = 512;
// Each transform covers the previous and the current 512-frame block (overlap-save). kBins is the
// 513 bins of a real 1024-point transform.
constexpr int kN = 1024;
constexpr int kBins = kN / 2 + 1;
constexpr int kSources = 5;
// Each of the five sources has one path per ear: 5 x 2 = 10.
constexpr int kPaths = 10;

std::vector<std::vector<float>> Inputs(int channels)
{
    // A fixed seed gives both benchmarks the same input on every run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<std::vector<float>> x(channels, std::vector<float>(kBlock));
    for (auto& c : x)
        for (auto& v : c)
            v = d(rng);
    return x;
}

void BM_PartitionedConvolver(benchmark::State& state)
{
    CPartitionedConvolver convolver;
    if (convolver.Init() != STATUS_SUCCESS) {
        state.SkipWithError("init");
        return;
    }
    convolver.SetFilterSet(0, 40);
    auto x = Inputs(6);  // L R C LFE left surround, right surround
    std::vector<FLOAT*> ptrs;
    for (auto& c : x)
        ptrs.push_back(c.data());
    std::vector<float> left(kBlock), right(kBlock);
    // Each iteration convolves the same six 512-frame planes once.
    for (auto _ : state) {
        convolver.Process(ptrs.data(), 6, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetLabel("per 512-frame block");
}

// The same convolution with FFTW.
class FftwConvolver {
public:
    FftwConvolver()
    {
        // The plans are made before any data goes in, because FFTW_MEASURE overwrites frame_ and
        // spectrum_ while it times candidate algorithms.
        frame_ = fftwf_alloc_real(kN);
        spectrum_ = fftwf_alloc_complex(kBins);
        forward_ = fftwf_plan_dft_r2c_1d(kN, frame_, spectrum_, FFTW_MEASURE);
        inverse_ = fftwf_plan_dft_c2r_1d(kN, spectrum_, frame_, FFTW_MEASURE);
        paths_.assign(kPaths * 2, std::vector<std::complex<float>>(kBins));
        const auto& set = kShaperResponseSets[2][8];
        // Each path's 1024 taps are split into two partitions of 512. Each partition is
        // zero-padded to 1024 and transformed into paths_[p * 2 + part].
        for (int p = 0; p < kPaths; ++p) {
            for (int part = 0; part < 2; ++part) {
                std::fill(frame_, frame_ + kN, 0.0f);
                std::copy(set[p] + part * kBlock, set[p] + (part + 1) * kBlock, frame_);
                fftwf_execute(forward_);
                auto* s = reinterpret_cast<std::complex<float>*>(spectrum_);
                std::copy(s, s + kBins, paths_[p * 2 + part].begin());
            }
        }
        sources_.assign(kSources * 2, std::vector<std::complex<float>>(kBins));
        previous_.assign(6, std::vector<float>(kBlock, 0.0f));
        acc_.assign(2, std::vector<std::complex<float>>(kBins));
    }
    ~FftwConvolver()
    {
        fftwf_destroy_plan(forward_);
        fftwf_destroy_plan(inverse_);
        fftwf_free(frame_);
        fftwf_free(spectrum_);
    }

    void Process(float* const* in, float* left, float* right)
    {
        // Plane 3 is left out here and mixed into sources 0 and 1 only.
        const int channelOf[kSources] = {0, 1, 2, 4, 5};
        for (int s = 0; s < kSources; ++s) {
            const int c = channelOf[s];
            // Previous block in the first half, current block in the second: the overlap-save
            // frame.
            for (int j = 0; j < kBlock; ++j) {
                frame_[j] = previous_[c][j];
                frame_[kBlock + j] = in[c][j];
            }
            if (s <= 1) {
                for (int j = 0; j < kBlock; ++j) {
                    frame_[j] += previous_[3][j];
                    frame_[kBlock + j] += in[3][j];
                }
            }
            fftwf_execute(forward_);
            auto* bins = reinterpret_cast<std::complex<float>*>(spectrum_);
            // Each source keeps its two latest spectra at sources_[s * 2 + slot]. The one for this
            // block goes into slot ring_.
            std::copy(bins, bins + kBins, sources_[s * 2 + ring_].begin());
            std::copy(in[c], in[c] + kBlock, previous_[c].begin());
        }
        // Plane 3's history is updated only after all sources, because sources 0 and 1 both read
        // its old value.
        std::copy(in[3], in[3] + kBlock, previous_[3].begin());
        float* outs[2] = {left, right};
        for (int ear = 0; ear < 2; ++ear) {
            std::complex<float>* acc = acc_[ear].data();
            std::fill(acc, acc + kBins, std::complex<float>());
            for (int part = 0; part < 2; ++part) {
                // Partition 0 pairs with this block's spectrum and partition 1 with the previous
                // block's. With ring_ = 1, part 0 reads slot 1 and part 1 reads slot 0.
                const int slot = (ring_ + part) % 2;
                for (int s = 0; s < kSources; ++s) {
                    // Path 2s is source s at the left ear and path 2s + 1 at the right ear. For
                    // example, s = 2, ear = 1, part = 1 gives path 5 and index 11.
                    const std::complex<float>* h = paths_[(2 * s + ear) * 2 + part].data();
                    const std::complex<float>* x = sources_[s * 2 + slot].data();
                    for (int k = 0; k < kBins; ++k) {
                        // Written out: std::complex multiplication checks for infinities.
                        const float re = h[k].real() * x[k].real() - h[k].imag() * x[k].imag();
                        const float im = h[k].real() * x[k].imag() + h[k].imag() * x[k].real();
                        acc[k] += std::complex<float>(re, im);
                    }
                }
            }
            // The inverse plan reads spectrum_, so the accumulated sum is copied there before each
            // ear's transform.
            std::copy(acc, acc + kBins, reinterpret_cast<std::complex<float>*>(spectrum_));
            fftwf_execute(inverse_);
            // Only the second half is the valid linear result. FFTW's inverse leaves a factor of
            // kN, so 2/kN removes it and doubles the output.
            for (int j = 0; j < kBlock; ++j)
                outs[ear][j] = frame_[kBlock + j] * (2.0f / kN);
        }
        // The slot flips after both ears, so the next block's spectra overwrite the older one.
        ring_ = (ring_ + 1) % 2;
    }

private:
    float* frame_;
    fftwf_complex* spectrum_;
    fftwf_plan forward_;
    fftwf_plan inverse_;
    std::vector<std::vector<std::complex<float>>> paths_, sources_, acc_;
    std::vector<std::vector<float>> previous_;
    int ring_ = 0;
};

void BM_FftwConvolver(benchmark::State& state)
{
    FftwConvolver convolver;
    // Same seed and channel count as BM_PartitionedConvolver, so both process identical data.
    auto x = Inputs(6);
    std::vector<float*> ptrs;
    for (auto& c : x)
        ptrs.push_back(c.data());
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state) {
        convolver.Process(ptrs.data(), left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetLabel("per 512-frame block");
}

}  // namespace

// Both benchmarks report microseconds per 512-frame block.
BENCHMARK(BM_PartitionedConvolver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwConvolver)->Unit(benchmark::kMicrosecond);
