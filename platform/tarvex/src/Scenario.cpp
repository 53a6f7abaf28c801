/*
 * Turns scenario text into a Scenario. ParseScenario walks the text line by line, switching
 * between one [Library] section and any number of [Endpoint ...] sections, and hands each
 * key=value pair either to the library keys or to ApplyEndpointKey. Trim, Split, ParseInt and
 * ParseDouble do all the tokenizing. The first line that fails ends the parse and returns its
 * 1-based number. Value= entries are checked against the property catalogue and kept as canonical
 * text. After the last line, device numbers are checked for duplicates and CompleteEndpoint fills
 * in whatever the scenario left out, so the caller's Scenario is replaced only when the whole text
 * parses.
 */
#include "Scenario.h"

#include "PropertyCatalog.h"

#include <objbase.h>

#include <cwchar>
#include <cwctype>

namespace tarvex {

// The built-in product, written in the same syntax ParseScenario reads. EnsureModel and
// LoadScenario parse it like any file, so every line here must stay valid or the library cannot
// load a model without a scenario file.
const wchar_t* DefaultScenarioText()
{
    return LR"(# One USB headset product.
[Library]
DirectXVersion=DirectX 12
AsioClsid={9E3B5A71-2C48-4F0D-8B16-D4A7E20C5F93}

[Endpoint Speaker]
Number=0
Type=1
Flow=0
State=1
Default=1
Channels=8
ChannelCounts=2,6,8
Features=0x013860CE,0xC0,0x3
Capabilities=Surround71,HWEQ,VirtualSurround,AAVolume
TerminalTypes=0x7

[Endpoint HeadPhone]
Number=1
Type=7
Flow=0
State=1
Features=0x003860A7,0x80,0x3
Capabilities=HWEQ,HPAmp,JackSwitch
HPAmpRange=0,3,1

[Endpoint SPDIFOut]
Number=2
Type=4
Flow=0
State=1
Features=0x4,0,0
Capabilities=DTSInteractive

[Endpoint MicIn]
Number=3
Type=2
Flow=1
State=1
Default=1
Channels=1
ChannelCounts=1,2
Features=0x00069E00,0,0
Capabilities=Boost,AGC
BoostRange=0,30,10
)";
}

std::wstring Trim(const std::wstring& text)
{
    // Both ends are trimmed with iswspace. An all-space string ends with first equal to last and
    // yields an empty string.
    size_t first = 0, last = text.size();
    while (first < last && std::iswspace(text[first]))
        ++first;
    while (last > first && std::iswspace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Empty pieces are kept: "a,,b" gives {"a", "", "b"} and "" gives one empty piece. As a result,
// list parsers fail on empty fields instead of skipping them.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        pieces.push_back(Trim(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
        if (end == std::wstring::npos) return pieces;
        start = end + 1;
    }
}

bool ParseInt(const std::wstring& text, long long& value)
{
    std::wstring t = Trim(text);
    if (t.empty()) return false;
    wchar_t* end = nullptr;
    // Base 0 accepts decimal, 0x-hex and leading-zero octal, so "010" reads as 8. The check on end
    // makes the whole trimmed text count, so "12abc" fails.
    value = std::wcstoll(t.c_str(), &end, 0);
    return end && *end == L'\0';
}

bool ParseDouble(const std::wstring& text, double& value)
{
    std::wstring t = Trim(text);
    if (t.empty()) return false;
    wchar_t* end = nullptr;
    value = std::wcstod(t.c_str(), &end);
    return end && *end == L'\0';
}

int FunctionFromName(const std::wstring& name)
{
    // Each id is TVX_CALL_QUORLIN_INIT plus the position in this array, so the order here is tied
    // to the numbering of the TVX_CALL_* ids. Unknown names give 0, which ParseFailure refuses.
    static const wchar_t* const names[] = {L"QuorlinInit",      L"QuorlinInitWithGUID",      L"QuorlinUnInit",
                                           L"CreateDeviceList", L"GetDeviceCount",           L"GetDeviceById",
                                           L"PropertyControl",  L"RegisterCallbackFunction", L"PlayTestSound",
                                           L"StopTestSound",    L"CloseTestSound",           L"ShowAsioPanel",
                                           L"RunListen2Device", L"StopListen2Device"};
    for (int i = 0; i < static_cast<int>(sizeof(names) / sizeof(names[0])); ++i)
        if (name == names[i]) return TVX_CALL_QUORLIN_INIT + i;
    return 0;
}

const std::wstring& EndpointRecord::Text(const std::wstring& which) const
{
    // Unknown names get a reference to this static empty string, so the returned reference stays
    // valid after the call.
    static const std::wstring empty;
    if (which == L"DeviceID") return deviceId;
    if (which == L"SupportFeature") return supportFeature;
    if (which == L"FriendlyName") return friendlyName;
    if (which == L"CodecName") return codecName;
    if (which == L"DriverVersion") return driverVersion;
    if (which == L"FirmwareVersion") return firmwareVersion;
    return empty;
}

