// The records an ASIO host exchanges with the driver's private interface, laid out as the host
// lays them out.
#pragma once
#include <wdm.h>

#pragma pack(push, 1)
// IoctlAsioGetChannelInfo: the host names the channel and direction, the driver fills the rest.
struct ChannelInfo {
    LONG channel;
    ULONG isInput;
    ULONG isActive;
    ULONG group;
    ULONG sampleType;
    char name[32];
};
#pragma pack(pop)
