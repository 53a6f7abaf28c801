/*
 * Maps between endpoint names with a data flow and numeric endpoint types, all through one fixed
 * table, and tells which types are capture endpoints. It also parses the text of profile values
 * into integers and floats under strict rules.
 */
#include "profiles/ProfileEndpoints.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>

#include "device/EndpointTypes.h"

namespace {

// Row order matters: a text is matched against the names in this order.
constexpr ProfileEndpointRow kRows[] = {
    {Endpoint::SpeakerQuarter, L"SpeakersQuarter", L"Out"},
    {Endpoint::Speaker, L"Speakers", L"Out"},
    {Endpoint::SpdifOut, L"SPDIF", L"Out"},
    {Endpoint::MicIn, L"Mic", L"In"},
    {Endpoint::DesktopMic, L"DesktopMic", L"In"},
    {Endpoint::LineIn, L"Line", L"In"},
    {Endpoint::SpdifIn, L"SPDIF", L"In"},
    {Endpoint::HeadPhone, L"Headphone", L"Out"},
    {Endpoint::Headset, L"Headset", L"Out"},
    {Endpoint::StereoMix, L"StereoMix", L"In"},
    {Endpoint::AuxIn, L"Aux", L"Out"},
    {6, L"CDPlayer", L"Out"},
    {Endpoint::Hdmi, L"HDMI", L"Out"},
};

// The text without leading and trailing blanks; a number must fill the rest.
bool Trimmed(const std::wstring& text, size_t& first, size_t& last)
{
    // Only spaces and tabs count as blanks. A text made only of blanks fails, and so does an empty
    // text.
    first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return false;
    last = text.find_last_not_of(L" \t");
    return true;
}

}  // namespace

// Both the name and the data flow must match exactly: "SPDIF" with "In" gives the SpdifIn row's
// type. The result is 0 when no row matches.
int ProfileEndpointType(const std::wstring& name, const std::wstring& dataFlow)
{
    for (const ProfileEndpointRow& row : kRows) {
        if (name == row.name && dataFlow == row.dataFlow) return row.endpointType;
    }
    return 0;
}

// Returns the first row that has the type, or null when no row has it.
const ProfileEndpointRow* FindProfileEndpointRow(int endpointType)
{
    for (const ProfileEndpointRow& row : kRows) {
        if (row.endpointType == endpointType) return &row;
    }
    return nullptr;
}

// A substring search in which the first row whose name occurs anywhere in the text wins. Text
// containing "SpeakersQuarter" therefore gets the quarter type before the "Speakers" row is tried.
// The result is -1 when no name occurs.
int ProfileEndpointTypeInText(const std::wstring& text)
{
    for (const ProfileEndpointRow& row : kRows) {
        if (text.find(row.name) != std::wstring::npos) return row.endpointType;
    }
    return -1;
}

bool IsCaptureEndpointType(int endpointType)
{
    switch (endpointType) {
        case Endpoint::MicIn:
        case Endpoint::LineIn:
        case Endpoint::StereoMix:
        case Endpoint::DesktopMic:
        case Endpoint::SpdifInRca:
        case Endpoint::SpdifIn:
            return true;
        default:
            return false;
    }
}

// For example, " 42 " gives 42, while "42x" fails because parsing stops before the end, and
// "3000000000" fails because it is outside the int range. On failure value is left unchanged.
bool ParseProfileInteger(const std::wstring& text, int& value)
{
    size_t first = 0;
    size_t last = 0;
    if (!Trimmed(text, first, last)) return false;
    const std::wstring number = text.substr(first, last - first + 1);
    wchar_t* end = nullptr;
    // errno is cleared first so that a leftover ERANGE from an earlier call is not taken for an
    // overflow here.
    errno = 0;
    const long long parsed = std::wcstoll(number.c_str(), &end, 10);
    if (end == number.c_str() || *end != L'\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool ParseProfileFloat(const std::wstring& text, float& value)
{
    size_t first = 0;
    size_t last = 0;
    if (!Trimmed(text, first, last)) return false;
    const std::wstring number = text.substr(first, last - first + 1);
    // Only plain decimal forms: no "inf", "nan" or hexadecimal floats.
    if (number.find_first_not_of(L"0123456789+-.eE") != std::wstring::npos) return false;
    wchar_t* end = nullptr;
    const double parsed = std::wcstod(number.c_str(), &end);
    // "1e" fails because parsing stops at the "e", and "1e39" fails because it is beyond the float
    // range. value changes only on success.
    if (end == number.c_str() || *end != L'\0' || !std::isfinite(parsed) || std::fabs(parsed) > 3.4e38) return false;
    value = static_cast<float>(parsed);
    return true;
}
