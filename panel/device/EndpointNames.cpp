#include "device/EndpointNames.h"

namespace {

struct NamedType {
    const wchar_t* name;
    int type;
};

const NamedType EndpointTypeTable[] = {
    {L"Speaker", 1},     {L"MicIn", 2},           {L"LineIn", 3},   {L"SPDIFOut", 4},
    {L"HeadPhone", 7},   {L"StereoMix", 8},       {L"HDMI", 9},     {L"DesktopMic", 10},
    {L"SPDIFInRCA", 11}, {L"SpeakerQuarter", 12}, {L"Headset", 13}, {L"SPDIFIn", 104},
};

// Longer names first where one begins another ("SpeakerQuarter", "SPDIFInRCA").
const NamedType PrefixOrder[] = {
    {L"SpeakerQuarter", 12}, {L"Speaker", 1}, {L"HeadPhone", 7},   {L"Headset", 13},  {L"SPDIFOut", 4},  {L"MicIn", 2},
    {L"DesktopMic", 10},     {L"LineIn", 3},  {L"SPDIFInRCA", 11}, {L"SPDIFIn", 104}, {L"StereoMix", 8}, {L"HDMI", 9},
};

}  // namespace

int EndpointTypeFromNameText(const std::wstring& name)
{
    for (const NamedType& t : EndpointTypeTable) {
        if (name == t.name) {
            return t.type;
        }
    }
    return name == L"LEDLight" ? 14 : -1;
}

int EndpointTypeFromPrefixText(const std::wstring& name)
{
    for (const NamedType& t : PrefixOrder) {
        if (name.rfind(t.name, 0) == 0) {
            return t.type;
        }
    }
    return -1;
}

std::wstring EndpointNameFromTypeCode(int endpointType)
{
    for (const NamedType& t : EndpointTypeTable) {
        if (t.type == endpointType) {
            return t.name;
        }
    }
    return L"Unknown";
}
