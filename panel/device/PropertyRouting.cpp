// Where a named property lives: in the driver (through the library), in the local store
// ("__" names) or in the value cache, and which device an interface operation targets.
#include "device/DriverInstance.h"

#include "base/Helpers.h"
#include "base/PanelClock.h"
#include "device/PropertyValueCache.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

// Sent to the library in place of any name found in m_EffectParameters; the value cache and the
// local store still use the caller's name.
const wchar_t* const MappedPropertyName = L"VirtualSurroundEffectControl";

// Two leading underscores send a name to the local settings store instead of the library; name[1]
// is only read when name[0] is an underscore, so an empty name is fine.
bool IsLocalName(const wchar_t* name) { return name[0] == L'_' && name[1] == L'_'; }

// Bytes a value of this kind and size occupies in a 1024-byte buffer.
size_t BufferSize(int kind, int size)
{
    // Kinds 0 to 2 hold one 4-byte number, so size 0 still copies 4 bytes; any other size is
    // clamped to the buffer, e.g. size 2000 gives 1024 and size -5 gives 0.
    if (size == 0 && kind >= 0 && kind <= 2) {
        return 4;
    }
    return static_cast<size_t>(std::clamp(size, 0, CDriverInstance::BufferBytes));
}

}  // namespace

// Holds m_WriteLock for the whole write, so the shared write buffers serve one call at a time;
// gives -1 without touching them when the library export, the entry or the name is missing, else
// the store's or the library's result.
int CDriverInstance::WriteProperty(DeviceEntry* entry, const wchar_t* name, const void* value, int valueKind,
                                   int valueSize, const void* param, int paramKind, int paramSize)
{
    if (m_Exports.PropertyControl == nullptr || entry == nullptr || name == nullptr) {
        return -1;
    }
    LockEnter(&m_WriteLock);
    // A mapped name discards the caller's parameter and sends its 12-byte record as kind 4
    // instead.
    const auto mapped = m_EffectParameters.find(name);
    if (mapped != m_EffectParameters.end()) {
        param = mapped->second;
        paramKind = 4;
        paramSize = 12;
    }
    // Stamped before the write is attempted, so GetLastWriteTick moves even when the write then
    // fails.
    m_dwLastWriteTick = PanelClock().GetTickCount();
    void* valueBuffer = nullptr;
    void* paramBuffer = nullptr;
    if (value != nullptr) {
        // Zeroing first leaves every byte past the copied size at 0, e.g. a 4-byte number reaches
        // the library in an otherwise empty 1024-byte buffer.
        memset(m_pWriteValue, 0, BufferBytes);
        memcpy(m_pWriteValue, value, BufferSize(valueKind, valueSize));
        valueBuffer = m_pWriteValue;
    }
    if (param != nullptr) {
        memset(m_pWriteParam, 0, BufferBytes);
        memcpy(m_pWriteParam, param, BufferSize(paramKind, paramSize));
        paramBuffer = m_pWriteParam;
    }
    int result;
    // Local names ignore the parameter and are stored per endpoint type, not per device.
    if (IsLocalName(name)) {
        result = m_DeviceSettings.AccessLocalProperty(static_cast<unsigned>(entry->key.EndpointType), name,
                                                      &valueBuffer, valueKind, valueSize, 1);
    } else {
        // The library receives the address of each buffer pointer, or null for a value or
        // parameter the caller did not give.
        result = m_Exports.PropertyControl(entry->key, mapped != m_EffectParameters.end() ? MappedPropertyName : name,
                                           valueBuffer != nullptr ? &valueBuffer : nullptr,
                                           paramBuffer != nullptr ? &paramBuffer : nullptr, 1);
        // The cache mirrors only writes the library accepted and that carried a value, under the
        // caller's name, so a mapped name is cached as itself.
        if (result == 0 && valueBuffer != nullptr) {
            if (CPropertyValueCache* cache = CPropertyValueCache::GetInstance()) {
                cache->Access(entry->key, name, &valueBuffer, valueKind, valueSize,
                              paramBuffer != nullptr ? &paramBuffer : nullptr, paramKind, paramSize, 1);
            }
        }
    }
    LockLeave(&m_WriteLock);
    return result;
}

