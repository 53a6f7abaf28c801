#include "417REffectUnit.h"

#include <ntstrsafe.h>

#include <effects/BypassCrossfade.h>
#include <effects/ChannelFold.h>

#include "SettingsStore.h"

namespace {
constexpr ULONG kEffectTag = PoolTag("417R");
constexpr ULONG kSetBytes = kEngineMaxChannels * kEngineBlockFrames * sizeof(FLOAT);
constexpr LONG kDefaultDistance = 30;
constexpr LONG kDefaultAngles[kShifterSpeakers] = {-30, 30, -150, 150, 0, -100, 100, 15};
// The processed path is raised by about 4 dB before its limiter.
constexpr FLOAT kProcessedGain = 1.5848f;
constexpr FLOAT kProcessedLimiterGain = 2.0f;
constexpr FLOAT kBypassLimiterGain = 1.0f;
constexpr LONG kFullCircle = 360;
constexpr LONG kHalfCircle = 180;
constexpr SIZE_T kValueNameChars = 16;

enum Crossfade : LONG { CrossfadeNone, CrossfadeSteady, CrossfadeToProcessed, CrossfadeToBypass };

// Whole degrees into [-180, 180) by remainder, whatever the value.
LONG WrapAngle(LONG angle)
{
    LONG wrapped = (angle % kFullCircle + kFullCircle + kHalfCircle) % kFullCircle - kHalfCircle;
    return wrapped;
}

// Each speaker's distance and angle as the shifter takes them; the stored block keeps the values
// as given. The distance goes as it is: the shifter's distance law squares it, so a negative
// distance has the gain of its magnitude (-60 attenuates like 60) instead of the closest
// speaker's maximum. The angle is wrapped here so that a huge value costs no loop there.
VOID SetSpeakerFromBlock(CSpeakerShifter* shifter, ULONG speaker, LONG distance, LONG angle)
{
    shifter->SetSpeaker(speaker, static_cast<FLOAT>(distance), static_cast<FLOAT>(WrapAngle(angle)));
}
}  // namespace

C417REffectUnit::C417REffectUnit(PUNKNOWN outerUnknown, ULONG id)
    : CUsbVendorNode20(outerUnknown, id),
      m_Settings(nullptr),
      m_Changed(0),
      m_Crossfade(CrossfadeNone),
      m_Enable(0),
      m_BypassSet{},
      m_ProcessedSet{},
      m_Values{},
      m_Applied{},
      m_Shifter(nullptr),
      m_Virtualizer(nullptr),
      m_LimiterA(nullptr),
      m_LimiterB(nullptr),
      m_StreamFormat{}
{
    KeInitializeSpinLock(&m_Lock);
}

C417REffectUnit::~C417REffectUnit()
{
    FreeSets();
    if (m_Shifter) {
        m_Shifter->Free();
    }
    DeleteInPool(m_Shifter);
    if (m_Virtualizer) {
        m_Virtualizer->Free();
    }
    DeleteInPool(m_Virtualizer);
    if (m_LimiterA) {
        m_LimiterA->Free();
    }
    DeleteInPool(m_LimiterA);
    if (m_LimiterB) {
        m_LimiterB->Free();
    }
    DeleteInPool(m_LimiterB);
}

VOID C417REffectUnit::FreeSets()
{
    if (m_BypassSet[0]) {
        FreePool(m_BypassSet[0]);
    }
    if (m_ProcessedSet[0]) {
        FreePool(m_ProcessedSet[0]);
    }
    RtlZeroMemory(m_BypassSet, sizeof(m_BypassSet));
    RtlZeroMemory(m_ProcessedSet, sizeof(m_ProcessedSet));
}

NTSTATUS C417REffectUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    NTSTATUS status = CUsbVendorNode20::NonDelegatingQueryInterface(iid, object);
    if (!NT_SUCCESS(status) && object && IsEqualGUID(iid, IID_IAudioProcessor)) {
        return ReturnInterface(static_cast<IAudioProcessor*>(this), object);
    }
    return status;
}