namespace {

bool ParseIntList(const std::wstring& text, std::vector<int>& out)
{
    // The list is cleared first and grows piece by piece, so a failing list leaves the values read
    // so far. Each value is narrowed to int.
    out.clear();
    for (const std::wstring& piece : Split(text, L',')) {
        long long v;
        if (!ParseInt(piece, v)) return false;
        out.push_back(static_cast<int>(v));
    }
    return true;
}

bool ParseRange(const std::wstring& text, LevelRange& range)
{
    std::vector<std::wstring> p = Split(text, L',');
    // Exactly three numbers are required, with min <= max and step > 0: "0,30,10" passes and
    // "0,30,0" fails. The fields may already be written when a later check fails.
    return p.size() == 3 && ParseDouble(p[0], range.minimum) && ParseDouble(p[1], range.maximum) &&
           ParseDouble(p[2], range.step) && range.minimum <= range.maximum && range.step > 0;
}

bool ParseFailure(const std::wstring& text, FailureRule& rule)
{
    // Function,Name,Device,Set,Result[,Count]; an empty or "*" name matches any.
    std::vector<std::wstring> p = Split(text, L',');
    // A count of -1 (no sixth field) leaves the rule active until it is cleared. Example:
    // "PropertyControl,*,0,1,-5,2" matches PropertyControl sets on device 0 under any name and
    // answers -5 twice.
    long long device, set, result, count = -1;
    if (p.size() < 5 || p.size() > 6 || !ParseInt(p[2], device) || !ParseInt(p[3], set) || !ParseInt(p[4], result) ||
        (p.size() == 6 && !ParseInt(p[5], count)))
        return false;
    rule.function = FunctionFromName(p[0]);
    rule.name = p[1] == L"*" ? L"" : p[1];
    rule.device = static_cast<int>(device);
    rule.set = static_cast<int>(set);
    rule.result = static_cast<int>(result);
    rule.remaining = static_cast<int>(count);
    // The rule is refused when the function name is unknown or the result is 0.
    return rule.function != 0 && result != 0;
}

bool ApplyEndpointKey(EndpointRecord& e, const std::wstring& key, const std::wstring& value)
{
    long long v;
    if (key == L"Number" || key == L"Type" || key == L"Flow" || key == L"State" || key == L"Channels") {
        if (!ParseInt(value, v)) return false;
        int& field = key == L"Number"  ? e.number
                     : key == L"Type"  ? e.type
                     : key == L"Flow"  ? e.flow
                     : key == L"State" ? e.state
                                       : e.channels;
        field = static_cast<int>(v);
        // The value is stored before it is checked. Flow must be 0 or 1, while the other four keys
        // take any integer.
        return key != L"Flow" || v == 0 || v == 1;
    }
    if (key == L"DeviceID") {
        e.deviceId = value;
        return true;
    }
    if (key == L"FriendlyName") {
        e.friendlyName = value;
        return true;
    }
    if (key == L"CodecName") {
        e.codecName = value;
        return true;
    }
    if (key == L"DriverVersion") {
        e.driverVersion = value;
        return true;
    }
    if (key == L"FirmwareVersion") {
        e.firmwareVersion = value;
        return true;
    }
    if (key == L"SupportFeature") {
        e.supportFeature = value;
        return true;
    }
    if (key == L"Features") {
        std::vector<std::wstring> p = Split(value, L',');
        // Exactly three numbers, stored in order as words A, B and C. The cast keeps the low 32
        // bits.
        if (p.size() != 3) return false;
        for (int i = 0; i < 3; ++i) {
            if (!ParseInt(p[i], v)) return false;
            e.words[i] = static_cast<uint32_t>(v);
        }
        return true;
    }
    if (key == L"Capabilities") {
        // Repeated Capabilities lines add to the set rather than replace it, and empty names are
        // skipped.
        for (const std::wstring& c : Split(value, L','))
            if (!c.empty()) e.capabilities.insert(c);
        return true;
    }
    if (key == L"VolumeRange") {
        std::vector<std::wstring> p = Split(value, L',');
        // The two numbers are the dB bounds, and the lower one must be strictly below the upper
        // one.
        return p.size() == 2 && ParseDouble(p[0], e.volumeMin) && ParseDouble(p[1], e.volumeMax) &&
               e.volumeMin < e.volumeMax;
    }
    if (key == L"BoostRange") return ParseRange(value, e.ranges[L"Boost"]);
    if (key == L"HPAmpRange") return ParseRange(value, e.ranges[L"HPAmp"]);
    if (key == L"TerminalTypes") {
        // Only masks 1 to 7, the three lowest bits, are accepted.
        if (!ParseInt(value, v) || v <= 0 || v > 7) return false;
        e.terminalMask = static_cast<uint32_t>(v);
        return true;
    }
    if (key == L"Rates") return ParseIntList(value, e.rates);
    if (key == L"Bits") return ParseIntList(value, e.bits);
    if (key == L"ChannelCounts") return ParseIntList(value, e.channelCounts);
    if (key == L"Default") {
        if (!ParseInt(value, v)) return false;
        e.isDefault = v != 0;
        return true;
    }
    if (key == L"Value") {
        // Value=Name[#param]=text
        size_t eq = value.find(L'=');
        if (eq == std::wstring::npos || eq == 0) return false;
        std::wstring storeKey = Trim(value.substr(0, eq));
        const PropertyInfo* propertySpec = FindProperty(storeKey.substr(0, storeKey.find(L'#')));
        std::wstring canonical;
        if (!propertySpec || !CanonicalText(*propertySpec, Trim(value.substr(eq + 1)), canonical)) return false;
        e.values[storeKey] = canonical;
        return true;
    }
    // Any key not handled above makes the line invalid.
    return false;
}

// Texts and lists the scenario left out.
void CompleteEndpoint(EndpointRecord& e)
{
    // The device number is appended so that endpoints left without an ID still get different ones.
    if (e.deviceId.empty()) e.deviceId = L"usb\\vid_1a2b&pid_3c4d&mi_00\\7&2f3e4d5c&0&000" + std::to_wstring(e.number);
    if (e.friendlyName.empty()) e.friendlyName = (e.name.empty() ? L"Endpoint" : e.name) + L" (Qyx USB Audio)";
    if (e.codecName.empty()) e.codecName = L"Qyx USB Audio Codec";
    if (e.driverVersion.empty()) e.driverVersion = L"6.0.1.8";
    if (e.firmwareVersion.empty()) e.firmwareVersion = L"1.04";
    // Words {5, 0, 3}, for example, give "5,0,0,0,0,0,3".
    if (e.supportFeature.empty())
        e.supportFeature = std::to_wstring(e.words[0]) + L",0,0,0," + std::to_wstring(e.words[1]) + L",0," +
                           std::to_wstring(e.words[2]);
    if (e.rates.empty()) e.rates = {44100, 48000};
    if (e.bits.empty()) e.bits = {16, 24};
    // This runs after every key is read, so a Channels line anywhere in the section decides the
    // default list.
    if (e.channelCounts.empty()) e.channelCounts = {e.channels};
    if (!e.ranges.count(L"Boost")) e.ranges[L"Boost"] = {0, 30, 10};
    if (!e.ranges.count(L"HPAmp")) e.ranges[L"HPAmp"] = {0, 3, 1};
}

}  // namespace

