/*
 * Tables for the information page. Device-info items pair a control with its query source, and
 * feature-logo rows pair a logo control with a feature word and a capture flag. Each suite names a
 * suite row and its member rows.
 */
#include "shell/InfoTables.h"

// An empty source shows the panel's own version text.
const std::array<DeviceInfoItem, kDeviceInfoItemCount> kDeviceInfoItems = {{
    {L"AudioCodec", L"GetAudioCodecName"},
    {L"DriverVer", L"GetDriverVer"},
    {L"FirmwareVer", L"GetFirmwareVer"},
    {L"DirectXVer", L"GetDirectXVer"},
    {L"CPLVer", L""},
}};

// Suite rows index this table, so reordering rows must be matched in kLogoSuites; an empty feature
// word queries the bare endpoint prefix.
const std::array<FeatureLogo, kFeatureLogoCount> kFeatureLogos = {{
    {L"LogoDwello", L"", false},
    {L"LogoDwelloEM", L"EM", false},
    {L"LogoDwelloEQ", L"EQ", false},
    {L"LogoDwelloWDII", L"Wendral", false},
    {L"LogoDwelloSVN", L"SVN", false},
    {L"LogoDwelloVSS", L"Virtual", false},
    {L"LogoChorvelle", L"Karaoke", false},
    {L"LogoPitchShifting", L"PitchShifter", false},
    {L"LogoVocalFading", L"VocalFading", false},
    {L"LogoSingingEcho", L"SingingEcho", true},
    {L"LogoQuenor", L"", false},
    {L"LogoLustrane", L"QeltLustrane", false},
    {L"LogoDynamicBass", L"QeltDynamicBass", false},
    {L"LogoSmartVolume", L"QeltSmartVolume", false},
    {L"LogoVoiceClarity", L"QeltVoiceClarity", false},
    {L"LogoTonmira", L"", true},
    {L"LogoTonmiraNR", L"NoiseReduction", true},
    {L"LogoTonmiraAEC", L"AEC", true},
    {L"LogoTonmiraBF", L"BeamForming", true},
    {L"LogoTonmiraENC", L"ENC", true},
    {L"LogoSurround", L"", false},
    {L"LogoSurroundHeadphone", L"QeltSurroundHeadPhone", false},
    {L"LogoSurroundSpeaker", L"QeltSurroundSpeakers", false},
    {L"LogoPelvaro", L"Pelvaro", false},
    {L"LogoZentap", L"ZT", false},
    {L"LogoPro", L"ASIO", false},
    {L"LogoOrlinde", L"Orlinde", true},
}};

// Noise reduction (row 16) is no member of its suite: its logo stays beside the suite's.
const std::array<LogoSuite, kLogoSuiteCount> kLogoSuites = {{
    {0, 1, 5},
    {6, 7, 9},
    {10, 11, 14},
    {15, 17, 19},
    {20, 21, 23},
}};
