/*
 * Holds the supported language tags and reports whether a tag equals one of them exactly, case
 * included; no match returns false.
 */
#include "shell/LanguageTags.h"

const wchar_t LanguageTagTable[kLanguageTagCount][10] = {
    L"da-DK", L"de-DE", L"en-US", L"es-ES", L"fr-FR", L"id-ID", L"it-IT", L"ja-JP", L"ko-KR",
    L"nl-NL", L"pt-PT", L"ru-RU", L"sv-SE", L"th-TH", L"tr-TR", L"zh-CN", L"zh-TW", L"ar-AE",
};

bool IsKnownLanguageTag(const std::wstring& tag)
{
    for (const auto& known : LanguageTagTable) {
        if (tag == known) {
            return true;
        }
    }
    return false;
}
