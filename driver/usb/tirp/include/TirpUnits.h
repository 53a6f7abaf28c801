// The TIRP chip's own unit classes: feature units 9, 10 and 13 with their value conversions,
// and the family's terminals.
#pragma once
#include "ChipFamilyUnits.h"

constexpr ULONG kTirpUnitTag = PoolTag("TIRP");

extern const ChipLevelConversion kTirpUnit9Levels;
extern const ChipLevelConversion kTirpUnit10Levels;
extern const ChipLevelConversion kTirpUnit13Levels;

// Unit 9: an attenuator in whole dB, 0 to -37 dB.
using CTIRPFeatureUnit9 = TChipLevelFeatureUnit<kTirpUnit9Levels, kTirpUnitTag>;
// Unit 10: 1/256 dB values, 0 to 22.5 dB.
using CTIRPFeatureUnit10 = TChipLevelFeatureUnit<kTirpUnit10Levels, kTirpUnitTag>;
// Unit 13: 1.5 dB steps of 384 device units, 3456 at 0 dB.
using CTIRPFeatureUnit13 = TChipLevelFeatureUnit<kTirpUnit13Levels, kTirpUnitTag>;

using CTIRPInputTerminal = TChipFamilyInputTerminal<kTirpUnitTag>;
using CTIRPOutputTerminal = TChipFamilyOutputTerminal<kTirpUnitTag>;
