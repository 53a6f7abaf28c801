#pragma once
// The property reads the spatial effect pages share, on the endpoint pages' helpers.
#include "handlers/endpoint/PageHelpers.h"

namespace spatial {

// True on success; value keeps what it held when the read fails.
inline bool ReadInt(const wchar_t* key, int& value, pagehelp::Read mode = pagehelp::Read::Refreshing)
{
    return pagehelp::ReadInt(key, value, mode) == 0;
}

// The value, or 0 when the read fails.
inline int ReadOrZero(const wchar_t* key)
{
    int value = 0;
    pagehelp::ReadInt(key, value);
    return value;
}

// "DevChannelNumControl" as the pages fill it (its low 16 bits); 0 when unreadable.
inline int ReadOutputChannelCount()
{
    int count = 0;
    pagehelp::ReadInt(L"DevChannelNumControl", count, pagehelp::Read::Refreshing, 2);
    return count;
}

// Whether the live value differs from the cached one (a failed read counts as 0); live, when
// given, receives the live value.
inline bool IsModified(const wchar_t* key, int* live = nullptr)
{
    int liveValue = 0, cachedValue = 0;
    pagehelp::ReadInt(key, liveValue, pagehelp::Read::Live);
    pagehelp::ReadInt(key, cachedValue, pagehelp::Read::Cached);
    if (live != nullptr) *live = liveValue;
    return liveValue != cachedValue;
}

}  // namespace spatial
