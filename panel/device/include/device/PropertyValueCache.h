// The last value known for each property, keyed by endpoint name, property name and, for
// the volume properties, the channel. Filled by successful writes and refreshing reads;
// never saved. It has a lock of its own: the UI thread and the configuration library's
// callback thread both reach it.
#pragma once

#include <Tarvex.h>
#include <windows.h>

#include <map>
#include <string>

class CPropertyValueCache {
public:
    static CPropertyValueCache* GetInstance();
    static void DestroyInstance();

    // set 1 stores the value of *value (kinds 0-2, or the 68-byte "SpeakerShifterControl"
    // block; anything else is stored as empty text); set 0 reads it back into the cleared
    // 1024-byte buffer *value. 0 found or stored, 1 not found.
    int Access(const DeviceKey& key, const wchar_t* name, void** value, int valueKind, int valueSize, void** param,
               int paramKind, int paramSize, int set);

    void Set(const std::wstring& key, const std::wstring& text);
    std::wstring Get(const std::wstring& key);

    // The cache key of a property: "Speaker.VolumeControl.-1", "Render.DefaultDeviceControl"...
    static std::wstring MakeKey(const DeviceKey& key, const wchar_t* name, void** param);

private:
    CPropertyValueCache();
    ~CPropertyValueCache();

    CRITICAL_SECTION m_Lock;
    std::map<std::wstring, std::wstring> m_Values;
};
