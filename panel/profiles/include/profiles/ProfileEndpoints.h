#pragma once
// How profile files name endpoints: the "Name" and "DataFlow" of their "Endpoint" elements.
#include <string>

struct ProfileEndpointRow {
    int endpointType;
    const wchar_t* name;
    const wchar_t* dataFlow;
};

// The EndpointType whose row has exactly this name and data flow; 0 when none does.
int ProfileEndpointType(const std::wstring& name, const std::wstring& dataFlow);
// The row of an EndpointType; none when it has no row.
const ProfileEndpointRow* FindProfileEndpointRow(int endpointType);
// The EndpointType of the first row whose name occurs anywhere in the text; -1 when none.
int ProfileEndpointTypeInText(const std::wstring& text);
// Capture endpoints: MicIn, LineIn, StereoMix, DesktopMic and both S/PDIF inputs.
bool IsCaptureEndpointType(int endpointType);

// Reads a whole decimal number, as profile files store them; false for anything else
// (empty, trailing text, out of range, not finite).
bool ParseProfileInteger(const std::wstring& text, int& value);
bool ParseProfileFloat(const std::wstring& text, float& value);
