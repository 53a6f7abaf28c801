/*
 * Seeds device properties with default values only where the driver holds none. A key counts as
 * present when an integer read through the driver succeeds. ApplyDefaultsIfUnset tests one switch
 * key and then writes the whole group. ApplyDefaultsPerKey tests and writes each key on its own.
 */
#include "handlers/endpoint/HandlerDefaults.h"

#include "shell/AppServices.h"
#include "device/DriverInstance.h"

bool HasDeviceValue(int endpointType, const wchar_t* key)
{
    IDriverInstance* driver = GetDriverInstance();
    int value = 0;
    // A missing driver reads as absent, so callers go on to write, and WriteDefault then does
    // nothing.
    return driver != nullptr && driver->GetPropertyByType(endpointType, key, &value, 1, 4, nullptr, 0, 0, 1, 0) == 0;
}

void WriteDefault(int endpointType, const DefaultValue& value)
{
    if (IDriverInstance* driver = GetDriverInstance()) {
        const int parameter = 0;
        // The zero parameter block, of size 4, is passed only for values flagged withParam;
        // otherwise null and size 0 are passed.
        driver->SetPropertyByType(endpointType, value.key, &value.value, value.kind, 4,
                                  value.withParam ? &parameter : nullptr, 0, value.withParam ? 4 : 0);
    }
}

void ApplyDefaultsIfUnset(int endpointType, const wchar_t* switchKey, std::initializer_list<DefaultValue> values)
{
    if (HasDeviceValue(endpointType, switchKey)) {
        return;
    }
    for (const DefaultValue& value : values) {
        WriteDefault(endpointType, value);
    }
}

void ApplyDefaultsPerKey(int endpointType, std::initializer_list<DefaultValue> values)
{
    for (const DefaultValue& value : values) {
        if (!HasDeviceValue(endpointType, value.key)) {
            WriteDefault(endpointType, value);
        }
    }
}
