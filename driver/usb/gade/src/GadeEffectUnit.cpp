#include "GadeEffectUnit.h"

#include <ntstrsafe.h>

#include <effects/BypassCrossfade.h>
#include <effects/ChannelFold.h>

#include "SettingsStore.h"

namespace {
constexpr ULONG kEffectTag = PoolTag("QELT");
constexpr ULONG kSetBytes = kEngineMaxChannels * kEngineBlockFrames * sizeof(FLOAT);
constexpr FLOAT kProcessedLimiterGain = 2.0f;
constexpr FLOAT kBypassLimiterGain = 1.0f;
constexpr LONG kShaperCode = 3;
constexpr LONG kLargestType = 2;
constexpr ULONG kDefaultShaperRate = 44100;
constexpr SIZE_T kValueNameChars = 16;

enum Crossfade : LONG { CrossfadeNone, CrossfadeSteady, CrossfadeToProcessed, CrossfadeToBypass };

WAVEFORMATEX FloatFormat(ULONG channels, ULONG rate)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 32;
    format.nBlockAlign = static_cast<WORD>(channels * sizeof(FLOAT));
    format.nAvgBytesPerSec = format.nBlockAlign * rate;
    return format;
}
}  // namespace

CGADEEffectUnit::CGADEEffectUnit(PUNKNOWN outerUnknown, ULONG id)
    : CUsbVendorNode25(outerUnknown, id),
      m_SettingsDevice(nullptr),
      m_Crossfade(CrossfadeNone),
      m_BypassSet{},
      m_ProcessedSet{},
      m_Values{},
      m_Shaper(nullptr),
      m_LimiterA(nullptr),
      m_LimiterB(nullptr)
{
    KeInitializeSpinLock(&m_Lock);
}

CGADEEffectUnit::~CGADEEffectUnit()
{
    if (m_BypassSet[0]) {
        FreePool(m_BypassSet[0]);
    }
    if (m_ProcessedSet[0]) {
        FreePool(m_ProcessedSet[0]);
    }
    if (m_LimiterA) {
        m_LimiterA->Free();
    }
    DeleteInPool(m_LimiterA);
    if (m_LimiterB) {
        m_LimiterB->Free();
    }
    DeleteInPool(m_LimiterB);
    DeleteInPool(m_Shaper);
}

// Without memory for its objects the unit stays in the tree and passes the data untouched.
NTSTATUS CGADEEffectUnit::Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settings)
{
    m_ParameterCount = kShaperBlockValues;
    m_Identity = NODETYPE_GADE_SPEAKER_SHAPER;
    m_SettingsDevice = settings;
    NTSTATUS status = CUsbVendorNode25::Init(unit, settings, selector);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The stored switch value comes into force with the first block.
    MarkChanged();
    m_BypassSet[0] = static_cast<FLOAT*>(AllocateZeroedPool(NonPagedPoolNx, kSetBytes, kEffectTag));
    m_ProcessedSet[0] = static_cast<FLOAT*>(AllocateZeroedPool(NonPagedPoolNx, kSetBytes, kEffectTag));
    if (!m_BypassSet[0] || !m_ProcessedSet[0]) {
        return status;
    }
    for (ULONG c = 1; c < kEngineMaxChannels; ++c) {
        m_BypassSet[c] = m_BypassSet[0] + c * kEngineBlockFrames;
        m_ProcessedSet[c] = m_ProcessedSet[0] + c * kEngineBlockFrames;
    }
    m_LimiterA = NewInPool<CDspLimiter>(NonPagedPoolNx, kEffectTag);
    m_LimiterB = NewInPool<CDspLimiter>(NonPagedPoolNx, kEffectTag);
    if (!m_LimiterA || !m_LimiterB || !m_LimiterA->Allocate() || !m_LimiterB->Allocate()) {
        return status;
    }
    m_LimiterA->SetRampMode(0);
    m_LimiterA->SetGain(kProcessedLimiterGain);
    m_LimiterA->SetCeiling(1.0f);
    m_LimiterB->SetRampMode(0);
    m_LimiterB->SetGain(kBypassLimiterGain);
    m_LimiterB->SetCeiling(1.0f);
    CSpeakerShaper* shaper = NewInPool<CSpeakerShaper>(NonPagedPoolNx, kEffectTag);
    if (!shaper) {
        return status;
    }
    WAVEFORMATEX format = FloatFormat(2, kDefaultShaperRate);
    shaper->SetFormat(&format);
    shaper->SetEnable(1);
    shaper->SetMode(0);
    shaper->SetPrimaryCode(kShaperCode);
    shaper->SetSecondaryCode(kShaperCode);
    shaper->SetFirType(0);
    m_Shaper = shaper;

    m_Values.Type = m_Shaper->GetPrimaryType();
    m_Values.Flag = m_Shaper->GetPrimaryFlag();
    LONG* values[kShaperBlockValues] = {&m_Values.Type, &m_Values.Flag};
    for (ULONG k = 0; k < kShaperBlockValues; ++k) {
        WCHAR name[kValueNameChars];
        LONG value = 0;
        if (NT_SUCCESS(RtlStringCchPrintfW(name, kValueNameChars, u"%s%02d_%u", u"Unit", m_Id, k)) &&
            NT_SUCCESS(AccessSetting(settings, SettingsRead, &value, sizeof(value), name))) {
            *values[k] = value;
        }
    }
    SetShaperFlag(m_Values.Flag);
    if (m_Values.Type >= 0 && m_Values.Type <= kLargestType) {
        SetShaperType(m_Values.Type);
    }
    return status;
}

