// What the unit classes of USB Audio Class 1.0 and 2.0 differ in, as data: request codes, where
// wValue carries selector and channel, how a control bitmap marks a control, the descriptor and
// extension-block shapes, the connector requests and the pool tag. The unit code that both
// versions share reads these rows.
#pragma once
#include <wdm.h>

#include "DriverAlloc.h"

constexpr ULONG kUac10UnitTag = PoolTag("UA10");
constexpr ULONG kUac20UnitTag = PoolTag("UA20");

enum UacClassVersion : ULONG {
    UacClass10,
    UacClass20,
    UacClassVersions,
};

// How a class version's requests differ.
enum UacRequestFlags : ULONG {
    // Feature selectors with bit 7 set go out with URB_FUNCTION_VENDOR_INTERFACE.
    UacVendorSelectorsUseVendorFunction = 0x1,
    // The jack descriptions and jack status are vendor requests rather than class requests.
    UacConnectorIsVendor = 0x2,
    // The terminal descriptor announces the connector control: a refused jack-description read
    // fails, and presence comes from the connector control, not from the jack entries.
    UacConnectorAnnounced = 0x4,
};

// The requests of one class version's units.
struct UacUnitLayout {
    ULONG PoolTag;
    UCHAR GetCur;
    UCHAR SetCur;
    UCHAR GetMem;
    USHORT SelectorValue;       // wValue of the selector unit's control
    ULONG SelectorFixedLength;  // selector unit descriptor bytes besides the pins
    ULONG MixerMinimumLength;   // the smallest mixer (and extension) unit descriptor
    ULONG Flags;                // UacRequestFlags
};

// Indexed by UacClassVersion.
extern const UacUnitLayout kUacUnitLayouts[];

// How a control bitmap marks a control: one bit per selector (Class 1.0), or a pair of bits,
// readable then writable (Class 2.0).
enum ControlBitFormat : UCHAR {
    ControlBitsSingle,
    ControlBitsPair,
};

// What a request wants of a control. Class 1.0 bitmaps tell only whether the control exists.
enum ControlAccess : UCHAR {
    ControlPresent,
    ControlReadable,
    ControlWritable,
};

// A list of control bitmaps, master first: the descriptor's bmaControls or the bitmaps of the
// device's feature extension block.
struct ControlBitmaps {
    const UCHAR* First;
    ULONG Count;
    ULONG Size;      // bytes per bitmap
    BOOLEAN Tested;  // FALSE: a bitmap whose size is not understood, taken as offering everything
};

// How a class version numbers and finds the channels of a feature unit's controls.
enum FeatureMapFlags : ULONG {
    // Positions 5, 6 go out as channel numbers 7, 8, and 7, 8 as 5, 6.
    FeatureMapSwapsSurroundPairs = 0x1,
    // A single vendor control missing on the master may sit on channel 1, as a standard one may.
    FeatureMapVendorMovesToChannelOne = 0x2,
    // Every channel that cannot be addressed is STATUS_INVALID_PARAMETER, even a control that no
    // channel has.
    FeatureMapUnaddressableIsInvalid = 0x4,
};

// A feature unit's bmaControls entries.
struct FeatureMapLayout {
    ULONG ControlsOffset;     // first entry; the entries end before iFeature
    ULONG ControlSizeOffset;  // bControlSize, or 0 when every entry has FixedControlSize bytes
    ULONG FixedControlSize;
    ControlBitFormat Bits;
    ULONG Flags;  // FeatureMapFlags
};

// Checks an extension block read from the device and gives its control bitmaps.
typedef NTSTATUS (*PPARSE_FEATURE_EXTENSION)(const UCHAR* block, ULONG received, ControlBitmaps* bitmaps);

// A class version's feature unit descriptor and extension block.
struct FeatureUnitLayout {
    const FeatureMapLayout* Map;
    ULONG MinimumLength;
    ULONG ExtensionHeader;       // the extension block's smallest length
    BOOLEAN WholeExtensionRead;  // an answer shorter than the announced length is refused
    PPARSE_FEATURE_EXTENSION ParseExtension;
};
