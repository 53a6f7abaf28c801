// Private interfaces of the topology's control nodes, the jack record of terminal nodes and
// the control-change record of the adapter's callback bus.
#pragma once
#include "EndpointTypes.h"
#include "HalInterfaces.h"

// Node kinds beyond the shared ones of AudioUnit.h.
enum ControlNodeKind : ULONG {
    UnitKindVendorSwitch18 = 18,
    UnitKindVendorNode20 = 20,
    UnitKindVendorSwitch22 = 22,
    UnitKindVendorSwitch23 = 23,
    UnitKindVendorSwitch24 = 24,
    UnitKindVendorNode25 = 25,
};

// A terminal may take at most this many endpoint types.
constexpr ULONG kMaxTerminalTypes = 5;

// Jack description of a terminal node (36 bytes).
struct JackRecord {
    ULONG ChannelMapping;
    ULONG Color;  // 0x00RRGGBB
    ULONG ConnectionType;
    ULONG GeoLocation;
    ULONG GenLocation;
    ULONG PortConnection;
    ULONG Flags;       // bit 0: no presence detection
    ULONG Connected;   // only the low byte is read
    ULONG UnitStatus;  // kept by the unit that fills the record
};
static_assert(sizeof(JackRecord) == 36, "JackRecord is nine 32-bit words");
constexpr ULONG kJackNoPresenceDetection = 1;

// Record raised on the adapter's bus when a control's value changed.
struct ControlChangeNotification {
    ULONG Code;   // kControlChangeValue
    ULONG Count;  // 1
    ULONG NodeId;
    ULONGLONG Reserved;
};
constexpr ULONG kControlChangeValue = 1;

// {1A7F3C20-4D6B-4E85-9C12-6B0A2E4D8F21}
DEFINE_GUID(IID_ISwitchControl, 0x1a7f3c20, 0x4d6b, 0x4e85, 0x9c, 0x12, 0x6b, 0x0a, 0x2e, 0x4d, 0x8f, 0x21);
struct ISwitchControl : public IUnknown {
    virtual NTSTATUS GetValue(ULONG channel, PUCHAR value) = 0;
    virtual NTSTATUS SetValue(ULONG channel, UCHAR value) = 0;
    virtual NTSTATUS GetChannelCount(PULONG count) = 0;
    virtual NTSTATUS Init(ULONG sourceId, ULONG channelCount) = 0;
};

// {2B803D31-5E7C-4F96-AD23-7C1B3F5E9032}
DEFINE_GUID(IID_IControlValue, 0x2b803d31, 0x5e7c, 0x4f96, 0xad, 0x23, 0x7c, 0x1b, 0x3f, 0x5e, 0x90, 0x32);
struct IControlValue : public IUnknown {
    // callback: the adapter's bus on which the change is announced, or null for none.
    virtual NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback) = 0;
};

// {3C914E42-6F8D-4AA7-BE34-8D2C406FA143}
DEFINE_GUID(IID_ILevelControl, 0x3c914e42, 0x6f8d, 0x4aa7, 0xbe, 0x34, 0x8d, 0x2c, 0x40, 0x6f, 0xa1, 0x43);
struct ILevelControl : public IUnknown {
    virtual NTSTATUS GetValue(ULONG channel, PLONG value) = 0;
    virtual NTSTATUS SetValue(ULONG channel, LONG value) = 0;
    virtual NTSTATUS GetRange(PLONG maximum, PLONG minimum, PLONG step) = 0;
    virtual NTSTATUS GetChannelCount(PULONG count) = 0;
    virtual NTSTATUS Init(ULONG sourceId, ULONG channelCount, LONG maximum, LONG minimum, LONG step) = 0;
};

// The terminal type a terminal or a terminal-type node shows, chosen from the types it offers.
struct ITerminalTypeChoice : public IUnknown {
    virtual NTSTATUS GetType(PULONG type) = 0;
    virtual NTSTATUS GetTypeCount(PULONG count) = 0;
    // types: room for kMaxTerminalTypes codes.
    virtual NTSTATUS GetTypes(PULONG types) = 0;
    virtual NTSTATUS SetType(ULONG type) = 0;
};

