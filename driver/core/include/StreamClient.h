// StreamClient: one client of a USB stream (the WaveRT stream, the ASIO code). The stream
// engine orders its client lists by the client type and finds records by their key, the
// registration handle.
#pragma once
#include "HalInterfaces.h"

struct StreamClient {
    ULONG ClientType;          // priority, highest first; 1 and 2 name the engine's sink lists
    PVOID RegistrationHandle;  // the client's key
    ULONG MsPerUrb;
    ULONG UrbCount;
    EngineFormat Format;
    ULONG Direction;
    UCHAR Active;
};
