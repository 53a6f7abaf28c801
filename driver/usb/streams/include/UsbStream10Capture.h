// CUSBStream10Capture: isochronous capture of a USB Audio Class 1.0 AudioStreaming interface.
// Packets of any length up to their room go into the staging ring; whole frames go to the
// clients.
#pragma once
#include "UsbStreamBase.h"

class CUSBStream10Capture : public CUSBStreamBase {
public:
    CUSBStream10Capture(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId);
    ~CUSBStream10Capture() override;

    NTSTATUS SendStartUrb() override;
    NTSTATUS UrbComplete(PDEVICE_OBJECT deviceObject, PIRP irp, IrpRecord* record) override;

    // Frames one packet of the alternate setting holds: its first endpoint's wMaxPacketSize
    // over the frame size.
    ULONG GetFramesPerPacket(UCHAR alternateSetting, const EngineFormat* format);

protected:
    NTSTATUS PlanResources(StreamClient* client, UCHAR alternateSetting, ResourcePlan* plan) override;
    NTSTATUS SubmitRunningUrb(IUsbDeviceIo* io) override;
    // Stages one completed transfer's packets in the ring (capture lock held).
    VOID StageCapturePackets(IrpRecord* record);
    // Hands one completed transfer's packets to the clients.
    virtual VOID ProcessCaptureUrb(IrpRecord* record);

    KSPIN_LOCK m_CaptureLock;

private:
    VOID BuildCaptureUrb(IrpRecord* record);
};
