// USB terminal types of Class 1.0 terminals turned into the driver's endpoint-type codes, and
// the device's vendor jack entries turned into jack records.
#pragma once
#include "ControlInterfaces.h"

constexpr USHORT kTerminalUsbStreaming = 0x0101;

// Output terminal code; `fromStatus` is the device-status path, which maps USB streaming to SPK.
ULONG Uac10OutputCode(USHORT terminalType, BOOLEAN fromStatus = FALSE);
// Input terminal code that GetType reports.
ULONG Uac10InputReportedCode(USHORT terminalType);
// Input terminal code used to choose the terminal's engine information.
ULONG Uac10InputEngineCode(USHORT terminalType);
// Whether an input terminal of this type reports its jacks.
BOOLEAN Uac10InputHasJacks(USHORT terminalType);

// One 8-byte jack entry: 32-bit channel mapping, 32-bit configuration word.
constexpr ULONG kJackEntrySize = 8;
VOID DecodeJackEntry(const UCHAR* entry, JackRecord* record);
// Connected state from the jack-status mask of connected channels.
VOID ApplyJackStatus(JackRecord* record, ULONG connectedMask);
