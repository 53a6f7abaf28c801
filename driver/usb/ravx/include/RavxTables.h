// What the driver knows of the RAVX chip family, as data: the fixed configuration layout and its
// rewrite rules, the per-device probe rules, the codec register defaults, the volume table, the
// output routing registers, the record selector's chip values and the output jacks.
#pragma once
#include "DeviceIdentities.h"
#include "DriverAlloc.h"
#include "RavxSwitches.h"
#include "Uac10Terminals.h"

constexpr ULONG kRavxTag = PoolTag("RAVX");

// ---- Configuration layout

// Which part of the configuration a segment belongs to; the AudioControl header's total covers
// the control segments from the header on.
enum RavxArea : UCHAR { RavxAreaConfiguration, RavxAreaControl, RavxAreaStreaming };

// The edit a segment receives when it is kept.
enum RavxSegmentEdit : UCHAR {
    RavxEditNone,
    RavxEditRenderTerminal,  // 6 channels without 8-channel output
    RavxEditMixer,           // rebuilt from the analog-mix paths that stay
    RavxEditOutputFeature,   // source and channel count follow the mixer
    RavxEditRecordTerminal,  // source follows the record sources that stay
    RavxEditSelector,        // rebuilt from the record sources that stay
    RavxEditAlternate96k,    // its first sampling frequency becomes 96 kHz
};

struct RavxLayoutSegment {
    USHORT Offset;
    USHORT Length;
    UCHAR Type;     // bDescriptorType of the segment's first descriptor
    UCHAR Subtype;  // its bDescriptorSubtype for class-specific descriptors, else 0
    RavxArea Area;
    ULONG OmitAny;  // left out when any of these switches is on
    ULONG OmitAll;  // left out when all of these switches are on
    RavxSegmentEdit Edit;
};
extern const RavxLayoutSegment kRavxLayout[];
extern const ULONG kRavxLayoutCount;
// The layout's bytes; a RAVX configuration shorter than this is not the fixed layout.
constexpr ULONG kRavxLayoutLength = 509;
constexpr ULONG kRavxScratchBytes = 4096;

// A unit id and the switch that removes it.
struct RavxSourceRule {
    UCHAR UnitId;
    RavxSwitch OmittedBy;  // RavxSwitchCount: never
};
// The mixer's inputs in pin order: the render stream, then the analog-mix paths.
extern const RavxSourceRule kRavxMixerSources[3];
// The record selector's inputs in pin order.
extern const RavxSourceRule kRavxRecordSources[4];

constexpr UCHAR kRavxRenderTerminalChannelsOffset = 7;  // bNrChannels of input terminal 1
constexpr USHORT kRavxChannelConfig8 = 0x063F;
constexpr USHORT kRavxChannelConfig6 = 0x003F;
constexpr UCHAR kRavxOutputFeatureShortLength = 14;
constexpr UCHAR kRavxRecordTerminalSourceOffset = 7;
constexpr UCHAR kRavxAlternateRateOffset = 24;  // first tSamFreq of the 96 kHz alternate setting

// ---- Probe

// The chip's answer to the probe reads: register 9 and register 8 (masked) of vendor request
// 0x81 to the other recipient.
constexpr UCHAR kRavxProbeRequest = 0x81;
constexpr USHORT kRavxProbeRegisterA = 9;
constexpr USHORT kRavxProbeRegisterB = 8;
constexpr UCHAR kRavxProbeValueA = 0x9F;
constexpr UCHAR kRavxProbeMaskB = 0x63;
constexpr UCHAR kRavxProbeValueB = 0x03;

constexpr ULONG kRavxDefaultCapabilityMask = 0x3FE08F;

// What ProbHW changes for one device; vendor 0 ends the table and its row is the rule of
// every other device.
struct RavxDeviceRule {
    UsbProductId Device;
    BOOLEAN NeedsProbeMatch;  // the rule applies only when the probe registers match
    ULONG SetSwitches;
    ULONG ClearSwitches;
    BOOLEAN SetsCapabilityMask;
    ULONG CapabilityMask;
    BOOLEAN SetsCodecRegister1;
    USHORT CodecRegister1;
    BOOLEAN JackThread;
};
// The rule of a device: its own row, or the closing row for every other device.
const RavxDeviceRule& FindRavxDeviceRule(USHORT vendorId, USHORT productId);