// The live parameter set is the secondary one in secondary mode, else the primary one.
VOID CGADEEffectUnit::SetShaperType(LONG type)
{
    if (m_Shaper->GetMode()) {
        if (m_Shaper->GetSecondaryType() != type) {
            m_Shaper->SetSecondaryType(type);
        }
    } else if (m_Shaper->GetPrimaryType() != type) {
        m_Shaper->SetPrimaryType(type);
    }
}

VOID CGADEEffectUnit::SetShaperFlag(LONG flag)
{
    const LONG applied = flag != 0;
    if (m_Shaper->GetSecondaryFlag() != applied) {
        m_Shaper->SetSecondaryFlag(applied);
    }
    if (m_Shaper->GetPrimaryFlag() != applied) {
        m_Shaper->SetPrimaryFlag(applied);
    }
}

VOID CGADEEffectUnit::PersistValue(ULONG index, LONG value)
{
    WCHAR name[kValueNameChars];
    if (NT_SUCCESS(RtlStringCchPrintfW(name, kValueNameChars, u"%s%02d_%u", u"Unit", m_Id, index))) {
        AccessSetting(m_SettingsDevice, SettingsWrite, &value, sizeof(value), name);
    }
}

NTSTATUS CGADEEffectUnit::ReadParameters(ULONG index, ULONG count, PLONG values)
{
    if (!values || !ParameterRangeFits(index, count, kShaperBlockValues)) {
        return STATUS_INVALID_PARAMETER;
    }
    const LONG block[kShaperBlockValues] = {m_Values.Type, m_Values.Flag};
    RtlCopyMemory(values, block + index, count * sizeof(LONG));
    return STATUS_SUCCESS;
}

NTSTATUS CGADEEffectUnit::WriteParameters(ULONG index, ULONG count, const LONG* values)
{
    if (!values || count == 0 || !ParameterRangeFits(index, count, kShaperBlockValues)) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = STATUS_INVALID_PARAMETER;
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    for (ULONG i = 0; i < count; ++i) {
        const LONG value = values[i];
        if (index + i == 0) {
            if (value == m_Values.Type) {
                status = STATUS_SUCCESS;
            } else if (value >= 0 && value <= kLargestType) {
                if (m_Shaper) {
                    SetShaperType(value);
                }
                status = STATUS_SUCCESS;
            }
        } else {
            if (value != m_Values.Flag && m_Shaper) {
                SetShaperFlag(value);
            }
            status = STATUS_SUCCESS;
        }
    }
    if (NT_SUCCESS(status)) {
        for (ULONG i = 0; i < count; ++i) {
            (index + i == 0 ? m_Values.Type : m_Values.Flag) = values[i];
        }
    }
    KeReleaseInStackQueuedSpinLock(&handle);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    for (ULONG i = 0; i < count; ++i) {
        PersistValue(index + i, values[i]);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CGADEEffectUnit::Start(const EngineFormat* format)
{
    CUsbVendorNode25::Start(format);
    if (!format) {
        return STATUS_SUCCESS;
    }
    const ULONG channels = format->Format.nChannels;
    const ULONG rate = format->Format.nSamplesPerSec;
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    if (m_Shaper) {
        WAVEFORMATEX shaperFormat = FloatFormat(channels, rate);
        m_Shaper->SetFormat(&shaperFormat);
    }
    EngineFormat limiterFormat = *format;
    limiterFormat.Format.wBitsPerSample = 32;
    limiterFormat.Format.nBlockAlign = static_cast<WORD>(channels * sizeof(FLOAT));
    limiterFormat.Format.nAvgBytesPerSec = limiterFormat.Format.nBlockAlign * rate;
    if (format->Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        limiterFormat.Samples.wValidBitsPerSample = 32;
        limiterFormat.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    } else {
        limiterFormat.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    }
    if (m_LimiterA && m_LimiterB) {
        m_LimiterA->SetFormat(&limiterFormat);
        m_LimiterB->SetFormat(&limiterFormat);
    }
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}

NTSTATUS CGADEEffectUnit::Reset()
{
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    if (m_LimiterA && m_LimiterB) {
        m_LimiterA->Reset();
        m_LimiterB->Reset();
    }
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}

NTSTATUS CGADEEffectUnit::Process(const EngineFormat* format, PVOID data, ULONG frames)
{
    const ULONG a = m_StreamFormat.Format.nSamplesPerSec / 1000;
    BOOLEAN noticed = FALSE;
    if (TakeEffectChange() && m_Shaper) {
        TakeValueSnapshot();
        InterlockedExchange(&m_Crossfade, Snapshot() ? CrossfadeToProcessed : CrossfadeToBypass);
        noticed = TRUE;
    }
    if (!m_Shaper || !format || !data || EffectiveFormatTag(*format) != WAVE_FORMAT_PCM) {
        return STATUS_SUCCESS;
    }
    const ULONG channels = format->Format.nChannels;
    if (channels == 0 || channels > kEngineMaxChannels || frames > kEngineBlockFrames) {
        return STATUS_SUCCESS;
    }
    auto* const* engine = static_cast<FLOAT* const*>(data);
    const BOOLEAN enabled = Snapshot() != 0;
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
    m_Shaper->Process(m_ProcessedSet, frames);
    m_LimiterA->Process(m_ProcessedSet, frames);

    // Surround streams fade the processed signal out in the block where the switch went off.
    const BOOLEAN surround = channels >= 6;
    FLOAT* const* out = enabled || (surround && noticed) ? m_ProcessedSet : m_BypassSet;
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
