// The whole render chain of an effect stream, 8 channels at 48 kHz, 24-bit, one 10 ms packet
// (480 frames) per iteration: PCM to planar float; the effect path (shifter + HRTF, or the
// shaper) with its limiter beside the bypass path (fold and limiter); the cross-fade of both;
// planar float back to PCM. The "core_share" counter is the CPU time per second of audio, that
// is the share of one core the chain needs.
#include <benchmark/benchmark.h>
#include <ipp.h>
#include <kmodel.h>

#include <cmath>
#include <vector>

#include "effects/ChannelFold.h"
#include "effects/DspLimiter.h"
#include "effects/HrtfVirtualizer.h"
#include "effects/SpeakerShaper.h"
#include "effects/SpeakerShifter.h"

namespace {

constexpr int kChannels = 8;
constexpr int kRate = 48000;
constexpr int kFrames = 480;  // 10 ms
constexpr int kSamples = kChannels * kFrames;

WAVEFORMATEXTENSIBLE Format()
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = kChannels;
    f.Format.nSamplesPerSec = kRate;
    f.Format.wBitsPerSample = 32;
    f.Format.nBlockAlign = kChannels * 4;
    f.Format.nAvgBytesPerSec = kRate * f.Format.nBlockAlign;
    f.Format.cbSize = 22;
    return f;
}

// The parts every chain shares: conversions, bypass, limiters, cross-fade.
class Chain {
public:
    Chain()
        : pcm_(3 * kSamples),
          interleaved_(kSamples),
          planes_(kChannels, std::vector<float>(kFrames)),
          bypass_(kChannels, std::vector<float>(kFrames)),
          up_(kFrames),
          down_(kFrames)
    {
        for (int i = 0; i < kSamples; ++i) {
            const int v = static_cast<int>(4000000.0 * std::sin(0.013 * i));
            pcm_[3 * i] = static_cast<Ipp8u>(v);
            pcm_[3 * i + 1] = static_cast<Ipp8u>(v >> 8);
            pcm_[3 * i + 2] = static_cast<Ipp8u>(v >> 16);
        }
        for (int c = 0; c < kChannels; ++c) {
            planes[c] = planes_[c].data();
            bypassPlanes_[c] = bypass_[c].data();
        }
        const WAVEFORMATEXTENSIBLE format = Format();
        for (CDspLimiter* limiter : {&processedLimiter_, &bypassLimiter_}) {
            limiter->Allocate();
            limiter->SetRampMode(0);
            limiter->SetCeiling(1.0f);
            limiter->SetFormat(&format);
        }
        processedLimiter_.SetGain(2.0f);
        bypassLimiter_.SetGain(1.0f);
        // A cross-fade in progress: both paths are weighed every sample.
        ippsVectorSlope_32f(up_.data(), kFrames, 0.0, 1.0 / kFrames);
        ippsVectorSlope_32f(down_.data(), kFrames, 1.0, -1.0 / kFrames);
    }

    void In()
    {
        ippsConvert_24s32f_Sfs(pcm_.data(), interleaved_.data(), kSamples, 23);
        ippsDeinterleave_32f(interleaved_.data(), kChannels, kFrames, planes);
        for (int c = 0; c < kChannels; ++c)
            ippsCopy_32f(planes[c], bypassPlanes_[c], kFrames);
        RemapChannels(bypassPlanes_, kChannels, 2, kFrames);
        bypassLimiter_.Process(bypassPlanes_, kFrames);
    }

    void Out()
    {
        processedLimiter_.Process(planes, kFrames);
        for (int c = 0; c < 2; ++c) {
            ippsMul_32f_I(up_.data(), planes[c], kFrames);
            ippsAddProduct_32f(bypassPlanes_[c], down_.data(), planes[c], kFrames);
        }
        const Ipp32f* const* src = planes;
        ippsInterleave_32f(src, kChannels, kFrames, interleaved_.data());
        ippsConvert_32f24s_Sfs(interleaved_.data(), pcm_.data(), kSamples, -23);
    }

    FLOAT* planes[kChannels];

private:
    std::vector<Ipp8u> pcm_;
    std::vector<float> interleaved_;
    std::vector<std::vector<float>> planes_, bypass_;
    FLOAT* bypassPlanes_[kChannels];
    std::vector<float> up_, down_;
    CDspLimiter processedLimiter_, bypassLimiter_;
};

void Report(benchmark::State& state)
{
    state.counters["core_share"] =
        benchmark::Counter(static_cast<double>(kFrames) / kRate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel("per 10 ms, 8 ch 48 kHz 24-bit");
}

void BM_RenderChainShifterHrtf(benchmark::State& state)
{
    kmodel::Reset();
    {
        Chain chain;
        CSpeakerShifter shifter;
        CHrtfVirtualizer hrtf;
        shifter.Allocate();
        hrtf.Allocate();
        hrtf.SetSampleRate(kRate);
        const float angles[8] = {-40, 40, -140, 140, 5, -95, 95, 0};
        for (ULONG i = 0; i < 8; ++i)
            shifter.SetSpeaker(i, 25.0f, angles[i]);
        for (auto _ : state) {
            chain.In();
            shifter.Process(chain.planes, chain.planes, kFrames);
            hrtf.Process(chain.planes, nullptr, kFrames);
            chain.Out();
            benchmark::ClobberMemory();
        }
        Report(state);
    }
    kmodel::Reset();
}

void BM_RenderChainShaper(benchmark::State& state)
{
    kmodel::Reset();
    {
        Chain chain;
        CSpeakerShaper shaper;
        WAVEFORMATEX format = Format().Format;
        shaper.SetFormat(&format);
        shaper.SetMode(1);
        shaper.SetSecondaryType(0);
        shaper.SetSecondaryCode(40);
        shaper.SetFirType(3);
        shaper.SetEnable(1);
        for (auto _ : state) {
            chain.In();
            shaper.Process(chain.planes, kFrames);
            chain.Out();
            benchmark::ClobberMemory();
        }
        Report(state);
    }
    kmodel::Reset();
}

}  // namespace

BENCHMARK(BM_RenderChainShifterHrtf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderChainShaper)->Unit(benchmark::kMicrosecond);
