// CUSBStreamFoldRender: render of the chip families that offer a 7.1 endpoint but play stereo.
// Everything upstream works on the offered channels; before each transfer goes out the stream
// limits all channels and keeps the first two of every frame. The clients are told the bytes
// they supplied, the device receives the stereo bytes.
#pragma once
#include "UsbStream10Render.h"

class CUSBStreamFoldRender : public CUSBStream10Render {
public:
    CUSBStreamFoldRender(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId, BOOLEAN feedback)
        : CUSBStream10Render(outerUnknown, interfaceNumber, terminalNodeId), m_Feedback(feedback)
    {}

protected:
    VOID FinishTransfer(IrpRecord* record) override;
    BOOLEAN SendsFeedback() const override { return m_Feedback; }

private:
    VOID LimitChannels(PUCHAR buffer, ULONG frames);

    BOOLEAN m_Feedback;
};
