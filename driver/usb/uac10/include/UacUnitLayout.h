// What the unit classes of USB Audio Class 1.0 and 2.0 differ in, as data: request codes, where
// wValue carries selector and channel, how a control bitmap marks a control, the descriptor and
// extension-block shapes, the connector requests and the pool tag. The unit code that both
// versions share reads one row of this kind; each version has its own row.
#pragma once
#include <wdm.h>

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

// A feature unit's controls: the bmaControls entries and how they and the channel numbers read.
struct FeatureMapLayout {
    ULONG ControlsOffset;     // first bmaControls entry; the entries end before iFeature
    ULONG ControlSizeOffset;  // bControlSize, or 0 when every entry has FixedControlSize bytes
    ULONG FixedControlSize;
    ControlBitFormat Bits;
    BOOLEAN SwapSurroundPairs;        // positions 5, 6 go out as 7, 8 and 7, 8 as 5, 6
    BOOLEAN VendorMovesToChannelOne;  // a single vendor control missing on the master may sit on channel 1
    BOOLEAN UnaddressableIsInvalid;   // every failed channel resolution is STATUS_INVALID_PARAMETER
};

// Checks an extension block read from the device and gives its control bitmaps.
typedef NTSTATUS (*PPARSE_FEATURE_EXTENSION)(const UCHAR* block, ULONG received, ControlBitmaps* bitmaps);

struct UacUnitLayout {
    ULONG PoolTag;
    // Control requests: codes for reading and writing a current value and for the memory space.
    UCHAR GetCur;
    UCHAR SetCur;
    UCHAR GetMem;
    BOOLEAN VendorSelectorsUseVendorFunction;  // feature selectors with bit 7 set
    // Selector units: the descriptor's fixed bytes besides the pins, and wValue of the control.
    ULONG SelectorFixedLength;
    USHORT SelectorValue;
    // Feature units.
    ULONG FeatureMinLength;
    FeatureMapLayout FeatureMap;
    ULONG ExtensionHeader;       // the extension block's smallest length
    BOOLEAN WholeExtensionRead;  // an answer shorter than the announced length is refused
    PPARSE_FEATURE_EXTENSION ParseExtension;
    // Terminals: the jack descriptions and jack status behind the connector control.
    BOOLEAN ConnectorIsVendor;   // vendor requests rather than class requests
    BOOLEAN ConnectorAnnounced;  // the descriptor promises it: a refused first read fails, and
                                 // presence comes from the connector control, not the entries
    ULONG MaxJacks;
};

extern const UacUnitLayout kUac10UnitLayout;
