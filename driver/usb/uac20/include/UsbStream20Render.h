// CUSBStream20Render: isochronous render of a USB Audio Class 2.0 AudioStreaming interface. As
// the Class 1.0 render, except that the rate is set on the interface's clock entity, the
// alternate settings are checked against the valid-alternate-settings control, feedback comes
// in 3-byte or 4-byte form, and recovery resets the pipes instead of dropping the bandwidth.
#pragma once
#include "UsbStream10Render.h"

constexpr ULONG kUsbStream20Tag = PoolTag("US20");

class CUSBStream20Render : public CUSBStream10Render {
public:
    CUSBStream20Render(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId, ULONG clockNodeId)
        : CUSBStream10Render(outerUnknown, interfaceNumber, terminalNodeId), m_ClockNodeId(clockNodeId)
    {}
    ~CUSBStream20Render() override;

    // Sets the client's rate on the clock entity, then selects the alternate setting.
    NTSTATUS SelectInterface(UCHAR alternateSetting, StreamClient* client) override;
    // The DSD switch of the interface (vendor request 0x10), only while the DSD subformat plays.
    NTSTATUS AbortPipe() override;
    NTSTATUS Restart() override;
    NTSTATUS SendStartUrb() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS UrbComplete(PDEVICE_OBJECT deviceObject, PIRP irp, IrpRecord* record) override;
    BOOLEAN IsAltSettingValid(UCHAR alternateSetting) override;

    ULONG ClockNodeId() const { return m_ClockNodeId; }

protected:
    VOID TakeFeedback(IrpRecord* record) override;

private:
    NTSTATUS ResetPipe(IUsbDeviceIo* io, PUSBD_PIPE_INFORMATION pipe);

    ULONG m_ClockNodeId;
};

// What both Class 2.0 stream directions share, given the stream's adapter.
namespace Uac20Stream {
// Sets `rate` on the clock node with this id: STATUS_NOT_FOUND without such a node, the node's
// answer otherwise.
NTSTATUS SelectClockRate(PUNKNOWN adapter, ULONG clockNodeId, ULONG rate);
// Alternate setting 0 is always valid; others must be set in the interface's
// valid-alternate-settings bitmap.
BOOLEAN IsAltSettingValid(PUNKNOWN adapter, UCHAR interfaceNumber, UCHAR alternateSetting);
}  // namespace Uac20Stream
