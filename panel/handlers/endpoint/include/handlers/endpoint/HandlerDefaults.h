// Factory values of the handlers' features: written to the first active endpoint of a type
// only where the driver holds no value yet, so values already set stay as they are.
#pragma once

#include <initializer_list>

struct DefaultValue {
    const wchar_t* key;
    int value;
    int kind = 1;            // value kind: 0 or 1, 32-bit integer
    bool withParam = false;  // sent with the integer parameter 0, parameter kind 0
};

// Reads the key from the device (refreshing the value cache); true when it has a value.
bool HasDeviceValue(int endpointType, const wchar_t* key);
// Writes one integer value; the result is ignored, as every defaults routine does.
void WriteDefault(int endpointType, const DefaultValue& value);
// When the switch cannot be read, writes the values in order.
void ApplyDefaultsIfUnset(int endpointType, const wchar_t* switchKey, std::initializer_list<DefaultValue> values);
// For each value on its own: writes it when its key cannot be read.
void ApplyDefaultsPerKey(int endpointType, std::initializer_list<DefaultValue> values);
