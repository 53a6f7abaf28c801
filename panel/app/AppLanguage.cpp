// The application object's language table and the reading of the language files.
#include <afxwin.h>

#include "app/GlimmoraApp.h"
#include "shell/LanguageTags.h"

namespace {
constexpr wchar_t kLanguageName[] = L"LanguageName";
constexpr wchar_t kLanguageDescription[] = L"LanguageDescription";

// True when at least one file or folder matches the wildcard pattern.
bool HasMatch(const std::wstring& pattern)
{
    CFileFind finder;
    return finder.FindFile(pattern.c_str()) != FALSE;
}
}  // namespace

// Returns TRUE only if at least one string was filed in the table, so a missing language folder or
// files that yield no entries give FALSE.
BOOL CGlimmoraApp::LoadLanguage(const std::wstring& tag)
{
    const std::wstring langRoot = ApplicationFolder + L"lang\\";
    // Only a known tag may name a folder: anything else could lead outside "lang".
    std::wstring folder = IsKnownLanguageTag(tag) ? langRoot + tag + L"\\" : std::wstring();

    // The table is emptied first so strings from an earlier language cannot survive a switch.
    if (m_pLanguageTable) {
        m_pLanguageTable->clear();
    } else {
        m_pLanguageTable = std::make_unique<std::map<std::wstring, std::wstring>>();
    }

    // An unknown tag, or a folder without .xaml files, falls back to the first tag in
    // LanguageTagTable that has one, and that tag is written to the settings as the current
    // language.
    if (folder.empty() || !HasMatch(folder + L"*.xaml")) {
        folder.clear();
        for (const auto& candidate : LanguageTagTable) {
            if (HasMatch(langRoot + candidate + L"\\*.xaml")) {
                folder = langRoot + candidate + L"\\";
                if (m_pSettings) {
                    m_pSettings->MultiLanguage = candidate;
                }
                break;
            }
        }
    }

    if (!folder.empty()) {
        if (IProfileParser* parser = CreateProfileParser(this)) {
            // Every language's common file first, in table order; the chosen language's own
            // files come last and win.
            for (const auto& candidate : LanguageTagTable) {
                parser->Load((langRoot + candidate + L"\\common.xaml").c_str());
            }
            CFileFind finder;
            // FindNextFile must be called before a name can be read; it returns FALSE once it has
            // moved to the last match, so that file is still loaded before the loop ends.
            BOOL more = finder.FindFile((folder + L"*.xaml").c_str());
            while (more) {
                more = finder.FindNextFile();
                const std::wstring name = finder.GetFileName();
                // Subfolders and names starting with a dot are skipped.
                if (finder.IsDirectory() || name.empty() || name[0] == L'.') {
                    continue;
                }
                parser->Load((folder + name).c_str());
            }
            parser->Release();
        }
    }
    return m_pLanguageTable->empty() ? FALSE : TRUE;
}

IXmlObject* CGlimmoraApp::CreateLanguageObject(const std::wstring&) { return new CProfileObject; }

void CGlimmoraApp::OnLanguageFileParsed(IXmlObject* root)
{
    if (root == nullptr) {
        return;
    }
    for (int i = 0; i < root->GetChildCount(); ++i) {
        IXmlObject* entry = root->GetChild(i);
        std::wstring attribute, key;
        // Only sys:String elements whose first attribute is x:Key are filed; entries with an empty
        // key or empty text are ignored.
        if (entry == nullptr || entry->GetName() != L"sys:String" || entry->GetAttributeCount() < 1 ||
            !entry->GetAttributeAt(0, attribute, key) || attribute != L"x:Key") {
            continue;
        }
        const std::wstring text = entry->GetValue();
        if (key.empty() || text.empty()) {
            continue;
        }
        // Order matters: a description is filed under the most recent LanguageName, so a name
        // "Deutsch" followed by a description "German" files "Deutsch" → "German".
        if (key == kLanguageName) {
            m_lastLanguageName = text;
            SetLanguageString(key, text);
        } else if (key == kLanguageDescription) {
            // Filed under the language's own name, where the settings dialog looks it up.
            SetLanguageString(m_lastLanguageName, text);
        } else {
            SetLanguageString(key, text);
        }
    }
    root->Release();
}

std::wstring CGlimmoraApp::GetLanguageString(const std::wstring& key) const
{
    if (!m_pLanguageTable) {
        return {};
    }
    auto it = m_pLanguageTable->find(key);
    return it != m_pLanguageTable->end() ? it->second : std::wstring();
}

void CGlimmoraApp::SetLanguageString(const std::wstring& key, const std::wstring& text)
{
    if (m_pLanguageTable) {
        (*m_pLanguageTable)[key] = text;
    }
}

// A linear reverse lookup that returns the first key, in the map's key order, whose text equals
// the given text, or an empty string if none does.
std::wstring CGlimmoraApp::FindLanguageKey(const std::wstring& text) const
{
    if (m_pLanguageTable) {
        for (const auto& [key, value] : *m_pLanguageTable) {
            if (value == text) {
                return key;
            }
        }
    }
    return {};
}

std::wstring TranslateText(const std::wstring& text) { return theApp.TranslateText(text); }

std::wstring CGlimmoraApp::TranslateText(const std::wstring& text) const
{
    // Only text starting with "ml_" is looked up; a key with no entry, or an empty one, returns
    // the text unchanged, so "ml_ok" comes back as "ml_ok".
    if (text.compare(0, 3, L"ml_") != 0 || text.size() < 3) {
        return text;
    }
    const std::wstring translated = GetLanguageString(text);
    return translated.empty() ? text : translated;
}
