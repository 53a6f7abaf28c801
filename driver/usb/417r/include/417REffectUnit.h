// C417REffectUnit: the 417R family's virtual speaker placement, run by the driver on the render
// data. The channels go through the speaker shifter and the HRTF virtualizer, are raised by a
// fixed gain and limited; a limited stereo downmix is the bypass. Switching between the two
// cross-fades. Its 17 parameters (enable, then distance and angle of eight speakers) are a
// vendor node's values, persisted as "UnitNN_k".
#pragma once
#include <effects/HrtfVirtualizer.h>
#include <effects/SpeakerShifter.h>

#include "AudioProcessor.h"
#include "ChipEffectPaths.h"
#include "UsbNodes.h"

// {6B3D91E4-27A8-4C5F-9E01-B84F2D7C3A96}
DEFINE_GUID(NODETYPE_417R_SPEAKER_SHIFTER, 0x6b3d91e4, 0x27a8, 0x4c5f, 0x9e, 0x01, 0xb8, 0x4f, 0x2d, 0x7c, 0x3a, 0x96);

// Enable, then distance and angle per speaker in the shifter's order.
constexpr ULONG kShifterSpeakers = 8;
constexpr ULONG kShifterBlockValues = 1 + 2 * kShifterSpeakers;
struct SpeakerShifterBlock {
    LONG Values[kShifterBlockValues];
};

class C417REffectUnit : public IAudioProcessor, public CUsbVendorNode20 {
public:
    C417REffectUnit(PUNKNOWN outerUnknown, ULONG id);
    ~C417REffectUnit() override;

    DECLARE_STD_UNKNOWN();

    // bound: the output terminal behind which the unit sits; settings: the device whose
    // "Settings" key keeps the values.
    NTSTATUS Init(PAUDIOUNIT bound, PDEVICE_OBJECT settings);

    // IAudioProcessor
    NTSTATUS ReservedOne() override { return NotImplemented(); }
    NTSTATUS ReservedTwo() override { return NotImplemented(); }
    NTSTATUS Start(const EngineFormat* format) override;
    NTSTATUS Reset() override;
    NTSTATUS Process(const EngineFormat* format, PVOID data, ULONG frames) override;
    NTSTATUS Stop() override { return Reset(); }

    // IVendorNode20
    NTSTATUS ReadParameters(ULONG index, ULONG count, PLONG values) override;
    NTSTATUS WriteParameters(ULONG index, ULONG count, const LONG* values) override;
    NTSTATUS GetParameterInfo(ULONG index, PLONG maximum, PLONG minimum, PLONG step) override;

    // For tests: the values as last handed to the shifter.
    const SpeakerShifterBlock& Applied() const { return m_Applied; }

private:
    VOID Apply();
    VOID PersistValue(ULONG index);
    VOID ReadPersisted();

    PDEVICE_OBJECT m_Settings;
    volatile LONG m_Changed;
    LONG m_Enable;
    SpeakerShifterBlock m_Values;
    SpeakerShifterBlock m_Applied;
    CSpeakerShifter* m_Shifter;
    CHrtfVirtualizer* m_Virtualizer;
    CChipEffectPaths m_Paths;
    EngineFormat m_StreamFormat;
    KSPIN_LOCK m_Lock;
};
