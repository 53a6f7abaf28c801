// The driver's two private device interfaces: the ASIO streaming interface and the enumeration
// interface the control panel finds the device by. The topology and WaveRT filters carry the
// enumeration interface's category too.
#pragma once
#include <wdm.h>

// {5A2E9C47-1D3B-4F86-A0C5-2E8B7D4A1F63}
DEFINE_GUID(GUID_DEVINTERFACE_QYX_ASIO, 0x5a2e9c47, 0x1d3b, 0x4f86, 0xa0, 0xc5, 0x2e, 0x8b, 0x7d, 0x4a, 0x1f, 0x63);
// {3F6C2A1E-8B47-4D05-9E12-6A7C0B5D4F21}
DEFINE_GUID(GUID_DEVINTERFACE_QYX_ENUM, 0x3f6c2a1e, 0x8b47, 0x4d05, 0x9e, 0x12, 0x6a, 0x7c, 0x0b, 0x5d, 0x4f, 0x21);
