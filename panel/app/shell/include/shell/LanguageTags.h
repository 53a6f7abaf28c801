#pragma once
// The language tags the panel knows, in fall-back order.
#include <cstddef>
#include <string>

constexpr std::size_t kLanguageTagCount = 18;
extern const wchar_t LanguageTagTable[kLanguageTagCount][10];

// True for a tag of LanguageTagTable (exact match): only those may name a language folder.
bool IsKnownLanguageTag(const std::wstring& tag);
