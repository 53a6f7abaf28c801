// CUSBStream10Render: isochronous render of a USB Audio Class 1.0 AudioStreaming interface.
// Cuts each millisecond into packets with a fractional carry and follows the rate feedback of
// asynchronous endpoints (3-byte 10.14 values) within nominal +-1000 Hz.
#pragma once
#include "UsbStreamBase.h"

class CUSBStream10Render : public CUSBStreamBase {
public:
    CUSBStream10Render(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId);
    ~CUSBStream10Render() override;

    NTSTATUS FreeIrps() override;
    NTSTATUS Prepare() override;
    NTSTATUS SendStartUrb() override;
    NTSTATUS UrbComplete(PDEVICE_OBJECT deviceObject, PIRP irp, IrpRecord* record) override;

    // Written by the feedback completion DPC, read while data URBs are built: interlocked.
    ULONG MeasuredRate() const
    {
        return static_cast<ULONG>(InterlockedCompareExchange(const_cast<volatile LONG*>(&m_MeasuredRate), 0, 0));
    }

protected:
    // Families that reshape the filled transfer (under the URB lock, after the engine's
    // processing) before it goes to the device; the record's length stays the clients' bytes.
    virtual VOID FinishTransfer(IrpRecord*) {}
    virtual BOOLEAN SendsFeedback() const { return TRUE; }

    NTSTATUS PlanResources(StreamClient* client, UCHAR alternateSetting, ResourcePlan* plan) override;
    // The feedback transfer where the endpoint has one, then the data transfer.
    NTSTATUS SubmitRunningUrb(IUsbDeviceIo* io) override;
    // Whether a completed data transfer failed: its IRP, its URB or (this class) one of its
    // packets.
    virtual BOOLEAN DataTransferFailed(NTSTATUS irpStatus, IrpRecord* record);
    NTSTATUS FillExtraPools() override { return FillPool(m_PoolB); }
    // A feedback transfer that completed well while running: this class follows 3-byte values
    // only; the Class 2.0 render reads both widths.
    virtual VOID TakeFeedback(IrpRecord* record);
    // Mean of the 3-byte values in the window; FALSE when none counted.
    BOOLEAN AverageFeedback(IrpRecord* record, PULONG mean);
    // Sizes the packets of one data transfer and builds its URB; returns the byte count.
    ULONG BuildDataUrb(IrpRecord* record);

    IrpRecordPool m_PoolB;
    volatile LONG m_MeasuredRate;
    LONG m_PacketCarry;

private:
    NTSTATUS SubmitFeedbackUrb(PUSBDEVICEIO io);
    NTSTATUS FeedbackComplete(PIRP irp, IrpRecord* record);
    static NTSTATUS FeedbackCompletion(PDEVICE_OBJECT deviceObject, PIRP irp, PVOID context);
};
