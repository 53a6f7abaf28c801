// Response sets and FIR tables of the speaker shaper (44100 Hz).
#pragma once
#include <wdm.h>

constexpr ULONG kShaperModes = 3;  // filter modes 1..3
constexpr ULONG kShaperCodes = 9;  // filter codes in kShaperCodeList order
constexpr ULONG kShaperPaths = 10;
constexpr ULONG kShaperTaps = 1024;
constexpr LONG kShaperCodeList[kShaperCodes] = {24, 25, 29, 30, 31, 34, 35, 39, 40};

// [filter mode - 1][code index][path][tap]; paths: L to left ear, L to right, R to left,
// R to right, C to left, C to right, left surround to left, to right, right surround to
// left, to right.
extern const FLOAT kShaperResponseSets[kShaperModes][kShaperCodes][kShaperPaths][kShaperTaps];

constexpr ULONG kShaperFirTaps = 256;
constexpr ULONG kShaperFirTableCount = 5;

struct ShaperFirTable {
    LONG Code;                     // 5, 10, 15, 20 or 30
    FLOAT Direct[kShaperFirTaps];  // t1: each ear's own channel
    FLOAT Cross[kShaperFirTaps];   // t2: the other channel
};

extern const ShaperFirTable kShaperFirTables[kShaperFirTableCount];
