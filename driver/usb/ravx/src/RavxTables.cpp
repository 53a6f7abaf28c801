/*
 * Constant tables the chip support reads, with small lookups over them: per-device rules and
 * feature-unit classes keyed by vendor and product ID, switch names and defaults, the
 * configuration-descriptor layout, mixer and record sources, selector values, codec register
 * defaults, rate values, routing writes per endpoint kind, jack rows and the volume table. Every
 * lookup scans in table order, so the first matching row wins.
 */
#include "RavxTables.h"

#include "EndpointTypes.h"
#include "UsbAudioClass.h"

namespace {
// Short names for the switch bits, so each row below lists its switches as one OR-ed mask.
constexpr UCHAR kIf = USB_INTERFACE_DESCRIPTOR_TYPE;
constexpr ULONG kMic = RavxSwitchBit(RavxDisableMicInTerminal);
constexpr ULONG kLine = RavxSwitchBit(RavxDisableLineInTerminal);
constexpr ULONG kSpdifIn = RavxSwitchBit(RavxDisableSpdifInTerminal);
constexpr ULONG kMicAA = RavxSwitchBit(RavxDisableMicInAAUnit);
constexpr ULONG kLineAA = RavxSwitchBit(RavxDisableLineInAAUnit);
constexpr ULONG kMicRec = RavxSwitchBit(RavxDisableMicInRecUnit);
constexpr ULONG kLineRec = RavxSwitchBit(RavxDisableLineInRecUnit);
constexpr ULONG kMixRec = RavxSwitchBit(RavxDisableStereoMixRecUnit);
constexpr ULONG kHp = RavxSwitchBit(RavxSupportHPOut);
constexpr ULONG kSpdifOut = RavxSwitchBit(RavxSupportSpdifOut);
constexpr ULONG k2Ch = RavxSwitchBit(RavxDisable2ChOutSupported);
constexpr ULONG k4Ch = RavxSwitchBit(RavxDisable4ChOutSupported);
constexpr ULONG k6Ch = RavxSwitchBit(RavxDisable6ChOutSupported);
constexpr ULONG k8Ch = RavxSwitchBit(RavxDisable8ChOutSupported);
constexpr ULONG kAllInputs = kMic | kLine | kSpdifIn;
constexpr ULONG kNoOutputs = kHp | kSpdifOut;

// Rows are matched in order by vendor and product ID. The {0, 0} row is where FindRavxDeviceRule
// stops for any ID not listed, so it must stay last.
const RavxDeviceRule kRavxDeviceRules[] = {
    {{0x62D1, 0x5E4D},
     TRUE,
     kSpdifIn | kLineRec | kMixRec | k4Ch | k8Ch,
     kNoOutputs,
     TRUE,
     0x3E0084,
     TRUE,
     0x3032,
     TRUE},
    {{0x6DCD, 0x5F96}, TRUE, kMixRec | kSpdifIn | k2Ch | k4Ch | k8Ch, kNoOutputs, TRUE, 0, FALSE, 0, FALSE},
    {{0x676A, 0x5EC9}, FALSE, kLine | kSpdifIn, kNoOutputs, TRUE, 0x3E09F, FALSE, 0, FALSE},
    {{0x4A9C, 0x5261}, FALSE, kLine | kSpdifIn, kNoOutputs, FALSE, 0, FALSE, 0, FALSE},
    {{0x4A9C, 0x52C1}, TRUE, kLine | kSpdifIn | k8Ch, kNoOutputs, FALSE, 0, FALSE, 0, FALSE},
    {{0x4A9C, 0x5309}, TRUE, kLine | kSpdifIn | k8Ch, kNoOutputs, FALSE, 0, FALSE, 0, FALSE},
    {{0x5593, 0x5D83}, FALSE, kLine | kSpdifIn | k8Ch, kNoOutputs, FALSE, 0, FALSE, 0, FALSE},
    {{0x59DA, 0x5E13}, FALSE, kLine | kSpdifIn, kNoOutputs | k8Ch, FALSE, 0, FALSE, 0, FALSE},
    // every other device
    {{0, 0}, TRUE, k8Ch, 0, FALSE, 0, FALSE, 0, FALSE},
};
}  // namespace

