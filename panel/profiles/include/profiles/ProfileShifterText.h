#pragma once
// The speaker-shifter block as profile files store it: its 17 words joined by "_".
#include <string>

#include "device/SpeakerShifterBlock.h"

// Empty text or "0" gives the default block, and so does a text that is not exactly 17
// whole numbers: a damaged file must not place every speaker at distance 0.
SpeakerShifterBlock ParseProfileShifterBlock(const std::wstring& text);
// Equal as the matching sees it: a block switched off matches any block switched off.
bool ShifterBlocksMatch(const SpeakerShifterBlock& live, const SpeakerShifterBlock& expected);
