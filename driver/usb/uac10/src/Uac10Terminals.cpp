/*
 * Maps Class 1.0 terminal type codes to endpoint codes and turns jack descriptions read from the
 * device into JackRecord entries. It then updates those entries from the device's
 * connected-channel mask. It also writes fixed jack records from a kind table for kinds that have
 * no device description. DecodeJackEntry has to run before ApplyJackStatus, because the UnitStatus
 * it leaves decides the jacks whose channels are missing from the mask.
 */
#include "Uac10Terminals.h"

#include "UsbNodes.h"

namespace {
constexpr ULONG kJackColors[16] = {0,        0,        0x808080, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF8000, 0xFFFF00,
                                   0x800080, 0xFF0080, 0,        0,        0,        0,        0xFFFFFF, 0};

ULONG ReadU32(const UCHAR* p)
{
    return static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16 |
           static_cast<ULONG>(p[3]) << 24;
}
}  // namespace

ULONG Uac10OutputCode(USHORT terminalType, BOOLEAN fromStatus)
{
    // The output terminal map of the unit-bound nodes, except that a USB streaming terminal
    // names a plain stream unless the device's status reported it.
    if (terminalType == kTerminalUsbStreaming && !fromStatus) {
        return EndpointStream;
    }
    return MapOutputTerminalType(terminalType);
}

ULONG Uac10InputReportedCode(USHORT terminalType)
{
    // Any type not listed here, including an unknown one, is reported as auxiliary input.
    switch (terminalType) {
        case kTerminalUsbStreaming:
            return EndpointStream;
        case 0x0201:
        case 0x0202:
        case 0x0203:
        case 0x0204:
        case 0x0205:
        case 0x0206:
            return EndpointMic;
        case 0x0401:
        case 0x0402:
            return EndpointHeadSet;
        case 0x0403:
        case 0x0405:
            return EndpointSpeakerphone;
        case 0x0404:
            return EndpointEchoSuppressingSpeakerphone;
        case 0x0603:
            return EndpointLine;
        case 0x0605:
            return EndpointSpdif;
        default:
            return EndpointAux;
    }
}

ULONG Uac10InputEngineCode(USHORT terminalType) { return MapInputTerminalType(terminalType); }

BOOLEAN Uac10InputHasJacks(USHORT terminalType)
{
    return (terminalType >= 0x0201 && terminalType <= 0x0206) || (terminalType >= 0x0401 && terminalType <= 0x0405) ||
           terminalType == 0x0601 || terminalType == 0x0603 || terminalType == 0x0605;
}

VOID DecodeJackEntry(const UCHAR* entry, JackRecord* record)
{
    // An entry holds two little-endian words: the channel mapping at byte 0 and a packed
    // configuration word at byte 4. For config 0x01013100, bits 8–11 are 1, so the jack starts
    // connected. Bits 12–15 pick kJackColors[3], bits 16–23 give connection type 1 and bits 24–27
    // give geo location 1.
    ULONG config = ReadU32(entry + 4);
    RtlZeroMemory(record, sizeof(*record));
    record->ChannelMapping = ReadU32(entry);
    record->Color = kJackColors[config >> 12 & 0xF];
    record->ConnectionType = config >> 16 & 0xFF;
    record->GeoLocation = config >> 24 & 0xF;
    record->GenLocation = config >> 28 & 0xF;
    record->PortConnection = 0;
    BOOLEAN connected = (config >> 8 & 0xF) != 0;
    record->Connected = connected ? 1 : 0;
    record->UnitStatus = connected ? 0 : 1;  // presence detection available
}

VOID ApplyJackStatus(JackRecord* record, ULONG connectedMask)
{
    // If any of the jack's channels is in the mask, the jack is connected; mapping 0x3 with mask
    // 0x2 counts as connected. Otherwise the jack stays connected only when its description marked
    // it connected, which DecodeJackEntry records as UnitStatus 0.
    if (record->ChannelMapping & connectedMask) {
        record->Connected = 1;
    } else {
        record->Connected = record->UnitStatus ? 0 : 1;
    }
}

namespace {
constexpr ULONG kFrontLeftRight = 0x3;
constexpr ULONG kGreen = 0x00FF00;
constexpr ULONG kConnectionMiniJack = 1;
constexpr ULONG kLocationRear = 1;

BOOLEAN RowApplies(const KindJackTable& table, const KindJack& row, ULONG kind)
{
    // Optional rows count only when the table includes optional rows.
    return row.Kind == kind && (table.WithOptional || !row.Optional);
}
}  // namespace

const KindJack kStereoOutputJacks[kStereoOutputJackRows] = {
    {EndpointSpeaker, kFrontLeftRight, kGreen, kConnectionMiniJack, FALSE},
    {EndpointHeadphones, kFrontLeftRight, kGreen, kConnectionMiniJack, FALSE},
};

ULONG CountKindJacks(const KindJackTable& table, ULONG kind)
{
    ULONG count = 0;
    for (ULONG i = 0; i < table.RowCount; ++i) {
        count += RowApplies(table, table.Rows[i], kind) ? 1 : 0;
    }
    return count;
}

VOID WriteKindJacks(const KindJackTable& table, ULONG kind, BOOLEAN connected, ULONG size, PVOID out)
{
    // Writes nothing when the buffer cannot hold every matching row. With 2 matching rows and room
    // for only one record, the output is left untouched.
    if (size / sizeof(JackRecord) < CountKindJacks(table, kind)) {
        return;
    }
    auto* record = static_cast<JackRecord*>(out);
    for (ULONG i = 0; i < table.RowCount; ++i) {
        const KindJack& row = table.Rows[i];
        if (!RowApplies(table, row, kind)) {
            continue;
        }
        RtlZeroMemory(record, sizeof(*record));
        record->ChannelMapping = row.ChannelMapping;
        record->Color = row.Color;
        record->ConnectionType = row.ConnectionType;
        // Every written jack is placed at the rear location, whatever the row says.
        record->GeoLocation = kLocationRear;
        record->Connected = connected ? 1 : 0;
        ++record;
    }
}
