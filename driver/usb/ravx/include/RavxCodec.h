// What the RAVX units and the render stream need of their hardware abstraction: the codec
// register writes. The hardware abstraction outlives every unit and stream it builds.
#pragma once
#include <wdm.h>

class IRavxCodec {
public:
    // Writes the bits of `mask` of codec register `index` (0 to 5), keeping the others.
    // PASSIVE_LEVEL.
    virtual NTSTATUS WriteCodecRegister(ULONG index, USHORT value, USHORT mask) = 0;

protected:
    ~IRavxCodec() = default;
};
