// CLevelControl: a node that holds one signed 32-bit value per channel (16.16 dB for volume and
// tone controls) with a range, and the kind classes built on it.
#pragma once
#include "ChannelControl.h"

// The value standing for minus infinity.
constexpr LONG kLevelMinusInfinity = static_cast<LONG>(0x80000000u);

class CLevelControl : public TChannelControl<ILevelControl, IID_ILevelControl, LONG> {
public:
    CLevelControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind);

    // ILevelControl. The base accepts channels up to and including the channel count: the last
    // index is the spare entry.
    NTSTATUS GetValue(ULONG channel, PLONG value) override;
    NTSTATUS SetValue(ULONG channel, LONG value) override;
    NTSTATUS GetRange(PLONG maximum, PLONG minimum, PLONG step) override;
    // The values are paged.
    NTSTATUS Init(ULONG sourceId, ULONG channelCount, LONG maximum, LONG minimum, LONG step) override;

protected:
    LONG m_Maximum;
    LONG m_Minimum;
    LONG m_Step;
};

#define DECLARE_LEVEL_KIND(name, kind)                                                   \
    class name : public CLevelControl {                                                  \
    public:                                                                              \
        name(PUNKNOWN outerUnknown, ULONG id) : CLevelControl(outerUnknown, id, kind) {} \
    }

DECLARE_LEVEL_KIND(CVolumeControl, UnitKindVolume);
DECLARE_LEVEL_KIND(CBassControl, UnitKindBass);
DECLARE_LEVEL_KIND(CMidControl, UnitKindMid);
DECLARE_LEVEL_KIND(CTrebleControl, UnitKindTreble);
DECLARE_LEVEL_KIND(CVendorLevel8, UnitKindVendorLevel);
