// The MOLK chip's own unit classes: feature units 9, 10-12 and 13-14 with their value
// conversions, and the family's terminals.
#pragma once
#include "ChipFamilyUnits.h"

constexpr ULONG kMolkUnitTag = PoolTag("KLOM");

extern const ChipLevelConversion kMolkUnit9Levels;
extern const ChipLevelConversion kMolkUnit10Levels;
extern const ChipLevelConversion kMolkUnit13Levels;

// Unit 9: a calibrated attenuator, 0 to -33 dB in 1/8 dB.
using CMOLKFeatureUnit9 = TChipLevelFeatureUnit<kMolkUnit9Levels, kMolkUnitTag>;
// Units 10 to 12: -6 to 33 dB in 1.5 dB steps.
using CMOLKFeatureUnit10 = TChipLevelFeatureUnit<kMolkUnit10Levels, kMolkUnitTag>;
// Units 13 and 14: -36 to 22.5 dB in 1.5 dB steps.
using CMOLKFeatureUnit13 = TChipLevelFeatureUnit<kMolkUnit13Levels, kMolkUnitTag>;

using CMOLKInputTerminal = TChipFamilyInputTerminal<kMolkUnitTag>;
using CMOLKOutputTerminal = TChipFamilyOutputTerminal<kMolkUnitTag>;
