// Endpoint type codes and their names, the panel's vocabulary for panels, feature words
// and cache keys.
#pragma once

#include <string>

// Exact, case-sensitive name -> code ("LEDLight" 14 included); -1 otherwise.
int EndpointTypeFromNameText(const std::wstring& name);
// Code of the endpoint name that begins the text; -1 for none.
int EndpointTypeFromPrefixText(const std::wstring& name);
// Code -> name; "Unknown" for codes without one (5, 14 and all others).
std::wstring EndpointNameFromTypeCode(int endpointType);
