// The 68-byte value of "SpeakerShifterControl": the switch of the second virtual-speaker
// effect and its whole layout. The same 17 words, in the same order, are the parameter
// record of the driver's speaker-shifter unit; the configuration library carries them
// unchanged.
#pragma once

#include <cstdint>
#include <string>

struct SpeakerShifterBlock {
    struct Pair {
        int32_t distance;  // driver distance units
        int32_t angle;     // whole degrees, 0 ahead, negative to the left
    };
    int32_t enable;  // 0 off, 1 on
    Pair pairs[8];   // in the order of ShifterPair
};

static_assert(sizeof(SpeakerShifterBlock) == 68, "SpeakerShifterBlock is 17 32-bit words");

// The pairs of the block, which is also the channel order of the driver's shifter.
namespace ShifterPair {
enum : int {
    FrontLeft = 0,
    FrontRight = 1,
    BackLeft = 2,
    BackRight = 3,
    Centre = 4,
    SideLeft = 5,
    SideRight = 6,
    Subwoofer = 7,
    Count = 8,
};
}  // namespace ShifterPair

constexpr int ShifterBlockWords = 17;
constexpr const wchar_t* SpeakerShifterProperty = L"SpeakerShifterControl";

// Word i of the block: 0 the switch, then distance and angle of each pair in turn.
int32_t& ShifterWord(SpeakerShifterBlock& block, int index);
int32_t ShifterWord(const SpeakerShifterBlock& block, int index);

// The layout the profile code uses when it has no block of its own: the effect off, every
// distance 30 and the standard 7.1 angles.
extern const SpeakerShifterBlock DefaultShifterBlock;

// The property value cache keeps the block as 17 numbers joined by "_", the pairs listed
// centre, front left, back left, side left, front right, back right, side right,
// subwoofer, and the switch last.
std::wstring FormatShifterCacheText(const SpeakerShifterBlock& block);
// Missing or unreadable numbers stay 0.
SpeakerShifterBlock ParseShifterCacheText(const std::wstring& text);

// Profile files keep the block as its 17 words in block order joined by "_".
std::wstring FormatShifterProfileText(const SpeakerShifterBlock& block);
// Empty text or "0" gives DefaultShifterBlock; exactly 17 numbers give the block; any
// other count gives a block of zeros.
SpeakerShifterBlock ParseSpeakerShifterText(const std::wstring& text);
