// CStreamInterfaceBuilder: one AudioStreaming interface while the HAL walks its descriptors. The
// walk (CHalUAC10::WalkStreamInterface) is the same for every variant; what a variant makes of
// the AS_GENERAL and FORMAT_TYPE descriptors is its builder's. The builder owns the stream it
// made until the walk ends.
#pragma once
#include "HalInterfaces.h"
#include "Uac10Descriptors.h"

class CUSBStreamBase;

class CStreamInterfaceBuilder {
public:
    explicit CStreamInterfaceBuilder(PUSB_CONFIGURATION_DESCRIPTOR configuration);
    virtual ~CStreamInterfaceBuilder();
    CStreamInterfaceBuilder(const CStreamInterfaceBuilder&) = delete;
    CStreamInterfaceBuilder& operator=(const CStreamInterfaceBuilder&) = delete;

    virtual NTSTATUS OnGeneral(const CDescriptorView& descriptor) = 0;
    virtual NTSTATUS OnFormatType(const CDescriptorView& descriptor) = 0;

    // A setting whose data endpoint carries no bytes could be selected but would never move
    // audio: FALSE (and a debug line) for such a setting of the current alternate setting.
    BOOLEAN DataEndpointCarriesBytes() const;

    // Format sink of the format enumerators: the context is the builder; each format goes to
    // its stream and is counted.
    static NTSTATUS AddToStream(PVOID context, const EngineFormat* format, UCHAR alternateSetting);

    PUSB_CONFIGURATION_DESCRIPTOR Configuration;
    UCHAR InterfaceNumber;   // set by the walk
    UCHAR AlternateSetting;  // the setting the walk is in
    CUSBStreamBase* Stream;  // one reference, or null
    ULONG TerminalNodeId;    // output node id of the stream's terminal
    ULONG Formats;           // formats added to the stream
};
