// CGADEEffectUnit: the GADE family's speaker shaping, run by the driver on the render data. The
// channels go through the speaker shaper and are limited; a limited stereo downmix is the
// bypass, and the feature unit's vendor switch 0x8C turns the effect on and off with a
// cross-fade. Its two parameters (shaper type and flag) are persisted as "UnitNN_k".
#pragma once
#include <effects/SpeakerShaper.h>

#include "ChipEffectPaths.h"
#include "UsbNodes.h"

// {6B2D94E0-3F7A-4C15-8E6D-A1C9F04B27D8}: also the virtual-surround identity the panel compares.
DEFINE_GUID(NODETYPE_GADE_SPEAKER_SHAPER, 0x6b2d94e0, 0x3f7a, 0x4c15, 0x8e, 0x6d, 0xa1, 0xc9, 0xf0, 0x4b, 0x27, 0xd8);

constexpr ULONG kShaperBlockValues = 2;
struct SpeakerShaperBlock {
    LONG Type;
    LONG Flag;
};

class CGADEEffectUnit : public CUsbVendorNode25 {
public:
    CGADEEffectUnit(PUNKNOWN outerUnknown, ULONG id);
    ~CGADEEffectUnit() override;

    // unit: the feature unit whose switch 0x8C turns the effect on.
    NTSTATUS Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settings);

    // IAudioProcessor
    NTSTATUS ReservedOne() override { return STATUS_SUCCESS; }
    NTSTATUS ReservedTwo() override { return STATUS_SUCCESS; }
    NTSTATUS Start(const EngineFormat* format) override;
    NTSTATUS Reset() override;
    NTSTATUS Process(const EngineFormat* format, PVOID data, ULONG frames) override;
    NTSTATUS Stop() override { return Reset(); }

    // IVendorNode25
    NTSTATUS ReadParameters(ULONG index, ULONG count, PLONG values) override;
    NTSTATUS WriteParameters(ULONG index, ULONG count, const LONG* values) override;

    const CSpeakerShaper* Shaper() const { return m_Shaper; }

private:
    VOID SetShaperType(LONG type);
    VOID SetShaperFlag(LONG flag);
    VOID PersistValue(ULONG index, LONG value);

    PDEVICE_OBJECT m_SettingsDevice;
    SpeakerShaperBlock m_Values;
    CSpeakerShaper* m_Shaper;
    CChipEffectPaths m_Paths;
    KSPIN_LOCK m_Lock;
};
