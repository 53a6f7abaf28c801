// The unit classes of the Class 1.0 chip families whose own units differ only in data (MOLK,
// TIRP): a feature unit is the chip feature unit with one of the family's level conversions, a
// terminal the chip terminal; each allocates its parts with the family's pool tag.
#pragma once
#include "ChipFeatureUnit.h"
#include "ChipTerminals.h"

template <const ChipLevelConversion& Levels, ULONG PoolTag>
class TChipLevelFeatureUnit : public CChipFeatureUnit {
public:
    TChipLevelFeatureUnit(PUNKNOWN outerUnknown, ULONG id) : CChipFeatureUnit(outerUnknown, id, Levels, PoolTag) {}
};

template <ULONG PoolTag>
class TChipFamilyInputTerminal : public CChipInputTerminal {
public:
    TChipFamilyInputTerminal(PUNKNOWN outerUnknown, ULONG id) : CChipInputTerminal(outerUnknown, id, PoolTag) {}
};

template <ULONG PoolTag>
class TChipFamilyOutputTerminal : public CChipOutputTerminal {
public:
    TChipFamilyOutputTerminal(PUNKNOWN outerUnknown, ULONG id) : CChipOutputTerminal(outerUnknown, id, PoolTag) {}
};
