// The formats a Class 2.0 AudioStreaming interface offers: its AS_GENERAL and FORMAT_TYPE
// fields crossed with the rates of the clock entity that clocks it.
#pragma once
#include "Uac10Formats.h"
#include "Uac20Descriptors.h"

// SubFormat Data1 of DSD: {00004A9C-0000-0010-8000-00AA00389B71}.
constexpr ULONG kSubFormatDsd = 0x00004A9C;

constexpr ULONG kUac20PcmFormat = 0x00000001;       // bmFormats bit 0 of type I
constexpr ULONG kUac20RawDataFormats = 0x80008000;  // bits 15 and 31 of type I: DSD
constexpr ULONG kUac20Ac3Format = 0x00000001;       // bit 0 of type III
constexpr ULONG kUac20WmaProFormat = 0x00001000;    // bit 12 of type III

// FALSE for a type I setting that describes no audio a stream can carry: no channels, no bit
// resolution, or a subslot of 0 or more than 4 bytes. Its formats are not offered.
BOOLEAN IsUsableUac20Format(const Uac20StreamGeneral& general, const Uac20FormatType& type);

// The base record (rate fields 0) of a stream's formats.
VOID MakeUac20Format(const Uac20StreamGeneral& general, const Uac20FormatType& type, EngineFormat* format);

// Whether a DSD rate may be offered: the clock accepts it and the alternate setting is valid.
typedef BOOLEAN (*PDSD_RATE_CHECK)(PVOID context, ULONG rate, UCHAR alternateSetting);

// One format per rate and kind that bmFormats names; each goes to `sink`, whose first failure
// ends the enumeration.
NTSTATUS EnumerateUac20Formats(const ULONG* rates, ULONG rateCount, const EngineFormat& base, UCHAR formatType,
                               ULONG formats, UCHAR alternateSetting, PDSD_RATE_CHECK dsdCheck, PFORMAT_SINK sink,
                               PVOID context);
