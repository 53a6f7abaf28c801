/*
 * Keeps the program's settings in the Setting section of setting.ini in the data folder. Two
 * tables of member pointers give each key's name, field and, for integers, default, and Load and
 * Save walk them in file order. The constructor seeds the language from the system locale before
 * loading, and SetSystemTray reports tray changes to an installed handler before storing them.
 */
#include "shell/AppSettings.h"

#include <utility>

#include "shell/LanguageTags.h"

namespace {
constexpr wchar_t kSection[] = L"Setting";
// Longer strings in the file arrive cut to 99 characters, leaving room for the terminator.
constexpr DWORD kStringBufferLength = 100;

struct StringKey {
    const wchar_t* name;
    std::wstring CAppSettings::*field;
};
struct IntKey {
    const wchar_t* name;
    int CAppSettings::*field;
    int fallback;
};

// File order of the keys; Load and Save walk the same tables.
const StringKey kStringKeys[] = {
    {L"AudioDevice", &CAppSettings::AudioDevice},     {L"AsioDriver", &CAppSettings::AsioDriver},
    {L"MultiLanguage", &CAppSettings::MultiLanguage}, {L"Skin", &CAppSettings::Skin},
    {L"LastAPOName", &CAppSettings::LastAPOName},
};
const IntKey kIntKeys[] = {
    {L"UITransparent", &CAppSettings::UITransparent, 1},
    {L"SystemTray", &CAppSettings::SystemTray, 1},
    {L"WelcomeMsg", &CAppSettings::WelcomeMsg, 1},
    {L"MicInListenToDevice", &CAppSettings::MicInListenToDevice, 0},
    {L"LineInListenToDevice", &CAppSettings::LineInListenToDevice, 0},
    {L"AuxInListenToDevice", &CAppSettings::AuxInListenToDevice, 0},
    {L"EQIndex", &CAppSettings::EQIndex, 0},
    {L"QuarterEQIndex", &CAppSettings::QuarterEQIndex, 0},
};
}  // namespace

CAppSettings::CAppSettings(const std::wstring& dataFolder) : m_path(dataFolder + L"setting.ini")
{
    MultiLanguage = DefaultLanguageTag();
    Load();
}

void CAppSettings::Load()
{
    for (const StringKey& key : kStringKeys) {
        wchar_t buffer[kStringBufferLength] = {};
        // A missing or empty key leaves the field as it was, so MultiLanguage keeps the locale
        // default set by the constructor.
        if (::GetPrivateProfileStringW(kSection, key.name, L"", buffer, kStringBufferLength, m_path.c_str()) > 0) {
            this->*key.field = buffer;
        }
    }
    for (const IntKey& key : kIntKeys) {
        // Integers are always overwritten, with the table's fallback when the key is missing, e.g.
        // 1 for UITransparent and 0 for EQIndex.
        this->*key.field = static_cast<int>(::GetPrivateProfileIntW(kSection, key.name, key.fallback, m_path.c_str()));
    }
    // The tag names a folder below the program and the transparency a percentage: anything
    // else in the file would escape the language folder or break the window, so it falls back.
    if (!IsKnownLanguageTag(MultiLanguage)) {
        MultiLanguage = DefaultLanguageTag();
    }
    if (UITransparent < 0 || UITransparent > 100) {
        UITransparent = 1;
    }
}

void CAppSettings::Save() const
{
    for (const StringKey& key : kStringKeys) {
        const std::wstring& value = this->*key.field;
        // Empty strings are not written, so Save never blanks out a value already in the file.
        if (!value.empty()) {
            ::WritePrivateProfileStringW(kSection, key.name, value.c_str(), m_path.c_str());
        }
    }
    for (const IntKey& key : kIntKeys) {
        ::WritePrivateProfileStringW(kSection, key.name, std::to_wstring(this->*key.field).c_str(), m_path.c_str());
    }
}

std::wstring CAppSettings::DefaultLanguageTag() { return LanguageTagFromLocale(::GetSystemDefaultLCID()); }

// The low 10 bits are the primary language and bits 10 to 15 the sublanguage: 0x0804 gives primary
// 4, sublanguage 2, hence zh-CN; 0x0404 gives zh-TW, and any other Chinese sublanguage or unlisted
// language gives en-US.
std::wstring CAppSettings::LanguageTagFromLocale(LCID lcid)
{
    const unsigned primary = lcid & 0x3FF;
    const unsigned sublanguage = (lcid & 0xFFFF) >> 10;
    switch (primary) {
        case 1:
            return L"ar-AE";
        case 4:
            if (sublanguage == 1) return L"zh-TW";
            if (sublanguage == 2) return L"zh-CN";
            return L"en-US";
        case 6:
            return L"da-DK";
        case 7:
            return L"de-DE";
        case 10:
            return L"es-ES";
        case 12:
            return L"fr-FR";
        case 16:
            return L"it-IT";
        case 17:
            return L"ja-JP";
        case 18:
            return L"ko-KR";
        case 19:
            return L"nl-NL";
        case 22:
            return L"pt-PT";
        case 25:
            return L"ru-RU";
        case 29:
            return L"sv-SE";
        case 30:
            return L"th-TH";
        case 31:
            return L"tr-TR";
        case 33:
            return L"id-ID";
        default:
            return L"en-US";
    }
}

void CAppSettings::SetTrayIconHandler(std::function<void(int)> handler) { m_trayIconHandler = std::move(handler); }

// Setting the same value does nothing; otherwise the handler sees the new value while SystemTray
// still holds the old one.
void CAppSettings::SetSystemTray(int on)
{
    if (on == SystemTray) {
        return;
    }
    if (m_trayIconHandler) {
        m_trayIconHandler(on);
    }
    SystemTray = on;
}