NTSTATUS C417REffectUnit::Init(PAUDIOUNIT bound, PDEVICE_OBJECT settings)
{
    Bind(bound);
    m_ParameterCount = kShifterBlockValues;
    m_Settings = settings;
    m_Identity = NODETYPE_417R_SPEAKER_SHIFTER;

    // One zeroed block per set, cut into eight planes of 512 frames.
    auto* bypass = static_cast<FLOAT*>(AllocateZeroedPool(NonPagedPoolNx, kSetBytes, kEffectTag));
    auto* processed = static_cast<FLOAT*>(AllocateZeroedPool(NonPagedPoolNx, kSetBytes, kEffectTag));
    if (!bypass || !processed) {
        if (bypass) {
            FreePool(bypass);
        }
        if (processed) {
            FreePool(processed);
        }
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (ULONG c = 0; c < kEngineMaxChannels; ++c) {
        m_BypassSet[c] = bypass + c * kEngineBlockFrames;
        m_ProcessedSet[c] = processed + c * kEngineBlockFrames;
    }
    m_Shifter = NewInPool<CSpeakerShifter>(NonPagedPoolNx, kEffectTag);
    m_Virtualizer = NewInPool<CHrtfVirtualizer>(NonPagedPoolNx, kEffectTag);
    if (!m_Shifter || !m_Virtualizer || !m_Shifter->Allocate() || !m_Virtualizer->Allocate()) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_LimiterA = NewInPool<CDspLimiter>(NonPagedPoolNx, kEffectTag);
    m_LimiterB = NewInPool<CDspLimiter>(NonPagedPoolNx, kEffectTag);
    if (!m_LimiterA || !m_LimiterB || !m_LimiterA->Allocate() || !m_LimiterB->Allocate()) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_LimiterA->SetRampMode(0);
    m_LimiterA->SetGain(kProcessedLimiterGain);
    m_LimiterA->SetCeiling(1.0f);
    m_LimiterB->SetRampMode(0);
    m_LimiterB->SetGain(kBypassLimiterGain);
    m_LimiterB->SetCeiling(1.0f);

    for (ULONG k = 0; k < kShifterSpeakers; ++k) {
        m_Values.Values[1 + 2 * k] = kDefaultDistance;
        m_Values.Values[2 + 2 * k] = kDefaultAngles[k];
    }
    Apply();
    // The stored values take effect at the next Start.
    ReadPersisted();
    ULONG source = 0;
    return SetSourceIds(1, &source);
}

VOID C417REffectUnit::ReadPersisted()
{
    for (ULONG k = 0; k < kShifterBlockValues; ++k) {
        WCHAR name[kValueNameChars];
        LONG value = 0;
        if (NT_SUCCESS(RtlStringCchPrintfW(name, kValueNameChars, u"%s%02d_%u", u"Unit", m_Id, k)) &&
            NT_SUCCESS(AccessSetting(m_Settings, SettingsRead, &value, sizeof(value), name))) {
            m_Values.Values[k] = value;
        }
    }
}

// Best effort: a value that cannot be stored is not reported.
VOID C417REffectUnit::PersistValue(ULONG index)
{
    WCHAR name[kValueNameChars];
    LONG value = m_Values.Values[index];
    if (NT_SUCCESS(RtlStringCchPrintfW(name, kValueNameChars, u"%s%02d_%u", u"Unit", m_Id, index))) {
        AccessSetting(m_Settings, SettingsWrite, &value, sizeof(value), name);
    }
}

// Hands the changed speakers to the shifter and notes an enable change for the cross-fade.
VOID C417REffectUnit::Apply()
{
    if (!m_Shifter) {
        return;
    }
    for (ULONG k = 0; k < kShifterSpeakers; ++k) {
        const LONG distance = m_Values.Values[1 + 2 * k];
        const LONG angle = m_Values.Values[2 + 2 * k];
        if (distance != m_Applied.Values[1 + 2 * k] || angle != m_Applied.Values[2 + 2 * k]) {
            SetSpeakerFromBlock(m_Shifter, k, distance, angle);
        }
    }
    const LONG previous = InterlockedExchange(&m_Enable, m_Values.Values[0]);
    if (previous != m_Values.Values[0]) {
        InterlockedCompareExchange(&m_Changed, 1, 0);
    }
    m_Applied = m_Values;
}

NTSTATUS C417REffectUnit::ReadParameters(ULONG index, ULONG count, PLONG values)
{
    if (!values || !ParameterRangeFits(index, count, kShifterBlockValues)) {
        return STATUS_INVALID_PARAMETER;
    }
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    RtlCopyMemory(values, &m_Values.Values[index], count * sizeof(LONG));
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}

NTSTATUS C417REffectUnit::WriteParameters(ULONG index, ULONG count, const LONG* values)
{
    if (!values || !ParameterRangeFits(index, count, kShifterBlockValues)) {
        return STATUS_INVALID_PARAMETER;
    }
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    RtlCopyMemory(&m_Values.Values[index], values, count * sizeof(LONG));
    KeReleaseInStackQueuedSpinLock(&handle);
    for (ULONG k = index; k < index + count; ++k) {
        PersistValue(k);
    }
    // The shifter never changes while a block is processed.
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    Apply();
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}

NTSTATUS C417REffectUnit::GetParameterInfo(ULONG index, PLONG maximum, PLONG minimum, PLONG step)
{
    if (index >= kShifterBlockValues || !maximum || !minimum || !step) {
        return STATUS_INVALID_PARAMETER;
    }
    *maximum = MAXLONG;
    *minimum = static_cast<LONG>(0x80000000u);
    *step = 1;
    return STATUS_SUCCESS;
}

NTSTATUS C417REffectUnit::Start(const EngineFormat* format)
{
    if (!format || !m_Virtualizer) {
        return STATUS_INVALID_PARAMETER;
    }
    m_StreamFormat = *format;
    // The limiters work on the float planes of the stream's channels.
    EngineFormat limiterFormat = *format;
    limiterFormat.Format.wBitsPerSample = 32;
    limiterFormat.Format.nBlockAlign = static_cast<WORD>(format->Format.nChannels * sizeof(FLOAT));
    limiterFormat.Format.nAvgBytesPerSec = limiterFormat.Format.nBlockAlign * format->Format.nSamplesPerSec;
    if (format->Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        limiterFormat.Samples.wValidBitsPerSample = 32;
        limiterFormat.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    } else {
        limiterFormat.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    }
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    if (m_LimiterA) {
        m_LimiterA->SetFormat(&limiterFormat);
    }
    if (m_LimiterB) {
        m_LimiterB->SetFormat(&limiterFormat);
    }
    m_Virtualizer->SetSampleRate(format->Format.nSamplesPerSec);
    Apply();
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}

NTSTATUS C417REffectUnit::Reset()
{
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    if (m_LimiterA) {
        m_LimiterA->Reset();
    }
    if (m_LimiterB) {
        m_LimiterB->Reset();
    }
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}

NTSTATUS C417REffectUnit::Process(const EngineFormat* format, PVOID data, ULONG frames)
{
    const ULONG a = m_StreamFormat.Format.nSamplesPerSec / 1000;
    if (InterlockedExchange(&m_Changed, 0)) {
        InterlockedExchange(&m_Crossfade, m_Enable ? CrossfadeToProcessed : CrossfadeToBypass);
    }
    if (!m_Shifter || !m_Virtualizer || !format || !data || EffectiveFormatTag(*format) != WAVE_FORMAT_PCM) {
        return STATUS_SUCCESS;
    }
    // A block larger than the sets passes untouched.
    const ULONG channels = format->Format.nChannels;
    if (channels == 0 || channels > kEngineMaxChannels || frames > kEngineBlockFrames) {
        return STATUS_SUCCESS;
    }
    auto* const* engine = static_cast<FLOAT* const*>(data);
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    const SIZE_T bytes = frames * sizeof(FLOAT);
    for (ULONG c = 0; c < kEngineMaxChannels; ++c) {
        if (c < channels) {
            RtlCopyMemory(m_BypassSet[c], engine[c], bytes);
            RtlCopyMemory(m_ProcessedSet[c], engine[c], bytes);
        } else {
            RtlZeroMemory(m_BypassSet[c], bytes);
            RtlZeroMemory(m_ProcessedSet[c], bytes);
        }
    }
    RemapChannels(m_BypassSet, channels, 2, frames);
    m_LimiterB->Process(m_BypassSet, frames);

    m_Shifter->Process(m_ProcessedSet, m_ProcessedSet, frames);
    m_Virtualizer->Process(m_ProcessedSet, nullptr, frames);
    for (ULONG c = 0; c < channels; ++c) {
        for (ULONG i = 0; i < frames; ++i) {
            m_ProcessedSet[c][i] *= kProcessedGain;
        }
    }
    m_LimiterA->Process(m_ProcessedSet, frames);

    FLOAT* const* out = m_Enable ? m_ProcessedSet : m_BypassSet;
    const LONG state = InterlockedCompareExchange(&m_Crossfade, 0, 0);
    if ((state == CrossfadeToProcessed || state == CrossfadeToBypass) && a > 0) {
        ApplyBypassCrossfade(
            out, m_BypassSet, frames, 2 * a,
            state == CrossfadeToProcessed ? BypassCrossfadeDirection::ToProcessed : BypassCrossfadeDirection::ToBypass);
        InterlockedExchange(&m_Crossfade, CrossfadeSteady);
    }
    for (ULONG c = 0; c < channels; ++c) {
        RtlCopyMemory(engine[c], out[c], bytes);
    }
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}
