// One endpoint of the simulated product: its record from the scenario and its property
// store, and how each property of the catalogue is read and written on it.
#pragma once

#include "PropertyCatalog.h"
#include "Scenario.h"

#include <map>
#include <string>
#include <vector>

namespace tarvex {

// The Windows default endpoints: device number by data flow and role (0 console,
// 1 multimedia, 2 communications); -1 for none.
struct DefaultRoles {
    int number[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
};

// What a get hands back: text (kinds 0-3) or raw bytes (kind 4).
struct PropertyAnswer {
    bool isText = true;
    std::wstring text;
    std::vector<unsigned char> bytes;
};

class CEndpoint {
public:
    // The store starts with the hardware and OS values and the scenario's initial values;
    // the library's own settings are absent until written.
    explicit CEndpoint(const EndpointRecord& record);

    const EndpointRecord& Record() const { return m_record; }
    DeviceKey Key() const { return {m_record.number, m_record.type, m_record.flow, m_record.state}; }
    void SetState(int state) { m_record.state = state; }

    // Store keys ("Name" or "Name#param") and their canonical texts, for persistence.
    const std::map<std::wstring, std::wstring>& Store() const { return m_store; }
    void Restore(const std::wstring& storeKey, const std::wstring& text) { m_store[storeKey] = text; }

    // TVX_E_NOT_ACTIVE, TVX_E_NOT_SUPPORTED or TVX_E_READ_ONLY when the access cannot be made.
    int CheckAccess(const PropertyInfo& propertySpec, bool set) const;
    // `param` is the parameter buffer (at least the property's parameter bytes); `value`
    // holds the binary value. Both return TVX_OK or the failure.
    int Get(const PropertyInfo& propertySpec, const unsigned char* param, const DefaultRoles& defaults,
            PropertyAnswer& answer) const;
    int Set(const PropertyInfo& propertySpec, const unsigned char* value, const unsigned char* param,
            DefaultRoles& defaults);

private:
    bool GatePasses(const PropertyInfo& propertySpec) const;
    int SetStored(const PropertyInfo& propertySpec, const std::wstring& storeKey, const unsigned char* value);

    EndpointRecord m_record;
    std::map<std::wstring, std::wstring> m_store;
};

}  // namespace tarvex
