// CUSBStream20Capture: isochronous capture of a USB Audio Class 2.0 AudioStreaming interface.
// The rate is set on the clock entity; each transfer's bytes go to the clients straight from the
// staging ring, in two pieces where they wrap.
#pragma once
#include "UsbStream10Capture.h"

class CUSBStream20Capture : public CUSBStream10Capture {
public:
    CUSBStream20Capture(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId, ULONG clockNodeId)
        : CUSBStream10Capture(outerUnknown, interfaceNumber, terminalNodeId), m_ClockNodeId(clockNodeId)
    {}
    ~CUSBStream20Capture() override;

    NTSTATUS SelectInterface(UCHAR alternateSetting, StreamClient* client) override;
    NTSTATUS SendStartUrb() override { return STATUS_NOT_IMPLEMENTED; }
    BOOLEAN IsAltSettingValid(UCHAR alternateSetting) override;

    ULONG ClockNodeId() const { return m_ClockNodeId; }

protected:
    VOID ProcessCaptureUrb(IrpRecord* record) override;

private:
    ULONG m_ClockNodeId;
};