// Holds m_ReadLock throughout; results land in the shared read buffers and reach the caller's
// value and parameter only when the result is 0.
int CDriverInstance::ReadProperty(DeviceEntry* entry, const wchar_t* name, void* value, int valueKind, int valueSize,
                                  void* param, int paramKind, int paramSize, int updateCache, int fromCache)
{
    if (m_Exports.PropertyControl == nullptr || entry == nullptr || name == nullptr) {
        return -1;
    }
    LockEnter(&m_ReadLock);
    const auto mapped = m_EffectParameters.find(name);
    if (mapped != m_EffectParameters.end()) {
        param = mapped->second;
        paramKind = 4;
        paramSize = 12;
    }
    // The parameter travels in this buffer both ways: it goes in here and is copied back to the
    // caller after a successful read.
    if (param != nullptr) {
        memset(m_pReadParam, 0, BufferBytes);
        memcpy(m_pReadParam, param, BufferSize(paramKind, paramSize));
    }
    // Cleared on every read so that short text from the store, the cache or the library ends in
    // zeros.
    memset(m_pReadValue, 0, BufferBytes);
    void* valueBuffer = m_pReadValue;
    void* paramBuffer = m_pReadParam;
    CPropertyValueCache* cache = CPropertyValueCache::GetInstance();
    int result;
    if (IsLocalName(name)) {
        result = m_DeviceSettings.AccessLocalProperty(static_cast<unsigned>(entry->key.EndpointType), name,
                                                      &valueBuffer, valueKind, valueSize, 0);
    } else if (fromCache) {
        // With no cache object the read reports 1, the same result the cache gives for a key it
        // never stored.
        result = cache != nullptr ? cache->Access(entry->key, name, &valueBuffer, valueKind, valueSize,
                                                  param != nullptr ? &paramBuffer : nullptr, paramKind, paramSize, 0)
                                  : 1;
    } else {
        result = m_Exports.PropertyControl(entry->key, mapped != m_EffectParameters.end() ? MappedPropertyName : name,
                                           &valueBuffer, &paramBuffer, 0);
    }
    if (result == 0) {
        // Kinds 0 to 2 arrive as decimal text; the guard bytes behind the buffer end any
        // text the source left unterminated.
        const wchar_t* text = reinterpret_cast<const wchar_t*>(m_pReadValue);
        BYTE number[4] = {};
        // Kinds other than 0 to 2 keep the raw buffer and the clamped size, e.g. kind 4 with size
        // 12 passes 12 bytes unchanged.
        const void* converted = m_pReadValue;
        size_t convertedSize = BufferSize(valueKind, valueSize);
        // Example: kind 1, size 0 and text "42" become the 4 bytes of INT32 42; with size 2 only
        // the first 2 of those bytes reach the caller. Text without digits converts to 0.
        if (valueKind == 0 || valueKind == 1) {
            const INT32 integer = static_cast<INT32>(wcstol(text, nullptr, 10));
            memcpy(number, &integer, 4);
            converted = number;
            convertedSize = std::min<size_t>(convertedSize, 4);
        } else if (valueKind == 2) {
            const float real = static_cast<float>(wcstod(text, nullptr));
            memcpy(number, &real, 4);
            converted = number;
            convertedSize = std::min<size_t>(convertedSize, 4);
        }
        if (value != nullptr) {
            memcpy(value, converted, convertedSize);
        }
        if (param != nullptr) {
            memcpy(param, m_pReadParam, BufferSize(paramKind, paramSize));
        }
        // The cache receives the converted binary value, not the text, because its writer formats
        // kinds 0 to 2 from their binary form.
        if (updateCache && value != nullptr && cache != nullptr) {
            void* cached = const_cast<void*>(converted);
            cache->Access(entry->key, name, &cached, valueKind, valueSize, param != nullptr ? &paramBuffer : nullptr,
                          paramKind, paramSize, 1);
        }
    }
    LockLeave(&m_ReadLock);
    return result;
}

int CDriverInstance::SetProperty(const wchar_t* name, const void* value, int valueKind, int valueSize,
                                 const void* param, int paramKind, int paramSize)
{
    if (m_Exports.PropertyControl == nullptr) {
        return -1;
    }
    // The device-list lock is taken before WriteProperty takes the write lock, so m_pCurrent
    // cannot change during the write.
    LockEnter(&m_DeviceListLock);
    const int result = m_pCurrent != nullptr
                           ? WriteProperty(m_pCurrent, name, value, valueKind, valueSize, param, paramKind, paramSize)
                           : 100;
    LockLeave(&m_DeviceListLock);
    return result;
}

