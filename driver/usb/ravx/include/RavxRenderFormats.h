// The formats the RAVX render stream adds by endpoint type.
#pragma once
#include "HalInterfaces.h"
#include "RavxTables.h"

struct RavxAddedFormat {
    EngineFormat Format;
    UCHAR AlternateSetting;
};
constexpr USHORT kRavxAc3Tag = 0x0092;
extern const RavxAddedFormat kRavxPcm96k;
extern const RavxAddedFormat kRavxAc3Formats[3];

// The codec writes that tell the chip a client's format: register 0's rate field when the codec
// knows the rate, then its data-kind bit (set for anything but PCM). Returns how many.
ULONG RavxFormatRegisterWrites(const EngineFormat& format, RavxRegisterWrite writes[2]);
