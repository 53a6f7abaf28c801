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

// One jack a jack output terminal describes for one of its endpoint kinds: 3.5 mm and rear
// unless the row says otherwise (connection type).
struct KindJack {
    ULONG Kind;
    ULONG ChannelMapping;
    ULONG Color;  // 0x00RRGGBB
    ULONG ConnectionType;
    BOOLEAN Optional;  // present only where the terminal says so (RAVX: four-jack devices)
};
// The jack rows of a terminal's kinds, and whether its optional rows are present.
struct KindJackTable {
    const KindJack* Rows;
    ULONG RowCount;
    BOOLEAN WithOptional;
};
// Speaker and headphone outputs with one jack each: front left and right, green.
constexpr ULONG kStereoOutputJackRows = 2;
extern const KindJack kStereoOutputJacks[kStereoOutputJackRows];
// The engine information of every node of a jack output whose kinds the driver chooses alone
// (Class 2.0 and 417R): this capability mask and nothing else.
constexpr ULONG kJackOutputEngineCapabilities = 0x01006086;

ULONG CountKindJacks(const KindJackTable& table, ULONG kind);
// Writes the kind's records to `out` when `size` holds all of them, connected as given;
// nothing otherwise.
VOID WriteKindJacks(const KindJackTable& table, ULONG kind, BOOLEAN connected, ULONG size, PVOID out);
