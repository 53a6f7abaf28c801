#pragma once
// What the program's window tests share: the program's folder, controls found by name or text,
// pixels of a skinned window's back buffer, a popup that a test looks into and acts on inside
// its modal loop, and the stand-in's volume and mute values by endpoint type.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "device/DriverInstance.h"
#include "markup/MarkupHost.h"
#include "shell/AppServices.h"
#include "shell/UIDialog.h"
#include "ui/LayerDialog.h"
#include "ui/SkinCtrl.h"
#include "basetest/ProgramFolder.h"
#include "uitest/window_probe.h"

namespace apptest {

using ::ProgramFolder;
using uitest::CollectWithText;
using uitest::CountPixels;
using uitest::FindNamed;
using uitest::LightText;
using uitest::NearColour;

// A key's text in a language's files beside the program, read here on its own so that a test
// compares the program's reading with the files; empty when no file of the language has it.
inline std::wstring LanguageText(const std::wstring& language, const std::wstring& key)
{
    const std::filesystem::path folder(ProgramFolder() + L"lang\\" + language);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != L".xaml") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string open = "x:Key=\"" + std::string(key.begin(), key.end()) + "\">";
        const std::size_t start = text.find(open);
        if (start == std::string::npos) continue;
        const std::size_t from = start + open.size();
        std::string value = text.substr(from, text.find('<', from) - from);
        for (const auto& [entity, character] : {std::pair<const char*, char>{"&lt;", '<'},
                                                {"&gt;", '>'},
                                                {"&quot;", '"'},
                                                {"&apos;", '\''},
                                                {"&amp;", '&'}}) {
            for (std::size_t at = value.find(entity); at != std::string::npos; at = value.find(entity, at + 1))
                value.replace(at, std::char_traits<char>::length(entity), 1, character);
        }
        std::wstring wide(value.size(), L'\0');
        wide.resize(::MultiByteToWideChar(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), wide.data(),
                                          static_cast<int>(wide.size())));
        return wide;
    }
    return {};
}

// The skin's accent (tools/skingen).
// The program as a window test without a device gives it to the popups: the skin staged beside
// the program (or a folder of the test's own) and a language table of the test's own keys.
struct LanguageTableApp : CNullAppServices, IMarkupHost {
    std::map<std::wstring, std::wstring> language;
    std::wstring skinFolder;  // empty: the skin staged beside the program
    std::wstring GetSkinFolder() const override
    {
        return skinFolder.empty() ? ProgramFolder() + L"Skin\\Glimmora\\" : skinFolder;
    }
    std::wstring GetLanguageString(const std::wstring& key) const override
    {
        const auto it = language.find(key);
        return it != language.end() ? it->second : std::wstring();
    }
    void SetLanguageString(const std::wstring& key, const std::wstring& text) override { language[key] = text; }
};

inline bool Accent(int r, int g, int b) { return NearColour(r, g, b, 46, 196, 182, 30); }

// A popup that lets the test look at it once it is shown, and act on it, inside its modal loop.
class PopupProbe : public CUIDialog {
public:
    PopupProbe(UINT nTemplate, const wchar_t* markup, std::function<void(PopupProbe&)> onShown, CWnd* pParent = nullptr)
        : CUIDialog(nTemplate, pParent), m_onShown(std::move(onShown))
    {
        SetMarkupPath(SkinMarkupPath(markup));
    }
    BOOL OnInitDialog() override
    {
        CUIDialog::OnInitDialog();
        if (m_onShown) m_onShown(*this);
        return TRUE;
    }
    // A click as the mouse gives it, queued behind what the dialog still has to do.
    void Click(int x, int y)
    {
        PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    CxSkinCtrl* Control(const std::wstring& name) { return FindNamed(GetLayerPart(), name); }
    int Count(const RECT& rect, const std::function<bool(int, int, int)>& test) const
    {
        return CountPixels(*this, rect, test);
    }
    // Every control that shows that text (clones carry their source's).
    std::vector<CxSkinCtrl*> All(const std::wstring& text)
    {
        std::vector<CxSkinCtrl*> found;
        CollectWithText(GetLayerPart(), text, found);
        return found;
    }

private:
    std::function<void(PopupProbe&)> m_onShown;
};

// Master volume and mute of the stand-in's endpoints by endpoint type, read live.
struct EndpointValues {
    IDriverInstance* driver = nullptr;

    float Volume(int type) const
    {
        int channel = -1;
        float volume = -1.0f;
        driver->GetPropertyByType(type, L"VolumeScalarControl", &volume, 2, 4, &channel, 0, 4, 0, 0);
        return volume;
    }
    int SetVolume(int type, float volume) const
    {
        int channel = -1;
        return driver->SetPropertyByType(type, L"VolumeScalarControl", &volume, 2, 4, &channel, 0, 4);
    }
    int Muted(int type) const
    {
        int muted = -1;
        driver->GetPropertyByType(type, L"MuteControl", &muted, 1, 4, nullptr, 0, 0, 0, 0);
        return muted;
    }
    int SetMuted(int type, int muted) const
    {
        return driver->SetPropertyByType(type, L"MuteControl", &muted, 1, 4, nullptr, 0, 0);
    }
};

}  // namespace apptest