int CDriverInstance::SetPropertyByType(int endpointType, const wchar_t* name, const void* value, int valueKind,
                                       int valueSize, const void* param, int paramKind, int paramSize)
{
    if (m_Exports.PropertyControl == nullptr) {
        return -1;
    }
    LockEnter(&m_DeviceListLock);
    // The entry FirstOfType picks with activeOnly set; 100 when it finds none.
    DeviceEntry* entry = FirstOfType(endpointType, true);
    const int result =
        entry != nullptr ? WriteProperty(entry, name, value, valueKind, valueSize, param, paramKind, paramSize) : 100;
    LockLeave(&m_DeviceListLock);
    return result;
}

int CDriverInstance::SetMainOutputProperty(const wchar_t* name, const void* value, int valueKind, int valueSize,
                                           const void* param, int paramKind, int paramSize)
{
    // The guard holds the device-list lock until the call returns, early returns included, so
    // m_pMainOutput stays in place while it is written.
    CDeviceListGuard guard(this);
    if (m_Exports.PropertyControl == nullptr) {
        return -1;
    }
    if (m_pMainOutput == nullptr) {
        return 100;
    }
    return WriteProperty(m_pMainOutput, name, value, valueKind, valueSize, param, paramKind, paramSize);
}

int CDriverInstance::GetProperty(const wchar_t* name, void* value, int valueKind, int valueSize, void* param,
                                 int paramKind, int paramSize, int updateCache, int fromCache)
{
    LockEnter(&m_DeviceListLock);
    // m_pCurrent is passed unchecked: ReadProperty turns a null entry into -1, which is why this
    // path gives -1 rather than 100 without a device.
    const int result = ReadProperty(m_pCurrent, name, value, valueKind, valueSize, param, paramKind, paramSize,
                                    updateCache, fromCache);
    LockLeave(&m_DeviceListLock);
    return result;
}

int CDriverInstance::GetPropertyByType(int endpointType, const wchar_t* name, void* value, int valueKind, int valueSize,
                                       void* param, int paramKind, int paramSize, int updateCache, int fromCache)
{
    LockEnter(&m_DeviceListLock);
    // Likewise, a type with no active endpoint gives FirstOfType's null, which ReadProperty turns
    // into -1.
    const int result = ReadProperty(FirstOfType(endpointType, true), name, value, valueKind, valueSize, param,
                                    paramKind, paramSize, updateCache, fromCache);
    LockLeave(&m_DeviceListLock);
    return result;
}

int CDriverInstance::GetMainOutputProperty(const wchar_t* name, void* value, int valueKind, int valueSize, void* param,
                                           int paramKind, int paramSize, int updateCache, int fromCache)
{
    CDeviceListGuard guard(this);
    if (m_Exports.PropertyControl == nullptr) {
        return -1;
    }
    if (m_pMainOutput == nullptr) {
        return 100;
    }
    return ReadProperty(m_pMainOutput, name, value, valueKind, valueSize, param, paramKind, paramSize, updateCache,
                        fromCache);
}

int CDriverInstance::GetDefaultRenderProperty(const wchar_t* name, void* value, int valueKind, int valueSize,
                                              void* param, int paramKind, int paramSize, int updateCache, int fromCache)
{
    // Same shape as GetMainOutputProperty, aimed at the default render endpoint.
    CDeviceListGuard guard(this);
    if (m_Exports.PropertyControl == nullptr) {
        return -1;
    }
    if (m_pDefaultRender == nullptr) {
        return 100;
    }
    return ReadProperty(m_pDefaultRender, name, value, valueKind, valueSize, param, paramKind, paramSize, updateCache,
                        fromCache);
}

int CDriverInstance::GetDefaultCaptureProperty(const wchar_t* name, void* value, int valueKind, int valueSize,
                                               void* param, int paramKind, int paramSize, int updateCache,
                                               int fromCache)
{
    CDeviceListGuard guard(this);
    if (m_Exports.PropertyControl == nullptr) {
        return -1;
    }
    if (m_pDefaultCapture == nullptr) {
        return 100;
    }
    return ReadProperty(m_pDefaultCapture, name, value, valueKind, valueSize, param, paramKind, paramSize, updateCache,
                        fromCache);
}
