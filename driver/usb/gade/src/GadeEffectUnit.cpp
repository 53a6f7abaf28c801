/*
 * Runs the render channels through a speaker shaper and limiters, and exposes the shaper's type
 * and flag as two parameters. Init builds the shaper with fixed codes at a stereo 44.1 kHz float
 * format, then applies stored values. Start reformats it to the stream, and Process loads the
 * channels into m_Paths, shapes and limits them, and lets Deliver pick between the processed path
 * and the bypass. WriteParameters, Start, Reset and Process all take m_Lock around the shaper and
 * paths.
 */
#include "GadeEffectUnit.h"

#include "ControlPersistence.h"

namespace {
constexpr ULONG kEffectTag = PoolTag("QELT");
constexpr LONG kShaperCode = 3;
// Types outside 0..kLargestType are refused by WriteParameters and left unapplied when read from
// settings.
constexpr LONG kLargestType = 2;
constexpr ULONG kDefaultShaperRate = 44100;

// Describes 32-bit float samples; e.g. 2 channels at 44100 Hz give nBlockAlign 8 and
// nAvgBytesPerSec 352800.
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
    : CUsbVendorNode25(outerUnknown, id), m_SettingsDevice(nullptr), m_Values{}, m_Shaper(nullptr)
{
    KeInitializeSpinLock(&m_Lock);
}

CGADEEffectUnit::~CGADEEffectUnit() { DeleteInPool(m_Shaper); }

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
    if (!NT_SUCCESS(m_Paths.AllocateSets(kEffectTag)) || !NT_SUCCESS(m_Paths.AllocateLimiters(kEffectTag))) {
        return status;
    }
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
    // m_Shaper is set only after full configuration; while it stays null, Process returns before
    // touching data.
    m_Shaper = shaper;

    // The shaper's own primary values are the fallback for any value the settings store lacks.
    m_Values.Type = m_Shaper->GetPrimaryType();
    m_Values.Flag = m_Shaper->GetPrimaryFlag();
    LONG* values[kShaperBlockValues] = {&m_Values.Type, &m_Values.Flag};
    CControlSettings store;
    store.Bind(settings);
    // Stored channel k fills one field: k = 0 the type, k = 1 the flag.
    if (NT_SUCCESS(store.FormSingleName(m_Id))) {
        for (ULONG k = 0; k < kShaperBlockValues; ++k) {
            LONG value = 0;
            if (NT_SUCCESS(store.ReadChannel(k, &value, sizeof(value)))) {
                *values[k] = value;
            }
        }
    }
    // The flag is applied before the type. A stored type outside 0..2 stays in m_Values, but the
    // shaper keeps its default type.
    SetShaperFlag(m_Values.Flag);
    if (m_Values.Type >= 0 && m_Values.Type <= kLargestType) {
        SetShaperType(m_Values.Type);
    }
    return status;
}

// The live parameter set is the secondary one in secondary mode, else the primary one.
VOID CGADEEffectUnit::SetShaperType(LONG type)
{
    // Only the set that the current mode plays is changed.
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
    // Any nonzero flag becomes 1, e.g. 5 gives 1. Both sets get it, so either mode plays it.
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
    CControlSettings store;
    store.Bind(m_SettingsDevice);
    if (NT_SUCCESS(store.FormSingleName(m_Id))) {
        store.WriteChannel(index, &value, sizeof(value));
    }
}

NTSTATUS CGADEEffectUnit::ReadParameters(ULONG index, ULONG count, PLONG values)
{
    // The range must lie within the two values; e.g. index 1, count 1 copies only Flag.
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
    // Starts as a failure; any accepted value turns it to success.
    NTSTATUS status = STATUS_INVALID_PARAMETER;
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    for (ULONG i = 0; i < count; ++i) {
        const LONG value = values[i];
        // Index 0 is the type; the range check leaves index 1, the flag, as the only other case.
        if (index + i == 0) {
            if (value == m_Values.Type) {
                status = STATUS_SUCCESS;
            } else if (value >= 0 && value <= kLargestType) {
                // Without a shaper the value is still accepted and recorded.
                if (m_Shaper) {
                    SetShaperType(value);
                }
                status = STATUS_SUCCESS;
            }
        } else {
            // Compares with the raw stored flag, so writing 5 over 1 reaches SetShaperFlag, which
            // finds nothing to change.
            if (value != m_Values.Flag && m_Shaper) {
                SetShaperFlag(value);
            }
            status = STATUS_SUCCESS;
        }
    }
    // m_Values changes only after every value has been handled, still under the lock.
    if (NT_SUCCESS(status)) {
        for (ULONG i = 0; i < count; ++i) {
            (index + i == 0 ? m_Values.Type : m_Values.Flag) = values[i];
        }
    }
    KeReleaseInStackQueuedSpinLock(&handle);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // Each written value is persisted under its own index, and only after the lock is released.
    for (ULONG i = 0; i < count; ++i) {
        PersistValue(index + i, values[i]);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CGADEEffectUnit::Start(const EngineFormat* format)
{
    // The base Start runs even for a null format; then the shaper and paths keep their previous
    // format.
    CUsbVendorNode25::Start(format);
    if (!format) {
        return STATUS_SUCCESS;
    }
    const ULONG channels = format->Format.nChannels;
    const ULONG rate = format->Format.nSamplesPerSec;
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    if (m_Shaper) {
        // Replaces the 2-channel 44.1 kHz format from Init with the stream's channels and rate.
        WAVEFORMATEX shaperFormat = FloatFormat(channels, rate);
        m_Shaper->SetFormat(&shaperFormat);
    }
    m_Paths.SetStreamFormat(*format);
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}

NTSTATUS CGADEEffectUnit::Reset()
{
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    // Only the limiters' state is cleared; Stop ends here too.
    m_Paths.ResetLimiters();
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}

NTSTATUS CGADEEffectUnit::Process(const EngineFormat* format, PVOID data, ULONG frames)
{
    BOOLEAN noticed = FALSE;
    // The change is consumed here. Because Init marked it, the first block cross-fades to the
    // stored switch value.
    if (TakeEffectChange() && m_Shaper) {
        TakeValueSnapshot();
        m_Paths.RequestCrossfade(Snapshot() != 0);
        noticed = TRUE;
    }
    // Any early return leaves the engine's data exactly as given.
    if (!m_Shaper || !format || !data || !CChipEffectPaths::Fits(*format, frames)) {
        return STATUS_SUCCESS;
    }
    const ULONG channels = format->Format.nChannels;
    auto* const* engine = static_cast<FLOAT* const*>(data);
    const BOOLEAN enabled = Snapshot() != 0;
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    m_Paths.Load(engine, channels, frames);
    m_Shaper->Process(m_Paths.Processed(), frames);
    m_Paths.LimitProcessed(frames);
    // Surround streams fade the processed signal out in the block where the switch went off.
    const BOOLEAN surround = channels >= 6;
    // noticed holds only for the block where the change was taken. E.g. 8 channels switched off:
    // enabled is FALSE, noticed TRUE, so Deliver still gets TRUE once. A 4-channel stream gets
    // FALSE at once.
    m_Paths.Deliver(engine, channels, frames, enabled || (surround && noticed), m_StreamFormat.Format.nSamplesPerSec);
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}
