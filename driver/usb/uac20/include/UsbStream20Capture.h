// CUSBStream20Capture: isochronous capture of a USB Audio Class 2.0 AudioStreaming interface.
// The rate is set on the clock entity; each transfer's bytes go to the clients straight from the
// staging ring, in two pieces where they wrap.
#pragma once
#include "Uac20ClockedStream.h"
#include "UsbStream10Capture.h"

class CUSBStream20Capture : public CUac20ClockedStream<CUSBStream10Capture> {
public:
    using CUac20ClockedStream::CUac20ClockedStream;
    ~CUSBStream20Capture() override;

protected:
    VOID ProcessCaptureUrb(IrpRecord* record) override;
};
