// The formats an AudioStreaming FORMAT_TYPE descriptor of a Class 1.0 device offers.
#pragma once
#include "HalInterfaces.h"
#include "Uac10Descriptors.h"

constexpr UCHAR kFormatTypeI = 1;
constexpr UCHAR kFormatTypeIII = 3;

// Rates offered for a continuous range: each bound moves up to the first table rate not below it.
constexpr ULONG kUac10RateTable[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000};
constexpr ULONG kUac10RateTableSize = sizeof(kUac10RateTable) / sizeof(kUac10RateTable[0]);
// A FORMAT_TYPE descriptor names at most 255 rates; with the two AC-3/WMA Pro formats per rate
// a descriptor yields at most this many formats.
constexpr ULONG kMaxRatesPerDescriptor = 255;

// dwChannelMask of a Class 1.0 stream with this many channels.
ULONG Uac10ChannelMask(ULONG channels, BOOLEAN capture);

// The parsed fields of a FORMAT_TYPE I or III descriptor.
struct Uac10FormatType {
    UCHAR FormatType;
    UCHAR Channels;
    UCHAR SubframeSize;
    UCHAR BitResolution;
    ULONG RateCount;
    ULONG Rates[kMaxRatesPerDescriptor];
};

// Checks the descriptor's length against its rate list and expands continuous ranges over the
// rate table. STATUS_INVALID_PARAMETER for another format type, a short descriptor, or a range
// bound above the table's highest rate.
NTSTATUS ParseUac10FormatType(const CDescriptorView& descriptor, Uac10FormatType* out);

// FALSE for a type I descriptor that describes no audio a stream can carry: no channels, no bit
// resolution, or a subframe of 0 or more than 4 bytes. Its formats are not offered.
BOOLEAN IsUsableUac10FormatType(const Uac10FormatType& type);

// SubFormat GUIDs' Data1 of the formats offered (the rest is the KSDATAFORMAT base GUID).
constexpr ULONG kSubFormatPcm = 0x00000001;
constexpr ULONG kSubFormatIec61937Ac3 = 0x00000092;
constexpr ULONG kSubFormatIec61937WmaPro = 0x00000164;

// A PCM format record (WAVE_FORMAT_EXTENSIBLE, rate fields left 0) of `channels` samples of
// `sampleBytes` each per frame; both classes' stream formats start from it.
VOID MakePcmFormat(ULONG channels, ULONG sampleBytes, ULONG validBits, ULONG channelMask, EngineFormat* format);

// The base record of a stream's formats (rate fields left 0).
VOID MakeUac10Format(const Uac10FormatType& type, ULONG channelMask, EngineFormat* format);

// Receives each format of a descriptor; a failure ends the enumeration with that status.
typedef NTSTATUS (*PFORMAT_SINK)(PVOID context, const EngineFormat* format, UCHAR alternateSetting);

// The formats of one FORMAT_TYPE descriptor, one per rate (type I), or two per rate for type III
// when wFormatTag has bit 0x0001 or 0x2000 (IEC 61937 AC-3 and WMA Pro).
NTSTATUS EnumerateUac10Formats(const Uac10FormatType& type, const EngineFormat& base, USHORT formatTag,
                               UCHAR alternateSetting, PFORMAT_SINK sink, PVOID context);