int ParseScenario(const std::wstring& text, Scenario& out)
{
    Scenario scenario;
    enum class Section { None, Library, Endpoint } section = Section::None;
    std::set<int> numbers;
    int lineNumber = 0;
    size_t start = 0;
    // The condition is <= so that a last line without a newline is still read. After that line,
    // start becomes size + 1 and the loop ends. Empty text runs once on an empty line.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        std::wstring line = Trim(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        ++lineNumber;
        start = end == std::wstring::npos ? text.size() + 1 : end + 1;
        // Blank lines and lines starting with '#' or ';' are skipped.
        if (line.empty() || line[0] == L'#' || line[0] == L';') continue;
        if (line.front() == L'[') {
            if (line.back() != L']') return lineNumber;
            std::wstring header = Trim(line.substr(1, line.size() - 2));
            if (header == L"Library") {
                section = Section::Library;
            } else if (header.compare(0, 8, L"Endpoint") == 0) {
                section = Section::Endpoint;
                scenario.endpoints.emplace_back();
                scenario.endpoints.back().number = static_cast<int>(scenario.endpoints.size()) - 1;
                scenario.endpoints.back().name = Trim(header.substr(8));
            } else {
                return lineNumber;
            }
            continue;
        }
        size_t eq = line.find(L'=');
        // Outside headers, comments and blank lines, each line must hold '='. The key and value
        // are split at the first one.
        if (eq == std::wstring::npos) return lineNumber;
        std::wstring key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        bool ok = false;
        // A key before any section header leaves ok false, so the line is reported as invalid. The
        // same happens for an unknown Library key.
        if (section == Section::Library) {
            if (key == L"DirectXVersion") {
                scenario.directXVersion = value;
                ok = true;
            } else if (key == L"AsioClsid") {
                ok = SUCCEEDED(CLSIDFromString(value.c_str(), &scenario.asioClsid));
            } else if (key == L"Fail") {
                // The rule is appended before it is parsed. A bad rule aborts the whole parse, so
                // it never reaches the caller.
                scenario.failures.emplace_back();
                ok = ParseFailure(value, scenario.failures.back());
            }
        } else if (section == Section::Endpoint) {
            ok = ApplyEndpointKey(scenario.endpoints.back(), key, value);
        }
        if (!ok) return lineNumber;
    }
    // Duplicates are checked only after all lines are read, because Number keys can make two
    // sections collide. CompleteEndpoint then fills in the texts from the final numbers.
    for (EndpointRecord& e : scenario.endpoints) {
        if (!numbers.insert(e.number).second) return lineNumber;  // device numbers must be unique
        CompleteEndpoint(e);
    }
    out = std::move(scenario);
    return 0;
}

}  // namespace tarvex