// Indexed by switch number: SetDefaults copies row i into switch i, so the rows follow the switch
// order. Only DisableStereoMixRecUnit, SupportHPOut and SupportSpdifOut default to on.
const RavxSwitchSetting kRavxSwitchSettings[RavxSwitchCount] = {
    {u"DisableMicInTerminal", 0},   {u"DisableLineInTerminal", 0},   {u"DisableSpdifInTerminal", 0},
    {u"DisableMicInAAUnit", 0},     {u"DisableLineInAAUnit", 0},     {u"DisableMicInRecUnit", 0},
    {u"DisableLineInRecUnit", 0},   {u"DisableStereoMixRecUnit", 1}, {u"SupportHPOut", 1},
    {u"SupportSpdifOut", 1},        {u"Disable2ChOutSupported", 0},  {u"Disable4ChOutSupported", 0},
    {u"Disable6ChOutSupported", 0}, {u"Disable8ChOutSupported", 0},
};

// Rows cover the configuration descriptor in byte order without gaps, 509 bytes in all. Each
// offset is the previous offset plus its length; for example, the mixer at 72 runs 25 bytes up to
// the output feature unit at 97.
const RavxLayoutSegment kRavxLayout[] = {
    {0, 9, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, RavxAreaConfiguration, 0, 0, RavxEditNone},
    {9, 9, kIf, 0, RavxAreaConfiguration, 0, 0, RavxEditNone},
    {18, 10, kCsInterface, AcHeader, RavxAreaControl, 0, 0, RavxEditNone},                     // AudioControl header
    {28, 12, kCsInterface, AcInputTerminal, RavxAreaControl, 0, 0, RavxEditRenderTerminal},    // input terminal 1
    {40, 12, kCsInterface, AcInputTerminal, RavxAreaControl, kMic, 0, RavxEditNone},           // microphone input
    {52, 10, kCsInterface, AcFeatureUnit, RavxAreaControl, kMicRec, 0, RavxEditNone},          // unit 8
    {62, 10, kCsInterface, AcFeatureUnit, RavxAreaControl, kMicAA, 0, RavxEditNone},           // unit 9
    {72, 25, kCsInterface, AcMixerUnit, RavxAreaControl, 0, kMicAA | kLineAA, RavxEditMixer},  // mixer
    {97, 16, kCsInterface, AcFeatureUnit, RavxAreaControl, 0, 0, RavxEditOutputFeature},       // output feature unit
    {113, 9, kCsInterface, AcOutputTerminal, RavxAreaControl, 0, 0, RavxEditNone},             // output terminal
    {122, 13, kCsInterface, AcMixerUnit, RavxAreaControl, kMixRec | kMicAA | kLineAA, 0, RavxEditNone},  // stereo mix
    {135, 9, kCsInterface, AcOutputTerminal, RavxAreaControl, 0, kAllInputs,
     RavxEditRecordTerminal},                                                              // record output terminal
    {144, 10, kCsInterface, AcSelectorUnit, RavxAreaControl, 0, 0, RavxEditSelector},      // record selector
    {154, 12, kCsInterface, AcInputTerminal, RavxAreaControl, kLine, 0, RavxEditNone},     // line input
    {166, 10, kCsInterface, AcFeatureUnit, RavxAreaControl, kLineRec, 0, RavxEditNone},    // unit 15
    {176, 10, kCsInterface, AcFeatureUnit, RavxAreaControl, kLineAA, 0, RavxEditNone},     // unit 11
    {186, 12, kCsInterface, AcInputTerminal, RavxAreaControl, kSpdifIn, 0, RavxEditNone},  // S/PDIF input
    {198, 10, kCsInterface, AcFeatureUnit, RavxAreaControl, kMixRec, 0, RavxEditNone},     // unit 2
    {208, 10, kCsInterface, AcFeatureUnit, RavxAreaControl, kSpdifIn, 0, RavxEditNone},    // unit 16
    {218, 9, kIf, 0, RavxAreaStreaming, 0, 0, RavxEditNone},                               // render, alternate 0
    {227, 46, kIf, 0, RavxAreaStreaming, k8Ch, 0, RavxEditNone},
    {273, 46, kIf, 0, RavxAreaStreaming, k2Ch, 0, RavxEditNone},
    {319, 46, kIf, 0, RavxAreaStreaming, k4Ch, 0, RavxEditNone},
    {365, 46, kIf, 0, RavxAreaStreaming, k6Ch, 0, RavxEditNone},
    {411, 43, kIf, 0, RavxAreaStreaming, 0, 0, RavxEditAlternate96k},
    {454, 55, kIf, 0, RavxAreaStreaming, 0, kAllInputs, RavxEditNone},  // capture interface
};
// Row count taken from the array's size; 26 as listed.
const ULONG kRavxLayoutCount = sizeof(kRavxLayout) / sizeof(kRavxLayout[0]);

