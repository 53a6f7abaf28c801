// What the probe of a RAVX device decides from its ids and its probe registers: switch changes,
// the capability mask, a codec register default and whether the jack thread runs.
#pragma once
#include "RavxSwitches.h"

struct RavxProbeOutcome {
    ULONG CapabilityMask;
    BOOLEAN SetsCodecRegister1;
    USHORT CodecRegister1;
    BOOLEAN JackThread;
};

// The probe registers' condition: register 9 reads 0x9F and register 8 (masked) reads 3.
BOOLEAN RavxProbeMatches(UCHAR registerA, UCHAR registerB);

// Applies the device's rule to switches read from the settings store, then the rule that a
// device without 2-channel output has neither headphone nor S/PDIF output.
VOID ApplyRavxDeviceRules(USHORT vendorId, USHORT productId, BOOLEAN probeMatch, RavxSwitches* switches,
                          RavxProbeOutcome* outcome);
