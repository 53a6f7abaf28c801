// CUSBStream20Render: isochronous render of a USB Audio Class 2.0 AudioStreaming interface. As
// the Class 1.0 render, except that the rate is set on the interface's clock entity, the
// alternate settings are checked against the valid-alternate-settings control, feedback comes
// in 3-byte or 4-byte form, and recovery resets the pipes instead of dropping the bandwidth.
#pragma once
#include "Uac20ClockedStream.h"
#include "UsbStream10Render.h"

class CUSBStream20Render : public CUac20ClockedStream<CUSBStream10Render> {
public:
    using CUac20ClockedStream::CUac20ClockedStream;
    ~CUSBStream20Render() override;

    // The DSD switch of the interface (vendor request 0x10), only while the DSD subformat plays.
    NTSTATUS AbortPipe() override;
    NTSTATUS Restart() override;

protected:
    VOID TakeFeedback(IrpRecord* record) override;
    // Only the IRP and the URB's own status count: packet errors are the device's to recover.
    BOOLEAN DataTransferFailed(NTSTATUS irpStatus, IrpRecord* record) override;

private:
    NTSTATUS ResetPipe(IUsbDeviceIo* io, PUSBD_PIPE_INFORMATION pipe);
};
