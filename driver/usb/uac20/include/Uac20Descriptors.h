// The layouts of USB Audio Class 2.0 descriptors and answers. Every byte here came
// from the device: each field is read inside the descriptor's own bLength and each answer inside
// the bytes actually transferred.
#pragma once
#include <wdm.h>

#include "Uac10Descriptors.h"
#include "UsbAudioClass.h"

// Smallest lengths of the fixed parts (through the last field the driver reads).
constexpr ULONG kClockSourceLength = 8;
constexpr ULONG kInputTerminal20Length = 17;
constexpr ULONG kOutputTerminal20Length = 12;
constexpr ULONG kFeatureUnit20MinLength = 10;  // bmaControls(0) and iFeature
constexpr ULONG kAsGeneral20Length = 16;
constexpr ULONG kFormatType20Length = 6;

// Offsets of the fields the walkers and units read.
constexpr ULONG kInputTerminalClockOffset = 7;
constexpr ULONG kInputTerminalControlsOffset = 14;
constexpr ULONG kOutputTerminalSourceOffset = 7;
constexpr ULONG kOutputTerminalClockOffset = 8;
constexpr ULONG kOutputTerminalControlsOffset = 9;
constexpr ULONG kFeatureControlsOffset = 5;
constexpr ULONG kConnectorReadableBit = 0x4;

// Limits on counts a device reports, checked before anything is read or allocated for them.
constexpr ULONG kMaxJacks20 = 32;
constexpr ULONG kMaxClockSubRanges = 30;

// Class 2.0 control bitmaps hold two bits per selector: readable, then writable.
ULONG ControlPairShift(ULONG selector);
BOOLEAN PairReadable(ULONG bitmap, ULONG selector);
BOOLEAN PairWritable(ULONG bitmap, ULONG selector);
BOOLEAN PairPresent(ULONG bitmap, ULONG selector);

// The AS_GENERAL fields of a Class 2.0 streaming interface.
struct Uac20StreamGeneral {
    UCHAR TerminalLink;
    UCHAR FormatType;
    ULONG Formats;  // bmFormats
    UCHAR Channels;
    ULONG ChannelConfig;
};
NTSTATUS ParseUac20StreamGeneral(const CDescriptorView& descriptor, Uac20StreamGeneral* out);

// The FORMAT_TYPE fields of a Class 2.0 streaming interface (type I and III share the layout).
struct Uac20FormatType {
    UCHAR FormatType;
    UCHAR SubslotSize;
    UCHAR BitResolution;
};
NTSTATUS ParseUac20FormatType(const CDescriptorView& descriptor, Uac20FormatType* out);

// The feature extension block of a Class 2.0 feature unit: 16 header bytes, the block's own
// length at 16, then one 32-bit bitmap per channel from 18, master first. Only the bitmaps
// within both the block's own length and the bytes received are used.
struct Feature20Extension {
    const UCHAR* Bytes;
    ULONG BitmapCount;
};
constexpr ULONG kFeature20ExtensionHeader = 18;
NTSTATUS ParseFeature20Extension(const UCHAR* bytes, ULONG received, Feature20Extension* out);

// A RANGE answer of a feature control: exactly one sub-range {MIN, MAX, RES} of `valueSize`
// bytes each, sign-extended.
NTSTATUS ParseFeatureRange(const UCHAR* bytes, ULONG received, ULONG valueSize, PLONG minimum, PLONG maximum,
                           PLONG resolution);

// The sampling-frequency RANGE answer of a clock source: wNumSubRanges, then {dMIN, dMAX, dRES}
// per sub-range. Writes dMAX of each discrete sub-range (dMIN = dMAX, dRES = 0) among the first
// `count` to rates[i]; a continuous sub-range leaves its entry alone and makes the result
// STATUS_INVALID_PARAMETER. An answer shorter than `count` sub-ranges is
// STATUS_INVALID_BUFFER_SIZE.
NTSTATUS ParseClockRanges(const UCHAR* bytes, ULONG received, ULONG count, PULONG rates);

// The valid-alternate-settings answer of a streaming interface: bControlSize (at most 4) and
// that many bitmap bytes, all within the bytes received.
BOOLEAN AltSettingInBitmap(const UCHAR* bytes, ULONG received, ULONG alternateSetting);
