/*
 * Places eight channels on virtual speakers around the listener. Each position (azimuth,
 * elevation, distance) becomes a pair of HRIR responses from a table chosen by sample rate, plus a
 * distance gain capped at kMaxGain, and both go into an owned CHrtfEngine. Allocate must run
 * before positions take effect. SetSampleRate re-applies the stored angles at kDefaultElevation
 * and the reference distance. Process splits a block into engine-sized chunks and renders them in
 * place in the caller's channel buffers.
 */
#include "effects/HrtfVirtualizer.h"

#include <cmath>

#include "PoolTags.h"
#include "effects/DspMath.h"
#include "tables/HrirTables.h"

namespace {

// Engine order L R C LFE BL BR SL SR.
constexpr LONG kDefaultAngles[CHrtfVirtualizer::kChannels] = {-30, 30, 0, 0, -150, 150, -100, 100};
constexpr FLOAT kDefaultElevation = 0.5f;
constexpr FLOAT kReferenceDistance = 30.0f;
constexpr FLOAT kMaxGain = 6.31f;

// Nearest multiple of step, half away from zero.
LONG Quantise(FLOAT value, LONG step) { return NearestInt(static_cast<double>(value) / step) * step; }

void CopyResponse(const SHORT (&taps)[kHrirTaps], USHORT delay, CHrtfEngine::Response* out)
{
    for (ULONG k = 0; k < kHrirTaps; ++k) {
        out->Taps[k] = taps[k];
    }
    out->Delay = delay;
}

}  // namespace

// The rate starts at 48000, but no responses are loaded until SetSampleRate or SetChannelPosition
// runs after Allocate.
CHrtfVirtualizer::CHrtfVirtualizer() : m_ReferenceDistance(kReferenceDistance), m_SampleRate(48000), m_Engine(nullptr)
{
    for (ULONG i = 0; i < kChannels; ++i) {
        m_ChannelAngles[i] = kDefaultAngles[i];
    }
}

CHrtfVirtualizer::~CHrtfVirtualizer() { Free(); }

bool CHrtfVirtualizer::Allocate()
{
    if (m_Engine == nullptr) {
        // An existing engine is reused; Init below resets its state either way.
        m_Engine = new (NonPagedPoolNx, kHrtfEngineTag) CHrtfEngine();
        if (m_Engine == nullptr) {
            return false;
        }
    }
    // A failed Init releases the engine, so a later Allocate starts over.
    if (!NT_SUCCESS(m_Engine->Init(kChannels))) {
        Free();
        return false;
    }
    return true;
}

void CHrtfVirtualizer::Free()
{
    if (m_Engine != nullptr) {
        m_Engine->Free();
        delete m_Engine;
        m_Engine = nullptr;
    }
}

void CHrtfVirtualizer::SetSampleRate(ULONG rate)
{
    m_SampleRate = rate;
    for (ULONG i = 0; i < kChannels; ++i) {
        SetChannelPosition(i, static_cast<FLOAT>(m_ChannelAngles[i]), kDefaultElevation, m_ReferenceDistance);
    }
}

bool CHrtfVirtualizer::LookupResponses(ULONG channel, ULONG rate, FLOAT azimuth, FLOAT elevation,
                                       CHrtfEngine::Response* left, CHrtfEngine::Response* right)
{
    if (channel >= kHrirRows || left == nullptr || right == nullptr) {
        return false;
    }
    const HrirRow* table = nullptr;
    // Only these two rates have tables; any other rate returns false, and the channel keeps its
    // current responses.
    if (rate == 44100) {
        table = kHrirTable44100;
    } else if (rate == 48000) {
        table = kHrirTable48000;
    } else {
        return false;
    }
    // Elevation snaps to 6-degree steps, and the azimuth step widens toward the poles: 3 up to 30,
    // 6 up to 60, 12 beyond. For example, azimuth -178.6 at elevation 0 becomes -180, and then
    // 180.
    const LONG el = Quantise(elevation, 6);
    LONG az = 0;
    // At the poles the azimuth stays 0, which selects the else branch below.
    if (el != 90 && el != -90) {
        const LONG magnitude = el < 0 ? -el : el;
        az = Quantise(azimuth, magnitude > 60 ? 12 : (magnitude > 30 ? 6 : 3));
        if (az < -177) {
            az += 360;
        }
    }
    const HrirRow& row = table[channel];
    // Only the side matters: a source on the left has its near ear (response 2) on the left.
    if (az < 0) {
        CopyResponse(row.Response2, row.Delay2, left);
        CopyResponse(row.Response1, row.Delay1, right);
    } else {
        CopyResponse(row.Response1, row.Delay1, left);
        CopyResponse(row.Response2, row.Delay2, right);
    }
    return true;
}

void CHrtfVirtualizer::SetChannelPosition(ULONG channel, FLOAT azimuth, FLOAT elevation, FLOAT distance)
{
    const FLOAT az = WrapDegrees(azimuth);
    FLOAT el = std::isnan(elevation) ? 0.0f : elevation;
    el = el > 90.0f ? 90.0f : (el < -90.0f ? -90.0f : el);
    CHrtfEngine::Response left{};
    CHrtfEngine::Response right{};
    const bool found = LookupResponses(channel, m_SampleRate, az, el, &left, &right);
    FLOAT gain = kMaxGain;
    // A distance of 0 gives the cap. With a reference of 30, distance 60 gives 0.5, and distance 4
    // gives 7.5, which is capped at 6.31.
    if (distance != 0.0f) {
        const FLOAT ratio = m_ReferenceDistance / distance;
        gain = ratio < kMaxGain ? ratio : kMaxGain;
    }
    // The check follows the lookup, so a call made before Allocate does nothing.
    if (m_Engine == nullptr || channel >= kChannels) {
        return;
    }
    // Without a table the channel keeps its responses; the position and gain are still taken.
    m_Engine->SetHrir(channel, az, el, gain, found ? &left : nullptr, found ? &right : nullptr);
}

// The second argument is ignored; the engine writes its outputs back into channels.
void CHrtfVirtualizer::Process(FLOAT* const* channels, FLOAT* const*, ULONG frames)
{
    if (m_Engine == nullptr || channels == nullptr || frames == 0 || frames > kMaxBlockFrames) {
        return;
    }
    for (ULONG offset = 0; offset < frames; offset += CHrtfEngine::kMaxChunkFrames) {
        // The last chunk takes whatever remains; for example, a block of 2.5 chunk lengths is
        // processed as two full chunks and a half chunk.
        const ULONG n = frames - offset < CHrtfEngine::kMaxChunkFrames ? frames - offset : CHrtfEngine::kMaxChunkFrames;
        FLOAT* chunk[kChannels];
        for (ULONG c = 0; c < kChannels; ++c) {
            chunk[c] = channels[c] + offset;
        }
        m_Engine->Process(chunk, chunk, n);
    }
}
