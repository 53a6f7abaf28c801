// What the library simulates: the endpoints of the product with their identity, feature
// words, capabilities, formats and initial values, plus library-wide texts and failures to
// inject. Loaded from scenario text (a file or a test's string) or the built-in default.
#pragma once

#include "Tarvex.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarvex {

struct LevelRange {
    double minimum = 0, maximum = 0, step = 1;
};

struct EndpointRecord {
    int number = 0;
    int type = 0;
    int flow = 0;
    int state = 1;
    std::wstring name;  // the section's label, for defaults of the texts below
    std::wstring deviceId, friendlyName, codecName, driverVersion, firmwareVersion;
    std::wstring supportFeature;  // empty: built from the words as "A,0,0,0,B,0,C"
    uint32_t words[3] = {0, 0, 0};
    std::set<std::wstring> capabilities;
    int channels = 2;
    double volumeMin = -60.0, volumeMax = 0.0;
    std::map<std::wstring, LevelRange> ranges;  // "Boost", "HPAmp"
    uint32_t terminalMask = 1;
    std::vector<int> rates, bits, channelCounts;
    bool isDefault = false;
    std::map<std::wstring, std::wstring> values;  // store key ("Name" or "Name#param") -> text

    bool Has(const std::wstring& capability) const { return capabilities.count(capability) != 0; }
    const std::wstring& Text(const std::wstring& which) const;
};

struct FailureRule {
    int function = TVX_CALL_PROPERTY_CONTROL;
    std::wstring name;  // empty: any
    int device = -1;
    int set = -1;
    int result = TVX_E_INJECTED;
    int remaining = -1;  // -1: until cleared
};

struct Scenario {
    std::wstring directXVersion = L"DirectX 12";
    GUID asioClsid = {};
    std::vector<EndpointRecord> endpoints;
    std::vector<FailureRule> failures;
};

// Parses scenario text into `out`. Returns 0, or the 1-based number of the first bad line.
int ParseScenario(const std::wstring& text, Scenario& out);

// The product the library simulates when no scenario is given: one USB headset with
// Speaker, HeadPhone, MicIn and SPDIFOut endpoints.
const wchar_t* DefaultScenarioText();

// Function id (TVX_CALL_*) of an export name; 0 when unknown.
int FunctionFromName(const std::wstring& name);

// Decimal or 0x-hexadecimal integer of the whole text.
bool ParseInt(const std::wstring& text, long long& value);
bool ParseDouble(const std::wstring& text, double& value);
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator);
std::wstring Trim(const std::wstring& text);

}  // namespace tarvex
