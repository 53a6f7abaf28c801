// The whole render chain of an effect stream, 8 channels at 48 kHz, 24-bit, one 10 ms packet
// (480 frames) per iteration: PCM to planar float; the effect path (shifter + HRTF, or the
// shaper) with its limiter beside the bypass path (fold and limiter); the cross-fade of both;
// planar float back to PCM. The "core_share" counter is the CPU time per second of audio, that
// is the share of one core the chain needs. The stage benchmarks below time each part of the
// chains on its own with the same counter, so the share of each stage is visible.
#include <benchmark/benchmark.h>
#include <ipp.h>
#include <kmodel.h>

#include <cmath>
#include <vector>

#include "effects/ChannelFold.h"
#include "effects/DspLimiter.h"
#include "effects/HrtfVirtualizer.h"
#include "effects/PartitionedConvolver.h"
#include "effects/RateConverter.h"
#include "effects/SpeakerShaper.h"
#include "effects/SpeakerShifter.h"
#include "tables/ShaperTables.h"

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
        PcmToPlanes();
        Fold();
        bypassLimiter_.Process(bypassPlanes_, kFrames);
    }

    void Out()
    {
        processedLimiter_.Process(planes, kFrames);
        CrossFade();
        PlanesToPcm();
    }

    // The stages.
    void PcmToPlanes()
    {
        ippsConvert_24s32f_Sfs(pcm_.data(), interleaved_.data(), kSamples, 23);
        ippsDeinterleave_32f(interleaved_.data(), kChannels, kFrames, planes);
    }
    void PlanesToPcm()
    {
        const Ipp32f* const* src = planes;
        ippsInterleave_32f(src, kChannels, kFrames, interleaved_.data());
        ippsConvert_32f24s_Sfs(interleaved_.data(), pcm_.data(), kSamples, -23);
    }
    void Fold()
    {
        for (int c = 0; c < kChannels; ++c)
            ippsCopy_32f(planes[c], bypassPlanes_[c], kFrames);
        RemapChannels(bypassPlanes_, kChannels, 2, kFrames);
    }
    void Limiters()
    {
        bypassLimiter_.Process(bypassPlanes_, kFrames);
        processedLimiter_.Process(planes, kFrames);
    }
    void CrossFade()
    {
        for (int c = 0; c < 2; ++c) {
            ippsMul_32f_I(up_.data(), planes[c], kFrames);
            ippsAddProduct_32f(bypassPlanes_[c], down_.data(), planes[c], kFrames);
        }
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

// core_share: CPU time per second of audio, an iteration being `frames` stream frames.
void Report(benchmark::State& state, int frames = kFrames, const char* label = "per 10 ms, 8 ch 48 kHz 24-bit")
{
    state.counters["core_share"] =
        benchmark::Counter(static_cast<double>(frames) / kRate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(label);
}

// The effect paths, built after the chain and freed before it.
class ShifterHrtfPath {
public:
    ShifterHrtfPath()
    {
        shifter_.Allocate();
        hrtf_.Allocate();
        hrtf_.SetSampleRate(kRate);
        const float angles[8] = {-40, 40, -140, 140, 5, -95, 95, 0};
        for (ULONG i = 0; i < 8; ++i)
            shifter_.SetSpeaker(i, 25.0f, angles[i]);
    }
    void Process(FLOAT** planes)
    {
        shifter_.Process(planes, planes, kFrames);
        hrtf_.Process(planes, nullptr, kFrames);
    }

private:
    CSpeakerShifter shifter_;
    CHrtfVirtualizer hrtf_;
};

class ShaperPath {
public:
    ShaperPath()
    {
        WAVEFORMATEX format = Format().Format;
        shaper_.SetFormat(&format);
        shaper_.SetMode(1);
        shaper_.SetSecondaryType(0);
        shaper_.SetSecondaryCode(40);
        shaper_.SetFirType(3);
        shaper_.SetEnable(1);
    }
    void Process(FLOAT** planes) { shaper_.Process(planes, kFrames); }

private:
    CSpeakerShaper shaper_;
};

struct NoPath {};

// One 10 ms packet per iteration on a chain whose planes hold the converted input, with the
// path a benchmark runs.
template <typename Path, typename Each>
void RunOnChain(benchmark::State& state, Each each)
{
    kmodel::Reset();
    {
        Chain chain;
        chain.PcmToPlanes();
        Path path;
        for (auto _ : state) {
            each(chain, path);
            benchmark::ClobberMemory();
        }
        Report(state);
    }
    kmodel::Reset();
}

// The whole chain around an effect path.
template <typename Path>
void RunRenderChain(benchmark::State& state)
{
    RunOnChain<Path>(state, [](Chain& chain, Path& path) {
        chain.In();
        path.Process(chain.planes);
        chain.Out();
    });
}

void BM_RenderChainShifterHrtf(benchmark::State& state) { RunRenderChain<ShifterHrtfPath>(state); }

void BM_RenderChainShaper(benchmark::State& state) { RunRenderChain<ShaperPath>(state); }

// ---- Stages, each on its own ----

// A chain stage of one 10 ms packet.
template <typename Stage>
void RunChainStage(benchmark::State& state, Stage stage)
{
    RunOnChain<NoPath>(state, [&stage](Chain& chain, NoPath&) { stage(chain); });
}

void BM_StageConversions(benchmark::State& state)
{
    RunChainStage(state, [](Chain& chain) {
        chain.PcmToPlanes();
        chain.PlanesToPcm();
    });
}

void BM_StageFold(benchmark::State& state)
{
    RunChainStage(state, [](Chain& chain) { chain.Fold(); });
}

void BM_StageLimiters(benchmark::State& state)
{
    RunChainStage(state, [](Chain& chain) { chain.Limiters(); });
}

// The cross-fade works in place: both planes are put back first (two copies of 480 floats, in
// the figure), so it never fades values that it faded before down into denormals.
void BM_StageCrossFade(benchmark::State& state)
{
    std::vector<std::vector<float>> saved;
    RunChainStage(state, [&saved](Chain& chain) {
        if (saved.empty()) {
            for (int c = 0; c < 2; ++c)
                saved.emplace_back(chain.planes[c], chain.planes[c] + kFrames);
        }
        for (int c = 0; c < 2; ++c)
            ippsCopy_32f(saved[c].data(), chain.planes[c], kFrames);
        chain.CrossFade();
    });
}

void BM_StageShifterHrtf(benchmark::State& state)
{
    RunOnChain<ShifterHrtfPath>(state, [](Chain& chain, ShifterHrtfPath& path) { path.Process(chain.planes); });
}

// The shaper's parts work on blocks of 512 frames: at 48 kHz the rate converter's factor to the
// 44.1 kHz core is 1, so one stream block of 512 frames makes one core block.
constexpr int kShaperBlock = 512;
constexpr const char* kShaperBlockLabel = "per 512-frame block, 8 ch 48 kHz";

std::vector<std::vector<float>> ShaperInputs(int channels)
{
    std::vector<std::vector<float>> x(channels, std::vector<float>(kShaperBlock));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < kShaperBlock; ++i)
            x[c][i] = 0.4f * std::sin(0.013f * static_cast<float>(i * (c + 1)));
    return x;
}

// The partitioned convolution of the eight core inputs to two ears, without the crossfeed.
void BM_StageShaperConvolver(benchmark::State& state)
{
    CPartitionedConvolver convolver;
    if (convolver.Init() != STATUS_SUCCESS) {
        state.SkipWithError("init");
        return;
    }
    convolver.SetFilterSet(0, 40);
    auto x = ShaperInputs(kChannels);
    FLOAT* ptrs[kChannels];
    for (int c = 0; c < kChannels; ++c)
        ptrs[c] = x[c].data();
    std::vector<float> left(kShaperBlock), right(kShaperBlock);
    for (auto _ : state) {
        convolver.Process(ptrs, kChannels, left.data(), right.data());
        benchmark::ClobberMemory();
    }
    Report(state, kShaperBlock, kShaperBlockLabel);
}

// The rate converter at factor 1 as the block processor runs it: down for the eight inputs, up
// for the two ears.
void BM_StageRateConverter(benchmark::State& state)
{
    kmodel::Reset();
    {
        std::vector<CRateConverter> converters(kChannels);
        for (CRateConverter& converter : converters) {
            if (!NT_SUCCESS(converter.Init(kRate, 44100))) {
                state.SkipWithError("init");
                return;
            }
        }
        auto x = ShaperInputs(kChannels);
        std::vector<float> core(kShaperBlock), back(kShaperBlock);
        for (auto _ : state) {
            for (int c = 0; c < kChannels; ++c)
                converters[c].Down(x[c].data(), kShaperBlock, core.data());
            for (int c = 0; c < 2; ++c)
                converters[c].Up(x[c].data(), kShaperBlock, back.data());
            benchmark::ClobberMemory();
        }
        Report(state, kShaperBlock, kShaperBlockLabel);
    }
    kmodel::Reset();
}

// The crossfeed after the convolution: mid and side through their 256-tap FIR filters.
void BM_StageCrossfeed(benchmark::State& state)
{
    const ShaperFirTable& table = kShaperFirTables[3];
    std::vector<float> sumTaps(kShaperFirTaps), differenceTaps(kShaperFirTaps);
    ippsAdd_32f(table.Direct, table.Cross, sumTaps.data(), kShaperFirTaps);
    ippsSub_32f(table.Cross, table.Direct, differenceTaps.data(), kShaperFirTaps);
    IppsFIRState_32f* sum = nullptr;
    IppsFIRState_32f* difference = nullptr;
    ippsFIRInitAlloc_32f(&sum, sumTaps.data(), kShaperFirTaps, nullptr);
    ippsFIRInitAlloc_32f(&difference, differenceTaps.data(), kShaperFirTaps, nullptr);
    auto x = ShaperInputs(2);
    std::vector<float> mid(kShaperBlock), side(kShaperBlock), left(kShaperBlock), right(kShaperBlock);
    for (auto _ : state) {
        ippsAdd_32f(x[0].data(), x[1].data(), mid.data(), kShaperBlock);
        ippsSub_32f(x[1].data(), x[0].data(), side.data(), kShaperBlock);
        ippsFIR_32f_I(mid.data(), kShaperBlock, sum);
        ippsFIR_32f_I(side.data(), kShaperBlock, difference);
        ippsAdd_32f(mid.data(), side.data(), left.data(), kShaperBlock);
        ippsSub_32f(side.data(), mid.data(), right.data(), kShaperBlock);
        ippsMulC_32f_I(0.5f, left.data(), kShaperBlock);
        ippsMulC_32f_I(0.5f, right.data(), kShaperBlock);
        benchmark::ClobberMemory();
    }
    ippsFIRFree_32f(sum);
    ippsFIRFree_32f(difference);
    Report(state, kShaperBlock, kShaperBlockLabel);
}

}  // namespace

BENCHMARK(BM_RenderChainShifterHrtf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderChainShaper)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageConversions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageFold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageLimiters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageCrossFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageShifterHrtf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageShaperConvolver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageRateConverter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageCrossfeed)->Unit(benchmark::kMicrosecond);
