// CUSBStreamGADERender: the GADE render stream. The engine works on eight channels; the device
// receives the first two of every frame, and the stream follows the device's rate feedback.
#pragma once
#include "UsbStreamFoldRender.h"

class CUSBStreamGADERender : public CUSBStreamFoldRender {
public:
    CUSBStreamGADERender(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId)
        : CUSBStreamFoldRender(outerUnknown, interfaceNumber, terminalNodeId, TRUE)
    {}
};
