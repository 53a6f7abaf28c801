#pragma once
// Endpoint sections of the configuration-library stand-in's scenario text. Each section starts
// with its name, number, endpoint type, data flow and state; the type and flow follow from the
// endpoint's name, so a scenario names only what makes its endpoint particular.
#include <map>
#include <stdexcept>
#include <string>

#include "device/EndpointTypes.h"

namespace devicetest {

// Endpoint states as the library reports them.
constexpr int kActive = 1;
constexpr int kDisabled = 2;
constexpr int kUnplugged = 8;

struct EndpointKind {
    const wchar_t* name;
    int type;
    int flow;
};
// The endpoint names of the scenarios with the type and data flow the library gives them (a
// capture S/PDIF endpoint is listed with the output's type), outputs first.
inline constexpr EndpointKind kEndpointKinds[] = {
    {L"Speaker", Endpoint::Speaker, Endpoint::Render},
    {L"SpeakerQuarter", Endpoint::SpeakerQuarter, Endpoint::Render},
    {L"HeadPhone", Endpoint::HeadPhone, Endpoint::Render},
    {L"Headset", Endpoint::Headset, Endpoint::Render},
    {L"SPDIFOut", Endpoint::SpdifOut, Endpoint::Render},
    {L"HDMI", Endpoint::Hdmi, Endpoint::Render},
    {L"MicIn", Endpoint::MicIn, Endpoint::Capture},
    {L"DesktopMic", Endpoint::DesktopMic, Endpoint::Capture},
    {L"LineIn", Endpoint::LineIn, Endpoint::Capture},
    {L"SPDIFIn", Endpoint::SpdifOut, Endpoint::Capture},
    {L"StereoMix", Endpoint::StereoMix, Endpoint::Capture},
};

// "[Endpoint <name>]" with its Number, Type, Flow and State lines; the scenario appends the
// section's other lines.
inline std::wstring EndpointSection(const std::wstring& name, int number, int state = kActive)
{
    for (const EndpointKind& kind : kEndpointKinds) {
        if (name != kind.name) continue;
        return L"[Endpoint " + name + L"]\nNumber=" + std::to_wstring(number) + L"\nType=" +
               std::to_wstring(kind.type) + L"\nFlow=" + std::to_wstring(kind.flow) + L"\nState=" +
               std::to_wstring(state) + L"\n";
    }
    throw std::invalid_argument("no endpoint kind of that name");
}

// One active endpoint of every kind, numbered in the table's order: each section holds its
// lines of the map, or the common lines when the map has none for it.
inline std::wstring EveryEndpointProduct(const std::wstring& common, const std::map<std::wstring, std::wstring>& lines)
{
    std::wstring text;
    int number = 0;
    for (const EndpointKind& kind : kEndpointKinds) {
        const auto own = lines.find(kind.name);
        text += EndpointSection(kind.name, number++) + (own != lines.end() ? own->second : common);
    }
    return text;
}

}  // namespace devicetest
