// The MOLK chip's own unit classes: feature units 9, 10-12 and 13-14 with their value
// conversions, and the family's terminals.
#pragma once
#include "ChipFeatureUnit.h"
#include "ChipTerminals.h"

constexpr ULONG kMolkUnitTag = PoolTag("KLOM");

extern const ChipLevelConversion kMolkUnit9Levels;
extern const ChipLevelConversion kMolkUnit10Levels;
extern const ChipLevelConversion kMolkUnit13Levels;

// Unit 9: a calibrated attenuator, 0 to -33 dB in 1/8 dB.
class CMOLKFeatureUnit9 : public CChipFeatureUnit {
public:
    CMOLKFeatureUnit9(PUNKNOWN outerUnknown, ULONG id)
        : CChipFeatureUnit(outerUnknown, id, kMolkUnit9Levels, kMolkUnitTag)
    {}
};

// Units 10 to 12: -6 to 33 dB in 1.5 dB steps.
class CMOLKFeatureUnit10 : public CChipFeatureUnit {
public:
    CMOLKFeatureUnit10(PUNKNOWN outerUnknown, ULONG id)
        : CChipFeatureUnit(outerUnknown, id, kMolkUnit10Levels, kMolkUnitTag)
    {}
};

// Units 13 and 14: -36 to 22.5 dB in 1.5 dB steps.
class CMOLKFeatureUnit13 : public CChipFeatureUnit {
public:
    CMOLKFeatureUnit13(PUNKNOWN outerUnknown, ULONG id)
        : CChipFeatureUnit(outerUnknown, id, kMolkUnit13Levels, kMolkUnitTag)
    {}
};

class CMOLKInputTerminal : public CChipInputTerminal {
public:
    CMOLKInputTerminal(PUNKNOWN outerUnknown, ULONG id) : CChipInputTerminal(outerUnknown, id, kMolkUnitTag) {}
};

class CMOLKOutputTerminal : public CChipOutputTerminal {
public:
    CMOLKOutputTerminal(PUNKNOWN outerUnknown, ULONG id) : CChipOutputTerminal(outerUnknown, id, kMolkUnitTag) {}
};
