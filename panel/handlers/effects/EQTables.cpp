/*
 * Holds the EQ page's fixed data: the band names, the labels switched along with the bands, the
 * preset button names, and each built-in preset's gain curve indexed like the buttons.
 * FindEqPreset maps a gain curve back to a preset index. FindEqPresetFamily picks a handler's
 * preset file, message word and selection setting by the handler's name.
 */
#include "handlers/effects/EQTables.h"

#include <cmath>
#include <iterator>

const EqBand EqBandTable[kEqBandCount] = {
    {L"EQ_Slider1", L"Hz30"},  {L"EQ_Slider2", L"Hz60"},   {L"EQ_Slider3", L"Hz120"}, {L"EQ_Slider4", L"Hz250"},
    {L"EQ_Slider5", L"Hz500"}, {L"EQ_Slider6", L"Hz1K"},   {L"EQ_Slider7", L"Hz2K"},  {L"EQ_Slider8", L"Hz4K"},
    {L"EQ_Slider9", L"Hz8K"},  {L"EQ_Slider10", L"Hz16K"},
};

const wchar_t* const EqBandTexts[kEqBandTextCount] = {
    L"Text30", L"Text60",  L"Text120", L"Text250", L"Text500", L"Text1K",  L"Text2K",  L"Text4K",
    L"Text8K", L"Text16K", L"Text+20", L"Text-20", L"Text0",   L"TextDB1", L"TextDB2", L"TextDB3",
};

// This array has one entry more than the preset table: the last button is the user-define one,
// which has no row in EqPresetTable.
const wchar_t* const EqPresetButtons[kEqBuiltInPresetCount + 1] = {
    L"BtnDance",  L"BtnRap",  L"BtnMetal",   L"BtnJazz",  L"BtnSoftRock", L"BtnRock",       L"BtnLive",
    L"BtnTreble", L"BtnBass", L"BtnClassic", L"BtnVocal", L"BtnDefault",  L"BtnUserDefine",
};

// Rows follow the order of EqPresetButtons, so row i is the curve of button i.
const EqGains EqPresetTable[kEqBuiltInPresetCount] = {
    {{5, 2, 0, -10, -5, 0, 6, 12, 11, 10}},       // Dance
    {{-13, -9, -4, 2, 8, 12, 2, -11, -2, 8}},     // Rap
    {{12, 7, -3, 4, 13, 8, 3, -3, 8, 12}},        // Metal
    {{-8, 6, 0, 8, -8, 10, -2, 13, 8, 1}},        // Jazz
    {{5, 5, 2, -2, -8, -12, -4, 0, 7, 9}},        // Soft rock
    {{6, 3, -8, -12, -4, 3, 8, 10, 10, 7}},       // Rock
    {{-6, 0, 4, 8, 9, 9, 5, 3, 2, 1}},            // Live
    {{-10, -11, -12, -6, 2, 8, 13, 13, 11, 14}},  // Treble
    {{11, 7, 3, 0, 0, -6, -10, -10, -2, -2}},     // Bass
    {{0, 7, -1, -7, -12, -8, 0, 10, 4, -5}},      // Classic
    {{-13, -8, 0, 6, 14, 4, -4, -7, -8, -10}},    // Vocal
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},             // Default
};

namespace {

// Wider than float rounding but smaller than one whole step, so only a curve equal to a row, give
// or take rounding, matches it.
constexpr double kPresetMatchTolerance = 0.05;

// Families are tried in order. The last entry has a null name and so catches every name not listed
// above it.
const EqPresetFamily kFamilies[] = {
    {L"SpeakerEQHandler", L"%s\\EffectPlugins\\SpeakerEQProfile.dat", L"Speaker", false},
    {L"SpeakerQuarterEQHandler", L"%s\\EffectPlugins\\SpeakerQuarterEQProfile.dat", L"Speaker", true},
    {L"HeadPhoneEQHandler", L"%s\\EffectPlugins\\HeadphoneEQProfile.dat", L"HeadPhone", false},
    // The S/PDIF and headset pages share one file: the last one to write decides its content.
    {nullptr, L"%s\\EffectPlugins\\SPDIFOutEQProfile.dat", L"SPDIFOut", false},
};

}  // namespace

int FindEqPreset(const EqGains& gains)
{
    // The first match wins. For example, all bands at 0.04 match only Default, while a single band
    // at 0.06 gives kEqUserDefined.
    for (int preset = 0; preset < kEqBuiltInPresetCount; ++preset) {
        bool matches = true;
        for (int band = 0; band < kEqBandCount && matches; ++band) {
            const float difference = EqPresetTable[preset][band] - gains[band];
            matches = std::fabs(static_cast<double>(difference)) <= kPresetMatchTolerance;
        }
        if (matches) return preset;
    }
    return kEqUserDefined;
}

const EqPresetFamily& FindEqPresetFamily(const std::wstring& handlerName)
{
    for (const EqPresetFamily& family : kFamilies) {
        if (family.handlerName == nullptr || handlerName == family.handlerName) return family;
    }
    return kFamilies[std::size(kFamilies) - 1];
}
