// CUSBStream417RRender: the 417R render stream. The engine works on eight channels; the device
// receives the first two of every frame. The family never follows rate feedback.
#pragma once
#include "UsbStreamFoldRender.h"

class CUSBStream417RRender : public CUSBStreamFoldRender {
public:
    CUSBStream417RRender(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId)
        : CUSBStreamFoldRender(outerUnknown, interfaceNumber, terminalNodeId, FALSE)
    {}
};
