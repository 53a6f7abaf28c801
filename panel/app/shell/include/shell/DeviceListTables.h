#pragma once
// The device list's table: one row per endpoint with the names of its controls in the
// main window's markup. Rows before kFirstCaptureEndpointRow are render endpoints.
#include <array>
#include <cstddef>

struct EndpointElementNames {
    const wchar_t* endpoint;     // as the driver-access object names it
    const wchar_t* panel;        // the panel that holds the endpoint's icon
    const wchar_t* icon;         // radio button: the endpoint whose page is shown
    const wchar_t* defaultMark;  // radio button: the Windows default device
};

constexpr std::size_t kEndpointElementCount = 13;
constexpr std::size_t kFirstCaptureEndpointRow = 6;
extern const std::array<EndpointElementNames, kEndpointElementCount> kEndpointElementNames;

// The LED light has no endpoint of the library; its icon opens this panel.
extern const wchar_t kLedLightIcon[];
extern const wchar_t kLedLightEndpoint[];
extern const wchar_t kLedLightMark[];
extern const wchar_t kLedLightPanel[];