// Source 1, input terminal 1, carries RavxSwitchCount, a value past every switch index, so no
// switch is tied to it. Sources 9 and 11 follow their AA switches.
const RavxSourceRule kRavxMixerSources[3] = {
    {1, RavxSwitchCount}, {9, RavxDisableMicInAAUnit}, {11, RavxDisableLineInAAUnit}};
// Record sources by unit ID, each with its switch; the IDs match the feature units and the S/PDIF
// unit named in the layout.
const RavxSourceRule kRavxRecordSources[4] = {{8, RavxDisableMicInRecUnit},
                                              {15, RavxDisableLineInRecUnit},
                                              {16, RavxDisableSpdifInTerminal},
                                              {2, RavxDisableStereoMixRecUnit}};

const RavxDeviceRule& FindRavxDeviceRule(USHORT vendorId, USHORT productId)
{
    ULONG i = 0;
    // The catch-all row ends the loop for any ID not listed, while a listed ID stops at its own
    // row first.
    while (!kRavxDeviceRules[i].Device.IsAnyDevice() && !kRavxDeviceRules[i].Device.Is(vendorId, productId)) {
        ++i;
    }
    return kRavxDeviceRules[i];
}

// One value per codec register; the register tests see register 0 start at 0x2004 and register 5
// at 0x3000.
const USHORT kRavxCodecDefaults[kRavxCodecRegisterCount] = {0x2004, 0x3002, 0xF800, 0x143F, 0x0000, 0x3000};

// Rate field values for register 0; a rate not listed gets no rate write from
// RavxFormatRegisterWrites.
const RavxRateSetting kRavxRateSettings[3] = {{44100, 0x0000}, {48000, 0x2000}, {96000, 0x6000}};

// Both columns fall in order from the {0, 0} row across 39 rows. The last two rows repeat -9728,
// so a lookup that meets that value stops at the first of them.
const RavxVolumeRow kRavxVolumeTable[kRavxVolumeRows] = {
    {0, 0},         {-62, -256},    {-128, -512},   {-192, -768},    {-263, -1024},  {-331, -1280},  {-402, -1536},
    {-477, -1792},  {-556, -2048},  {-638, -2304},  {-717, -2560},   {-804, -2816},  {-894, -3072},  {-989, -3328},
    {-1088, -3584}, {-1188, -3840}, {-1298, -4096}, {-1411, -4352},  {-1529, -4608}, {-1657, -4864}, {-1785, -5120},
    {-1920, -5376}, {-2082, -5632}, {-2240, -5888}, {-2420, -6144},  {-2612, -6400}, {-2816, -6656}, {-3072, -6912},
    {-3303, -7168}, {-3584, -7424}, {-3917, -7680}, {-4301, -7936},  {-4788, -8192}, {-5402, -8448}, {-6221, -8704},
    {-7578, -8960}, {-8500, -9216}, {-8832, -9728}, {-32768, -9728},
};

