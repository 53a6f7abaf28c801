// Constants of the USB Audio Class: interface codes, class-specific descriptor types and
// subtypes, request codes and control selectors. Every layer that speaks the class uses these.
#pragma once
#include <usb100.h>

// Interface class, subclasses and the AudioControl protocol that tells the class version.
constexpr UCHAR kAudioClass = 1;
constexpr UCHAR kAudioControlSubclass = 1;
constexpr UCHAR kAudioStreamingSubclass = 2;
constexpr UCHAR kAudioProtocolVersion1 = 0x00;
constexpr UCHAR kAudioProtocolVersion2 = 0x20;

// Class-specific descriptor types and the subtypes of Class 1.0.
constexpr UCHAR kCsInterface = 0x24;
constexpr UCHAR kCsEndpoint = 0x25;

enum Uac10ControlSubtype : UCHAR {
    AcHeader = 1,
    AcInputTerminal = 2,
    AcOutputTerminal = 3,
    AcMixerUnit = 4,
    AcSelectorUnit = 5,
    AcFeatureUnit = 6,
};

enum Uac10StreamingSubtype : UCHAR {
    AsGeneral = 1,
    AsFormatType = 2,
};

// Class-specific requests.
enum Uac10Request : UCHAR {
    Uac10SetCur = 0x01,
    Uac10GetCur = 0x81,
    Uac10GetMin = 0x82,
    Uac10GetMax = 0x83,
    Uac10GetRes = 0x84,
    Uac10GetMem = 0x85,
    Uac10VendorTypeList = 0x86,
};

// Feature unit control selectors.
enum Uac10FeatureSelector : UCHAR {
    FeatureMute = 0x01,
    FeatureVolume = 0x02,
    FeatureBass = 0x03,
    FeatureMid = 0x04,
    FeatureTreble = 0x05,
    FeatureAgc = 0x07,
    FeatureLoudness = 0x0A,
    FeatureInputGainPad = 0x0C,
    FeatureVendorSoftwareVolume = 0x82,
    FeatureVendor25 = 0x8C,
    FeatureVendorSwitch23 = 0x8D,
    FeatureVendorSwitch24 = 0x8E,
    FeatureVendorSwitch18 = 0x90,
};

// Endpoint control selectors, sent in the high byte of wValue.
constexpr UCHAR kEndpointSamplingFrequencyControl = 0x01;
constexpr USHORT EndpointControlValue(UCHAR selector) { return static_cast<USHORT>(selector << 8); }

// ---- Class 2.0 ----

// AudioControl subtypes that Class 2.0 adds.
enum Uac20ControlSubtype : UCHAR {
    Ac20ExtensionUnit = 0x09,
    Ac20ClockSource = 0x0A,
    Ac20ClockSelector = 0x0B,
    Ac20ClockMultiplier = 0x0C,
};

// Class 2.0 requests: one code per attribute, the transfer direction says get or set.
enum Uac20Request : UCHAR {
    Uac20Cur = 0x01,
    Uac20Range = 0x02,
    Uac20Mem = 0x03,
};

// Control selectors of clock sources, selector units, terminals and streaming interfaces, as
// wValue (selector in the high byte, channel 0).
constexpr USHORT kClockFrequencyControl = 0x0100;
constexpr USHORT kClockValidControl = 0x0200;
constexpr USHORT kSelectorControl = 0x0100;
constexpr USHORT kConnectorControl = 0x0200;
constexpr USHORT kJackDescriptionsControl = 0x02FF;  // the connector control, channel 0xFF
constexpr USHORT kTerminalTypeControl = 0x0800;
constexpr USHORT kValidAltSettingsControl = 0x0200;
constexpr UCHAR kConnectorSelector = 2;
constexpr UCHAR kTerminalTypeSelector = 8;
// Offset of the feature extension block's length in the MEM space.
constexpr USHORT kFeature20ExtensionLengthOffset = 0x0010;