// {4DA25F53-709E-4BB8-8F45-9E3D5170B254}
DEFINE_GUID(IID_ITerminalNode, 0x4da25f53, 0x709e, 0x4bb8, 0x8f, 0x45, 0x9e, 0x3d, 0x51, 0x70, 0xb2, 0x54);
struct ITerminalNode : public ITerminalTypeChoice {
    virtual NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) = 0;
    virtual NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) = 0;
    virtual NTSTATUS GetEngineInfo(EngineInfo* info) = 0;
    virtual NTSTATUS SetEngineInfo(const EngineInfo* info) = 0;
};

// {5EB36064-81AF-4CC9-9056-AF4E6281C365}
DEFINE_GUID(IID_IMixerMode, 0x5eb36064, 0x81af, 0x4cc9, 0x90, 0x56, 0xaf, 0x4e, 0x62, 0x81, 0xc3, 0x65);
struct IMixerMode : public IUnknown {
    virtual NTSTATUS SetInputMode(UCHAR inputMode) = 0;
};

// {6FC47175-92B0-4DDA-A167-B05F7392D476}
DEFINE_GUID(IID_IClockNode, 0x6fc47175, 0x92b0, 0x4dda, 0xa1, 0x67, 0xb0, 0x5f, 0x73, 0x92, 0xd4, 0x76);
struct IClockNode : public IUnknown {
    virtual NTSTATUS GetClockIds(PULONG count, PULONG ids) = 0;
    virtual NTSTATUS GetClockCount(PULONG count) = 0;
    virtual NTSTATUS SelectClock(ULONG clockId) = 0;
    virtual NTSTATUS GetSelectedClock(PULONG clockId) = 0;
    virtual NTSTATUS IsClockValid(PUCHAR valid) = 0;
    virtual NTSTATUS SetClockList(ULONG count, const ULONG* ids) = 0;
};
constexpr ULONG kMaxClockIds = 30;

// {70D58286-A3C1-4EEB-B278-C16084A3E587}
DEFINE_GUID(IID_ITerminalTypeNode, 0x70d58286, 0xa3c1, 0x4eeb, 0xb2, 0x78, 0xc1, 0x60, 0x84, 0xa3, 0xe5, 0x87);
struct ITerminalTypeNode : public ITerminalTypeChoice {
    virtual ULONG GetChanged() = 0;
    virtual VOID ClearChanged() = 0;
    virtual NTSTATUS AddListener(IControlValue* listener) = 0;
    virtual NTSTATUS Init(ULONG sourceId, ULONG typeCount, const ULONG* types) = 0;
};

// {81E69397-B4D2-4FFC-8389-D27195B4F698}
DEFINE_GUID(IID_IVendorNode20, 0x81e69397, 0xb4d2, 0x4ffc, 0x83, 0x89, 0xd2, 0x71, 0x95, 0xb4, 0xf6, 0x98);
struct IVendorNode20 : public IUnknown {
    virtual NTSTATUS GetIdentity(GUID* identity) = 0;
    virtual NTSTATUS GetParameterCount(PULONG count) = 0;
    virtual NTSTATUS ReadParameters(ULONG offset, ULONG count, PLONG values) = 0;
    virtual NTSTATUS WriteParameters(ULONG offset, ULONG count, const LONG* values) = 0;
    virtual NTSTATUS GetParameterInfo(ULONG index, PLONG a, PLONG b, PLONG c) = 0;
    virtual NTSTATUS SetSource(ULONG sourceId) = 0;
};

// {92F7A4A8-C5E3-400D-94AA-E382A6C50709}
DEFINE_GUID(IID_IVendorNode25, 0x92f7a4a8, 0xc5e3, 0x400d, 0x94, 0xaa, 0xe3, 0x82, 0xa6, 0xc5, 0x07, 0x09);
struct IVendorNode25 : public IUnknown {
    virtual NTSTATUS GetIdentity(GUID* identity) = 0;
    virtual NTSTATUS SetValue(UCHAR value) = 0;
    virtual NTSTATUS GetValue(PUCHAR value) = 0;
    virtual NTSTATUS GetParameterCount(PULONG count) = 0;
    virtual NTSTATUS ReadParameters(ULONG offset, ULONG count, PLONG values) = 0;
    virtual NTSTATUS WriteParameters(ULONG offset, ULONG count, const LONG* values) = 0;
    virtual NTSTATUS GetParameterInfo(ULONG index, PLONG a, PLONG b, PLONG c) = 0;
    virtual NTSTATUS SetSource(ULONG sourceId) = 0;
};
