// CHalUAC20: the hardware-abstraction object of USB Audio Class 2.0 devices (AudioControl
// protocol 0x20). It shares the Class 1.0 object's frame and walkers and differs in its unit
// classes, its streams (clocked by a clock entity), the per-device engine information, a status
// thread that reads 6-byte interrupt messages, and start and stop without unit notifications.
#pragma once
#include "HalUac10.h"
#include "Uac20Descriptors.h"

constexpr ULONG kHalUac20Tag = PoolTag("UAC2");

class CHalUAC20 : public CHalUAC10 {
public:
    CHalUAC20(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId);
    ~CHalUAC20() override;

    // IHalAdapter
    NTSTATUS Init(PRESOURCELIST resources, PDEVICE_OBJECT fdo, PDEVICE_OBJECT lowerDevice, PDEVICE_OBJECT pdo) override;
    NTSTATUS Start() override;
    NTSTATUS Stop() override;
    NTSTATUS ProbHW() override;
    NTSTATUS GetEndpointInfo(ULONG direction, ULONG endpointType, EngineInfo* info) override;

    // IAdapterPowerManagement
    VOID PowerChangeState(POWER_STATE newState) override;

    // IAudioHal
    NTSTATUS BuildStreams(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                          PUSB_INTERFACE_DESCRIPTOR firstStreamingInterface, ULONG length) override;

    // A status interrupt's CUR message for one control of one entity.
    NTSTATUS RefreshControl(ULONG entityId, ULONG selector, ULONG channel);
    BOOLEAN HasStatusThread() const { return m_StatusPipe != kNoStatusPipe; }

protected:
    NTSTATUS CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit) override;
    VOID AdjustControlDescriptor(PUCHAR) override {}
    UCHAR InterfaceProtocol() const override { return kAudioProtocolVersion2; }
    NTSTATUS PublishRenamedEngine(PSTREAMENGINE engine, ULONG unitId) override;
    NTSTATUS NameRenamedEngine(ULONG index, ULONG engines, PSTREAMENGINE engine, PWCHAR name, PWCHAR scratch) override;
    ULONG RenameBufferTag() const override;

private:
    NTSTATUS BuildStreamInterface(PUSB_CONFIGURATION_DESCRIPTOR configuration, const UCHAR* area, ULONG length,
                                  ULONG offset, PULONG consumed);
    NTSTATUS CreateStream20(BOOLEAN capture, ULONG interfaceNumber, ULONG terminalNodeId, ULONG clockNodeId,
                            class CUSBStreamBase** stream);
    // Adds the formats of one FORMAT_TYPE descriptor and counts them in `added`; a setting that
    // cannot carry audio adds none.
    NTSTATUS AddStreamFormats20(class CUSBStreamBase* stream, PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                ULONG clockNodeId, const Uac20StreamGeneral& general, const CDescriptorView& descriptor,
                                UCHAR interfaceNumber, UCHAR alternateSetting, PULONG added);
    NTSTATUS AddStreamDspSwitch20(class CUSBStreamBase* stream);
    VOID MarkMicrophoneSwitches();
    VOID RegisterAsioDrivers();

    static VOID StatusThreadProc(PVOID context);
    VOID RunStatusThread20();

    UCHAR m_BulkPipe;
};

// The factory of the Class 2.0 variant.
NTSTATUS CreateHalUAC20(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant);
