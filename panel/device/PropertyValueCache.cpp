/*
 * Keeps a process-wide map from text keys to text values that mirrors driver properties per
 * endpoint type. Access is the entry point: MakeKey builds the key from the endpoint and the
 * property name, a write formats the caller's binary value as text through Set, and a read fetches
 * it through Get. The read fills the caller's 1024-byte buffer with that text, or with a binary
 * block for the speaker-shifter property. Only the map itself is locked.
 */
#include "device/EndpointTypes.h"
#include "device/PropertyValueCache.h"

#include "device/EndpointNames.h"
#include "device/SpeakerShifterBlock.h"
#include "base/Helpers.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

// Null until GetInstance first runs, again after DestroyInstance, and also when allocation failed,
// in which case the next GetInstance tries again.
CPropertyValueCache* g_pCache = nullptr;

constexpr int BufferBytes = 1024;

bool IsRenderType(int type)
{
    using namespace Endpoint;
    return type == Speaker || type == SpdifOut || type == HeadPhone || type == Hdmi || type == SpeakerQuarter ||
           type == Headset;
}

}  // namespace

CPropertyValueCache* CPropertyValueCache::GetInstance()
{
    if (g_pCache == nullptr) {
        g_pCache = new (std::nothrow) CPropertyValueCache();
    }
    return g_pCache;
}

void CPropertyValueCache::DestroyInstance()
{
    delete g_pCache;
    g_pCache = nullptr;
}

CPropertyValueCache::CPropertyValueCache() { LockInit(&m_Lock); }

CPropertyValueCache::~CPropertyValueCache() { LockDelete(&m_Lock); }

void CPropertyValueCache::Set(const std::wstring& key, const std::wstring& text)
{
    LockEnter(&m_Lock);
    m_Values[key] = text;
    LockLeave(&m_Lock);
}

std::wstring CPropertyValueCache::Get(const std::wstring& key)
{
    LockEnter(&m_Lock);
    const auto found = m_Values.find(key);
    // A missing key and a stored empty text both come back empty.
    std::wstring text = found != m_Values.end() ? found->second : std::wstring();
    LockLeave(&m_Lock);
    return text;
}

std::wstring CPropertyValueCache::MakeKey(const DeviceKey& key, const wchar_t* name, void** param)
{
    const std::wstring property = name != nullptr ? name : L"";
    // Default-device names get one key per flow rather than per endpoint: any render type maps to
    // "Render.<name>", every other type to "Capture.<name>".
    if (property.find(L"DefaultDeviceControl") != std::wstring::npos) {
        return (IsRenderType(key.EndpointType) ? L"Render." : L"Capture.") + property;
    }
    std::wstring text = EndpointNameFromTypeCode(key.EndpointType) + L"." + property;
    // Volume keys are split by a channel read from the parameter's first 4 bytes, or channel 0
    // when the parameter buffer is null. Channel 2 appends ".2" to the key, and a channel below -1
    // appends nothing.
    if ((property == L"VolumeControl" || property == L"VolumeScalarControl") && param != nullptr) {
        INT32 channel = 0;
        if (*param != nullptr) {
            memcpy(&channel, *param, sizeof(channel));
        }
        if (channel >= -1) {
            text += FormatString(L".%d", channel);
        }
    }
    return text;
}

int CPropertyValueCache::Access(const DeviceKey& key, const wchar_t* name, void** value, int valueKind, int valueSize,
                                void** param, int paramKind, int paramSize, int set)
{
    (void)paramKind;
    (void)paramSize;
    const std::wstring cacheKey = MakeKey(key, name, param);
    const bool shifter = name != nullptr && wcscmp(name, SpeakerShifterProperty) == 0;
    BYTE* buffer = value != nullptr ? static_cast<BYTE*>(*value) : nullptr;

    if (set) {
        // Writes always return 0. Kinds the branches below do not format, and a shifter value
        // shorter than the block, store empty text, which later reads report as missing.
        std::wstring text;
        if (buffer != nullptr) {
            if (valueKind == 0 || valueKind == 1) {
                INT32 number;
                memcpy(&number, buffer, sizeof(number));
                text = FormatString(L"%d", number);
            } else if (valueKind == 2) {
                float number;
                memcpy(&number, buffer, sizeof(number));
                text = FormatString(L"%f", static_cast<double>(number));
            } else if (valueKind == 4 && shifter && valueSize >= static_cast<int>(sizeof(SpeakerShifterBlock))) {
                SpeakerShifterBlock block;
                memcpy(&block, buffer, sizeof(block));
                text = FormatShifterCacheText(block);
            }
        }
        Set(cacheKey, text);
        return 0;
    }

    if (buffer == nullptr) {
        return 1;
    }
    // A read clears 1024 bytes before anything else, so the caller's buffer must be at least that
    // large.
    memset(buffer, 0, BufferBytes);
    std::wstring text = Get(cacheKey);
    const int result = text.empty() ? 1 : 0;
    // A missing value still fills the buffer ("0" for every kind but 3) yet returns 1, so a caller
    // that ignores the result sees zero.
    if (text.empty() && valueKind != 3) {
        text = L"0";
    }
    if (shifter) {
        const SpeakerShifterBlock block = ParseShifterCacheText(text);
        memcpy(buffer, &block, sizeof(block));
    } else {
        // Text is cut to 511 characters, leaving the buffer's last wchar_t as the terminator.
        const size_t chars = std::min<size_t>(text.size(), BufferBytes / sizeof(wchar_t) - 1);
        memcpy(buffer, text.data(), chars * sizeof(wchar_t));
    }
    return result;
}