// The device whose render streams carry the jack processor.
constexpr UsbProductId kRavxJackDevice = {0x62D1, 0x5E4D};
// The device whose 8-channel streams need no channel swap.
constexpr UsbProductId kRavxNoSwapDevice = {0x676A, 0x5EC9};

// ---- Codec registers

constexpr ULONG kRavxCodecRegisterCount = 6;
constexpr UCHAR kRavxRegisterRestore = 0x02;  // written back by InitCodecRegisters
constexpr UCHAR kRavxRegisterDirty = 0x01;    // cleared by every successful write
extern const USHORT kRavxCodecDefaults[kRavxCodecRegisterCount];

// The HID interface behind which the codec sits, and its reports.
constexpr UCHAR kRavxHidInterface = 3;
constexpr UCHAR kHidSetReport = 0x09;
constexpr UCHAR kHidGetReport = 0x01;
constexpr USHORT kRavxOutputReport = 0x0200;
constexpr USHORT kRavxInputReport = 0x0100;
constexpr UCHAR kRavxRegisterReportId = 0x20;
constexpr ULONG kRavxRegisterReportBytes = 4;
constexpr ULONG kRavxJackReportBytes = 3;
constexpr UCHAR kRavxJackPlaybackBit = 0x10;

// Register 0: sampling rate and data kind of the render stream.
struct RavxRateSetting {
    ULONG Rate;
    USHORT Value;
};
extern const RavxRateSetting kRavxRateSettings[3];
constexpr USHORT kRavxRateMask = 0x7000;
constexpr USHORT kRavxNonPcmBit = 0x0002;

// ---- Volume table of the output feature unit

struct RavxVolumeRow {
    SHORT Level;   // 1/256 dB as the driver reports it
    SHORT Device;  // the device's nominal 1/256 dB
};
constexpr ULONG kRavxVolumeRows = 39;
extern const RavxVolumeRow kRavxVolumeTable[kRavxVolumeRows];

// ---- Output terminal: endpoint kinds, routing registers, jacks

constexpr ULONG kRavxOutputTerminalId = 3;
constexpr ULONG kRavxOverrideUnitId = 11;
constexpr ULONG kRavxMaxKinds = 3;

struct RavxRegisterWrite {
    UCHAR Register;
    USHORT Value;
    USHORT Mask;
};
struct RavxRouting {
    ULONG Kind;
    RavxRegisterWrite Writes[3];  // in this order
};
extern const RavxRouting kRavxRouting[kRavxMaxKinds];
// The routing writes of an endpoint kind (1 speaker, 2 headphones, 3 S/PDIF); null for others.
const RavxRouting* FindRavxRouting(ULONG kind);

// A row's optional jack is present only on four-jack devices.
using RavxJack = KindJack;
constexpr ULONG kRavxJackRows = 6;
extern const RavxJack kRavxJacks[kRavxJackRows];

// ---- Record selector: the chip's value for each source unit

struct RavxSelectorValue {
    UCHAR SourceId;
    UCHAR ChipValue;
};
extern const RavxSelectorValue kRavxSelectorValues[4];
// The chip's selector value of a source unit; 0 for a unit the chip does not select.
UCHAR RavxSelectorValueOf(ULONG sourceId);

// ---- Register switches of the mute LED and the register mute

constexpr UCHAR kRavxMuteRegister = 1;
constexpr USHORT kRavxMuteMask = 0x30;
constexpr USHORT kRavxMuteFieldHigh = 0x30;
constexpr USHORT kRavxMuteFieldLow = 0x10;

// ---- Feature unit classes by descriptor id and device

enum RavxFeatureClass : UCHAR {
    RavxFeatureUac10,
    RavxFeatureTable,
    RavxFeatureMuteOnly,
    RavxFeatureScaled,
    RavxFeatureFineScaled,
    RavxFeatureSoftMute,
    RavxFeatureRegisterMute,
    RavxFeatureOverrideMute,
};
struct RavxFeatureChoice {
    UCHAR UnitId;
    UsbProductId Device;  // vendor 0: any device
    RavxFeatureClass Class;
};
// The class of a feature unit: the first row for its id and device, else the Class 1.0 unit.
RavxFeatureClass RavxFeatureClassOf(ULONG unitId, USHORT vendorId, USHORT productId);
