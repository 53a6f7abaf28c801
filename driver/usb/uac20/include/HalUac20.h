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
    NTSTATUS Start() override;
    NTSTATUS Stop() override;
    NTSTATUS ProbHW() override;
    NTSTATUS GetEndpointInfo(ULONG direction, ULONG endpointType, EngineInfo* info) override;

    // IAdapterPowerManagement
    VOID PowerChangeState(POWER_STATE newState) override;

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
    ULONG UnitListTag() const override { return kHalUac20Tag; }

    NTSTATUS BuildStreamInterface(PUSB_CONFIGURATION_DESCRIPTOR configuration, const UCHAR* area, ULONG length,
                                  ULONG offset, PULONG consumed) override;
    // The Class 2.0 form: a capture path longer than its two terminals switches its sum nodes
    // to input mode instead.
    NTSTATUS AddStreamDspSwitch(CUSBStreamBase* stream) override;
    // A walk that failed keeps its engine: the probe fails only when no engine exists.
    BOOLEAN KeepsEngineOfFailedWalk() const override { return TRUE; }
    VOID RunStatusThread() override;

private:
    class CInterfaceBuilder20;

    NTSTATUS CreateStream20(BOOLEAN capture, ULONG interfaceNumber, ULONG terminalNodeId, ULONG clockNodeId,
                            CUSBStreamBase** stream);
    VOID MarkMicrophoneSwitches();
    VOID RegisterAsioDrivers();

    UCHAR m_BulkPipe;
};

// The factory of the Class 2.0 variant.
NTSTATUS CreateHalUAC20(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant);
