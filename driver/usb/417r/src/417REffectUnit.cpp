/*
 * Keeps the unit's 17 values (enable at index 0, then distance at 1+2k and angle at 2+2k for
 * speaker k), stores each written value under the unit's "Settings" key and hands changed speakers
 * to the shifter. A write copies the values under m_Lock, stores them outside it, then runs Apply
 * under the lock again. Apply raises m_Changed when the enable value moves, and the next Process
 * turns that into a crossfade request. Init must run first. Process loads the block into m_Paths,
 * runs the shifter, the virtualizer, the gain and the limiter, and delivers with the enable value.
 */
#include "417REffectUnit.h"

#include "ControlPersistence.h"

namespace {
constexpr ULONG kEffectTag = PoolTag("417R");
constexpr LONG kDefaultDistance = 30;
constexpr LONG kDefaultAngles[kShifterSpeakers] = {-30, 30, -150, 150, 0, -100, 100, 15};
// The processed path is raised by about 4 dB before its limiter.
constexpr FLOAT kProcessedGain = 1.5848f;
constexpr LONG kFullCircle = 360;
constexpr LONG kHalfCircle = 180;

// Whole degrees into [-180, 180) by remainder, whatever the value.
LONG WrapAngle(LONG angle)
{
    // C++ remainder keeps the sign, so angle % 360 lies in (-360, 360), and adding 540 makes it
    // positive with no overflow for any LONG. For 190: (190 + 540) % 360 - 180 = -170. For -200:
    // (-200 + 540) % 360 - 180 = 160. For 180: 720 % 360 - 180 = -180.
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
      m_Enable(0),
      m_Values{},
      m_Applied{},
      m_Shifter(nullptr),
      m_Virtualizer(nullptr),
      m_StreamFormat{}
{
    // m_Lock guards m_Values, m_Applied, m_Paths, the shifter and the virtualizer against each
    // other's callers.
    KeInitializeSpinLock(&m_Lock);
}

C417REffectUnit::~C417REffectUnit()
{
    // Init can fail with only part of these built, so each pointer is checked before Free.
    if (m_Shifter) {
        m_Shifter->Free();
    }
    DeleteInPool(m_Shifter);
    if (m_Virtualizer) {
        m_Virtualizer->Free();
    }
    DeleteInPool(m_Virtualizer);
}

NTSTATUS C417REffectUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    NTSTATUS status = CUsbVendorNode20::NonDelegatingQueryInterface(iid, object);
    // IAudioProcessor is offered only when the base node does not answer the query itself.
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

    NTSTATUS status = m_Paths.AllocateSets(kEffectTag);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    m_Shifter = NewInPool<CSpeakerShifter>(NonPagedPoolNx, kEffectTag);
    m_Virtualizer = NewInPool<CHrtfVirtualizer>(NonPagedPoolNx, kEffectTag);
    // Allocate runs only once both objects exist. On failure the objects already created stay in
    // place for the destructor to release.
    if (!m_Shifter || !m_Virtualizer || !m_Shifter->Allocate() || !m_Virtualizer->Allocate()) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    status = m_Paths.AllocateLimiters(kEffectTag);
    if (!NT_SUCCESS(status)) {
        return status;
    }

    // The enable value stays 0 from the constructor. For speaker k = 3 the distance goes to index
    // 7 and the angle to index 8.
    for (ULONG k = 0; k < kShifterSpeakers; ++k) {
        m_Values.Values[1 + 2 * k] = kDefaultDistance;
        m_Values.Values[2 + 2 * k] = kDefaultAngles[k];
    }
    // m_Applied starts zeroed and every default distance is 30, so this first Apply hands all
    // eight speakers to the shifter. Enable is unchanged at 0, so no crossfade is requested.
    Apply();
    // The stored values take effect at the next Start.
    ReadPersisted();
    ULONG source = 0;
    return SetSourceIds(1, &source);
}

VOID C417REffectUnit::ReadPersisted()
{
    CControlSettings store;
    store.Bind(m_Settings);
    if (!NT_SUCCESS(store.FormSingleName(m_Id))) {
        return;
    }
    for (ULONG k = 0; k < kShifterBlockValues; ++k) {
        LONG value = 0;
        // Each index is read on its own, and a value that is missing or unreadable keeps its
        // default.
        if (NT_SUCCESS(store.ReadChannel(k, &value, sizeof(value)))) {
            m_Values.Values[k] = value;
        }
    }
}

// Best effort: a value that cannot be stored is not reported.
VOID C417REffectUnit::PersistValue(ULONG index)
{
    CControlSettings store;
    store.Bind(m_Settings);
    LONG value = m_Values.Values[index];
    if (NT_SUCCESS(store.FormSingleName(m_Id))) {
        store.WriteChannel(index, &value, sizeof(value));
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
        // Only speakers whose distance or angle differs from the last applied block reach the
        // shifter, so the others keep their current pan.
        if (distance != m_Applied.Values[1 + 2 * k] || angle != m_Applied.Values[2 + 2 * k]) {
            SetSpeakerFromBlock(m_Shifter, k, distance, angle);
        }
    }
    // InterlockedExchange returns the old enable value. The compare-exchange sets m_Changed only
    // from 0, so several toggles before the next Process give one request, made with the enable
    // value at that moment.
    const LONG previous = InterlockedExchange(&m_Enable, m_Values.Values[0]);
    if (previous != m_Values.Values[0]) {
        InterlockedCompareExchange(&m_Changed, 1, 0);
    }
    // This snapshot is what the next Apply compares against.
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
    // Each written index is stored by its own index, between the two holds of the lock.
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
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    m_Paths.SetStreamFormat(*format);
    m_Virtualizer->SetSampleRate(format->Format.nSamplesPerSec);
    // Picks up the values that ReadPersisted loaded during Init, and any written since.
    Apply();
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}

NTSTATUS C417REffectUnit::Reset()
{
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    // Stop also comes here, so stopping clears the limiters' state.
    m_Paths.ResetLimiters();
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}

NTSTATUS C417REffectUnit::Process(const EngineFormat* format, PVOID data, ULONG frames)
{
    // The flag is consumed before the size check, so the crossfade is requested even for a block
    // that then passes untouched.
    if (InterlockedExchange(&m_Changed, 0)) {
        m_Paths.RequestCrossfade(m_Enable != 0);
    }
    // A block larger than the sets passes untouched.
    if (!m_Shifter || !m_Virtualizer || !format || !data || !CChipEffectPaths::Fits(*format, frames)) {
        return STATUS_SUCCESS;
    }
    const ULONG channels = format->Format.nChannels;
    auto* const* engine = static_cast<FLOAT* const*>(data);
    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&m_Lock, &handle);
    m_Paths.Load(engine, channels, frames);
    FLOAT* const* processed = m_Paths.Processed();
    // The shifter works in place on the copies held in m_Paths, never on the engine's planes.
    m_Shifter->Process(processed, processed, frames);
    m_Virtualizer->Process(processed, nullptr, frames);
    for (ULONG c = 0; c < channels; ++c) {
        for (ULONG i = 0; i < frames; ++i) {
            // 1.5848 is 10^(4/20), the 4 dB rise.
            processed[c][i] *= kProcessedGain;
        }
    }
    m_Paths.LimitProcessed(frames);
    // Deliver writes the result back into the engine's planes and gets the enable value and the
    // stream's sample rate.
    m_Paths.Deliver(engine, channels, frames, m_Enable != 0, m_StreamFormat.Format.nSamplesPerSec);
    KeReleaseInStackQueuedSpinLock(&handle);
    return STATUS_SUCCESS;
}
