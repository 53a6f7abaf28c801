// The TIRP chip's own unit classes: feature units 9, 10 and 13 with their value conversions,
// and the family's terminals.
#pragma once
#include "ChipFeatureUnit.h"
#include "ChipTerminals.h"

constexpr ULONG kTirpUnitTag = PoolTag("TIRP");

extern const ChipLevelConversion kTirpUnit9Levels;
extern const ChipLevelConversion kTirpUnit10Levels;
extern const ChipLevelConversion kTirpUnit13Levels;

// Unit 9: an attenuator in whole dB, 0 to -37 dB.
class CTIRPFeatureUnit9 : public CChipFeatureUnit {
public:
    CTIRPFeatureUnit9(PUNKNOWN outerUnknown, ULONG id)
        : CChipFeatureUnit(outerUnknown, id, kTirpUnit9Levels, kTirpUnitTag)
    {}
};

// Unit 10: 1/256 dB values, 0 to 22.5 dB.
class CTIRPFeatureUnit10 : public CChipFeatureUnit {
public:
    CTIRPFeatureUnit10(PUNKNOWN outerUnknown, ULONG id)
        : CChipFeatureUnit(outerUnknown, id, kTirpUnit10Levels, kTirpUnitTag)
    {}
};

// Unit 13: 1.5 dB steps of 384 device units, 3456 at 0 dB.
class CTIRPFeatureUnit13 : public CChipFeatureUnit {
public:
    CTIRPFeatureUnit13(PUNKNOWN outerUnknown, ULONG id)
        : CChipFeatureUnit(outerUnknown, id, kTirpUnit13Levels, kTirpUnitTag)
    {}
};

class CTIRPInputTerminal : public CChipInputTerminal {
public:
    CTIRPInputTerminal(PUNKNOWN outerUnknown, ULONG id) : CChipInputTerminal(outerUnknown, id, kTirpUnitTag) {}
};

class CTIRPOutputTerminal : public CChipOutputTerminal {
public:
    CTIRPOutputTerminal(PUNKNOWN outerUnknown, ULONG id) : CChipOutputTerminal(outerUnknown, id, kTirpUnitTag) {}
};
