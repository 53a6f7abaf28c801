// CUSBStreamRAVXRender: the render stream of the RAVX family. A Class 1.0 render stream that
// tells the codec the rate and whether the data are PCM when a client's resources are made,
// keeps no feedback pool, and fits its formats to the endpoint type whenever it is named:
// AC-3 pass-through on the S/PDIF endpoint only, 96 kHz PCM on headphones and S/PDIF.
#pragma once
#include "RavxCodec.h"
#include "UsbStream10Render.h"

class CUSBStreamRAVXRender : public CUSBStream10Render {
public:
    CUSBStreamRAVXRender(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId)
        : CUSBStream10Render(outerUnknown, interfaceNumber, terminalNodeId), m_Codec(nullptr)
    {}
    // The recovery thread calls this class's methods: it ends before any part of the stream goes.
    ~CUSBStreamRAVXRender() override { StopRecoveryThread(); }

    // The stream base's Init; the codec is remembered for the register writes.
    NTSTATUS InitWithCodec(ULONG direction, PUNKNOWN adapter, IRavxCodec* codec);

    NTSTATUS AllocateResources(StreamClient* client, PULONG currentFrame) override;
    NTSTATUS SetName(PCWSTR name) override;

protected:
    NTSTATUS FillExtraPools() override { return STATUS_SUCCESS; }

private:
    VOID ProgramCodec(const EngineFormat& format);
    VOID RemoveFormatsWithTag(USHORT tag);

    IRavxCodec* m_Codec;  // not owned: the hardware abstraction outlives its streams
};
