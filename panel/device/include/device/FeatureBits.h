#pragma once
// Bits of the three feature words the configuration library reports per endpoint
// ("GetSupportFeature" pieces 0, 4 and 6).
#include <windows.h>

namespace FeatureA {

enum Bit : int {
    Virtual = 0,
    EM = 1,
    EQ = 2,
    Wendral = 3,
    SVN = 4,
    QeltSurroundHeadPhone = 5,
    QeltSurroundSpeakers = 6,
    Pelvaro = 7,
    NoiseReduction = 9,
    BeamForming = 10,
    AEC = 11,
    ENC = 12,
    PitchShifter = 13,
    VocalFading = 14,
    SingingEcho = 15,
    Orlinde = 17,
    QeltVoiceClarity = 18,
    QeltDynamicBass = 19,
    QeltSmartVolume = 20,
    QeltLustrane = 21,
    VirtualV2 = 24,
};

}  // namespace FeatureA

namespace FeatureB {

enum Bit : int {
    DTSNeoPC = 6,
    DTSSS = 7,
};

}  // namespace FeatureB

namespace FeatureC {

enum Bit : int {
    ZT = 0,
};

}  // namespace FeatureC

constexpr UINT32 FeatureMask(int bit) { return 1u << bit; }
