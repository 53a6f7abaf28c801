#pragma once
// The EQ page's fixed data: its bands with their keys and sliders, its texts, its preset
// buttons and the built-in preset curves.
#include <array>
#include <map>
#include <string>

constexpr int kEqBandCount = 10;
constexpr int kEqBuiltInPresetCount = 12;
// The preset index of a curve that no built-in preset matches.
constexpr int kEqUserDefined = 12;
constexpr int kEqBandTextCount = 16;

using EqGains = std::array<float, kEqBandCount>;
// User presets by name, in code-unit order: the order of the list and of the file.
using EqUserPresetMap = std::map<std::wstring, EqGains>;

struct EqBand {
    const wchar_t* key;     // "EQ_Slider1".."EQ_Slider10"
    const wchar_t* slider;  // named for the band's frequency
};

extern const EqBand EqBandTable[kEqBandCount];
extern const wchar_t* const EqBandTexts[kEqBandTextCount];
// Position = preset index; the last one is the user-defined state.
extern const wchar_t* const EqPresetButtons[kEqBuiltInPresetCount + 1];
extern const EqGains EqPresetTable[kEqBuiltInPresetCount];

// The first built-in preset within 0.05 dB on every band, else kEqUserDefined.
int FindEqPreset(const EqGains& gains);

// The user preset file of each family of EQ pages, chosen by the handler name.
struct EqPresetFamily {
    const wchar_t* handlerName;  // null: every other name
    const wchar_t* fileFormat;   // formatted with the data folder
    const wchar_t* messageWord;  // "Speaker", "HeadPhone" or "SPDIFOut" in the message keys
    bool quarterIndex;           // the selection lives in "QuarterEQIndex" rather than "EQIndex"
};
const EqPresetFamily& FindEqPresetFamily(const std::wstring& handlerName);
