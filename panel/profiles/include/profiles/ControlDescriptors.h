#pragma once
// Lookups over the control descriptor table, the EndpointType/endpoint-bit conversion and the
// reset of an endpoint's effect switches.
#include <cstdint>
#include <string>

#include "profiles/ControlDescriptorTable.h"

class IDriverInstance;

// Index of the first row whose key equals the text exactly (case-sensitive), -1 when none.
int FindControlDescriptor(const std::wstring& key);
// The first row of the key, or none.
const ControlDescriptor* FindControlDescriptorRow(const std::wstring& key);
// The endpoint bit of an EndpointType; every unlisted code (Speaker, HDMI, ...) is Speaker.
uint32_t EndpointTypeToBit(int endpointType);
// The EndpointType of an endpoint bit; every unlisted value gives Speaker.
int EndpointBitToType(uint32_t bit);
// Turns off every effect switch of the given endpoints (the shifter gets the default block);
// failed writes are ignored.
void ResetEffectsForEndpoints(IDriverInstance* driver, uint32_t mask);
// Whether the key's first row has the Compared flag.
bool IsPropertyCompared(const std::wstring& key);
