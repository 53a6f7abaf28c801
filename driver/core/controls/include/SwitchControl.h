// CSwitchControl: a node that holds one on/off byte per channel (mute, AGC, loudness, vendor
// switches), and the kind classes built on it.
#pragma once
#include "ControlInterfaces.h"
#include "UnitBase.h"

// Channels a control reports on a path of this endpoint type: the full count on stream,
// speaker, HDMI and line paths, at most two on every other.
ULONG ReportedChannelCount(ULONG channelCount, ULONG endpointType);

class CSwitchControl : public ISwitchControl, public IControlValue, public CUnitBase {
public:
    CSwitchControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind);
    ~CSwitchControl() override;

    DECLARE_STD_UNKNOWN();

    // ISwitchControl
    NTSTATUS GetValue(ULONG channel, PUCHAR value) override;
    NTSTATUS SetValue(ULONG channel, UCHAR value) override;
    NTSTATUS GetChannelCount(PULONG count) override;
    NTSTATUS Init(ULONG sourceId, ULONG channelCount) override;

    // IControlValue
    NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback) override;

    ULONG EndpointType() const { return m_EndpointType; }

protected:
    // Values of channelCount + 1 bytes (the last is spare) from the given pool and tag.
    NTSTATUS InitValues(ULONG sourceId, ULONG channelCount, POOL_TYPE poolType, ULONG tag);

    ULONG m_ChannelCount;
    PUCHAR m_Values;
    ULONG m_EndpointType;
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
