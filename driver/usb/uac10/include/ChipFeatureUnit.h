// CChipFeatureUnit: a feature unit of the MOLK and TIRP chips whose level values are in the chip's
// own units. It reads only the descriptor's bmaControls, addresses one channel per request and
// converts between the controls' 16.16 dB values and the device values with its family's row.
#pragma once
#include "Uac10FeatureMap.h"
#include "Uac10Unit.h"
#include "UnitControlInterfaces.h"

// How one chip unit class converts its two-byte level values, and the range it reports.
struct ChipLevelConversion {
    LONG (*Read)(SHORT raw);     // device value -> 16.16 dB
    SHORT (*Write)(LONG value);  // 16.16 dB -> device value
    LONG Maximum;
    LONG Minimum;
    LONG Step;
    // Bass, mid and treble are one signed byte in 1/4 dB (MOLK).
    BOOLEAN ByteTone;
};

// The two-byte device value that stands for minus infinity.
constexpr SHORT kChipMinusInfinity = static_cast<SHORT>(0x8000);

// The switch and level interfaces both have GetChannelCount with one signature but answer
// differently on these units: each part routes it to its own operation.
struct IChipSwitchPart : public IUnitSwitchControl {
    NTSTATUS GetChannelCount(ULONG selector, PULONG count) final { return SwitchChannelCount(selector, count); }
    virtual NTSTATUS SwitchChannelCount(ULONG selector, PULONG count) = 0;
};
struct IChipLevelPart : public IUnitLevelControl {
    NTSTATUS GetChannelCount(ULONG selector, PULONG count) final { return LevelChannelCount(selector, count); }
    virtual NTSTATUS LevelChannelCount(ULONG selector, PULONG count) = 0;
};

class CChipFeatureUnit : public IChipSwitchPart, public IChipLevelPart, public CUac10Unit {
public:
    CChipFeatureUnit(PUNKNOWN outerUnknown, ULONG id, const ChipLevelConversion& conversion, ULONG poolTag)
        : CUac10Unit(outerUnknown, id), m_Conversion(conversion), m_PoolTag(poolTag)
    {}

    DECLARE_STD_UNKNOWN();

    using CUsbUnitBase::Init;
    // Checks the descriptor, copies it, creates and chains the controls.
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);

    // IUnitSwitchControl: master channel only.
    NTSTATUS GetCur(ULONG selector, ULONG channel, PUCHAR value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, UCHAR value) override;
    // 1 for any selector of a feature unit descriptor.
    NTSTATUS SwitchChannelCount(ULONG selector, PULONG count) override;
    NTSTATUS CreateControls(PUNKNOWN hal) override;

    // IUnitLevelControl
    NTSTATUS GetCur(ULONG selector, ULONG channel, PLONG value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, LONG value) override;
    NTSTATUS GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution) override;
    // The logical channels offering the selector, or the master alone (count 1); none:
    // STATUS_UNSUCCESSFUL.
    NTSTATUS LevelChannelCount(ULONG selector, PULONG count) override;

    // Whether any bmaControls entry offers the selector.
    BOOLEAN HasControl(ULONG selector) const;

private:
    // The descriptor's bmaControls; these chips have no extension block.
    CFeatureControlMap Map() const { return CFeatureControlMap(View()); }
    // The entry of a level control channel: it must carry the control itself.
    NTSTATUS LevelPosition(ULONG selector, ULONG channel, PULONG position) const;
    BOOLEAN IsByteValue(ULONG selector) const;

    ChipLevelConversion m_Conversion;
    ULONG m_PoolTag;
};