// Each kind writes register 2 whole, then bit 0x0002 of register 1 and bit 0x8000 of register 0.
// Speakers and headphones set the first bit and clear the second; S/PDIF does the reverse.
const RavxRouting kRavxRouting[kRavxMaxKinds] = {
    {EndpointSpeaker, {{2, 0xE000, 0xFFFF}, {1, 0x0002, 0x0002}, {0, 0x0000, 0x8000}}},
    {EndpointHeadphones, {{2, 0xFFE0, 0xFFFF}, {1, 0x0002, 0x0002}, {0, 0x0000, 0x8000}}},
    {EndpointSpdif, {{2, 0xE7F8, 0xFFFF}, {1, 0x0000, 0x0002}, {0, 0x8000, 0x8000}}},
};

const RavxRouting* FindRavxRouting(ULONG kind)
{
    // Returns nullptr for a kind with no row, and WriteRouting then writes nothing.
    for (const RavxRouting& routing : kRavxRouting) {
        if (routing.Kind == kind) {
            return &routing;
        }
    }
    return nullptr;
}

// Four speaker rows, then one row each for headphones and S/PDIF.
const RavxJack kRavxJacks[kRavxJackRows] = {
    {EndpointSpeaker, 0x3, 0x00FF00, 1, FALSE},    {EndpointSpeaker, 0xC, 0xFF8000, 1, FALSE},
    {EndpointSpeaker, 0x30, 0, 1, FALSE},          {EndpointSpeaker, 0x600, 0, 1, TRUE},
    {EndpointHeadphones, 0x3, 0x00FF00, 1, FALSE}, {EndpointSpdif, 0x3, 0, 5, FALSE},
};

// Maps a record source ID to the value the chip takes for it: source 15 gives 2, and an ID not
// listed gives 0.
const RavxSelectorValue kRavxSelectorValues[4] = {{2, 4}, {8, 1}, {15, 2}, {16, 3}};

UCHAR RavxSelectorValueOf(ULONG sourceId)
{
    for (const RavxSelectorValue& entry : kRavxSelectorValues) {
        if (entry.SourceId == sourceId) {
            return entry.ChipValue;
        }
    }
    return 0;
}

namespace {
// Device rows come before the row for any device.
const RavxFeatureChoice kRavxFeatureChoices[] = {
    {2, {0x4A9C, 0x52C1}, RavxFeatureSoftMute},
    {8, {0x4A9C, 0x52C1}, RavxFeatureSoftMute},
    {15, {0x4A9C, 0x52C1}, RavxFeatureSoftMute},
    {2, {0x676A, 0x5EC9}, RavxFeatureRegisterMute},
    {8, {0x676A, 0x5EC9}, RavxFeatureRegisterMute},
    {15, {0x676A, 0x5EC9}, RavxFeatureRegisterMute},
    {11, {0x62D1, 0x5E4D}, RavxFeatureOverrideMute},
    {2, {0, 0}, RavxFeatureFineScaled},
    {8, {0, 0}, RavxFeatureFineScaled},
    {15, {0, 0}, RavxFeatureFineScaled},
    {9, {0, 0}, RavxFeatureScaled},
    {11, {0, 0}, RavxFeatureScaled},
    {13, {0, 0}, RavxFeatureTable},
    {16, {0, 0}, RavxFeatureMuteOnly},
};
}  // namespace

// Example: unit 11 is OverrideMute on 0x62D1/0x5E4D and Scaled on any other device, while an
// unlisted unit such as 5 falls through to RavxFeatureUac10.
RavxFeatureClass RavxFeatureClassOf(ULONG unitId, USHORT vendorId, USHORT productId)
{
    for (const RavxFeatureChoice& choice : kRavxFeatureChoices) {
        if (choice.UnitId == unitId && (choice.Device.IsAnyDevice() || choice.Device.Is(vendorId, productId))) {
            return choice.Class;
        }
    }
    return RavxFeatureUac10;
}
