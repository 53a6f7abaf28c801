// CSwitchControl: a node that holds one on/off byte per channel (mute, AGC, loudness, vendor
// switches), and the kind classes built on it.
#pragma once
#include "ChannelControl.h"

class CSwitchControl : public TChannelControl<ISwitchControl, IID_ISwitchControl, UCHAR> {
public:
    CSwitchControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind) : TChannelControl(outerUnknown, id, kind) {}

    // ISwitchControl
    NTSTATUS GetValue(ULONG channel, PUCHAR value) override;
    NTSTATUS SetValue(ULONG channel, UCHAR value) override;
    // The values are non-paged: the stream path reads them at raised IRQL.
    NTSTATUS Init(ULONG sourceId, ULONG channelCount) override;
};

#define DECLARE_SWITCH_KIND(name, kind)                                                   \
    class name : public CSwitchControl {                                                  \
    public:                                                                               \
        name(PUNKNOWN outerUnknown, ULONG id) : CSwitchControl(outerUnknown, id, kind) {} \
    }

DECLARE_SWITCH_KIND(CMuteControl, UnitKindMute);
DECLARE_SWITCH_KIND(CAgcControl, UnitKindAgc);
DECLARE_SWITCH_KIND(CLoudnessControl, UnitKindLoudness);
DECLARE_SWITCH_KIND(CVendorSwitch18, UnitKindVendorSwitch18);
DECLARE_SWITCH_KIND(CVendorSwitch22, UnitKindVendorSwitch22);
DECLARE_SWITCH_KIND(CVendorSwitch23, UnitKindVendorSwitch23);
DECLARE_SWITCH_KIND(CVendorSwitch24, UnitKindVendorSwitch24);
