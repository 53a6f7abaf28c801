#pragma once
// The profile and status pages as a user has them: the skin staged beside the program (copied,
// with a host window of the two pages), the pages' and dialogs' handlers, the stand-in library
// through the real DLL boundary, and message boxes and pauses that never block.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Resource.h"
#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "device/ProfileControl.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "profiles/PanelProfileHandler.h"
#include "profiles/PanelStatusHandler.h"
#include "profiles/ProfileAddingDlgHandler.h"
#include "profiles/ProfileDeletingDlgHandler.h"
#include "profiles/ProfileDialog.h"
#include "profiles/ProfileEnvironment.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/BaseHandler.h"
#include "shell/UIDialog.h"
#include "ui/SkinButton.h"
#include "ui/SkinCtrl.h"
#include "basetest/ProgramFolder.h"
#include "uitest/ui_test_support.h"
#include "uitest/window_probe.h"
#include "devicetest/StandInLibrary.h"
#include "sidepaneltest/ShellWindow.h"

namespace profilestest {

using uitest::FindNamed;

// The texts of one language beside the program, read from its files as the program reads them:
// every language's common file, then the language's own files.
inline std::map<std::wstring, std::wstring> LoadLanguage(const std::wstring& tag)
{
    std::map<std::wstring, std::wstring> table;
    // The folder is the pattern cut after its last backslash, so a pattern such as a language's
    // \*.xaml yields that language's folder, to which each found name is joined.
    const auto readFolder = [&](const std::wstring& pattern) {
        const std::wstring folder = pattern.substr(0, pattern.rfind(L'\\') + 1);
        WIN32_FIND_DATAW found{};
        HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
        // With no matching file the table stays empty, and App then shows keys as they are.
        if (find == INVALID_HANDLE_VALUE) return;
        do {
            std::ifstream in(std::filesystem::path(folder + found.cFileName), std::ios::binary);
            const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Each UTF-8 byte gives at most one UTF-16 unit, so a buffer of the byte count is
            // enough. The resize keeps only the converted units, and a failed conversion returns
            // 0, which leaves the text empty.
            std::wstring text(utf8.size(), L'\0');
            text.resize(static_cast<size_t>(::MultiByteToWideChar(
                CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), static_cast<int>(text.size()))));
            // Built once and shared by all calls. An entry matches only with x:Key as its first
            // attribute and a value without '<', so entries holding markup are skipped.
            static const std::wregex entry(LR"re(<sys:String x:Key="([^"]+)">([^<]*)</sys:String>)re");
            for (std::wsregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
                std::wstring value = (*it)[2];
                // &amp; is decoded last, so an ampersand it produces is never read as the start of
                // another escape.
                for (const auto& [escaped, plain] : {std::pair<std::wstring, std::wstring>{L"&lt;", L"<"},
                                                     {L"&gt;", L">"},
                                                     {L"&quot;", L"\""},
                                                     {L"&apos;", L"'"},
                                                     {L"&amp;", L"&"}}) {
                    // The search resumes one past the replacement, so "&amp;amp;" decodes once to
                    // "&amp;" rather than to "&".
                    for (size_t at = value.find(escaped); at != std::wstring::npos; at = value.find(escaped, at + 1))
                        value.replace(at, escaped.size(), plain);
                }
                // A key seen again, in a later file or later in the same file, replaces the
                // earlier text.
                table[(*it)[1]] = value;
            }
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    };
    readFolder(ProgramFolder() + L"lang\\" + tag + L"\\*.xaml");
    return table;
}

struct App : sidepaneltest::WindowTestApp {
    // Empty: keys stand for their texts, so a test sees which message was meant.
    std::map<std::wstring, std::wstring> language;
    // Names other than these five get no handler.
    IHandler* CreateHandler(const std::wstring& name) override
    {
        // The host window's own handler does nothing; the pages and dialogs get theirs.
        if (name == L"ProfilesTestWindow") return new CBaseHandler(name);
        if (name == L"PanelProfile") return CPanelProfileHandler::Create();
        if (name == L"PanelStatus") return CPanelStatusHandler::Create();
        if (name == L"Dialog_AddProFile") return CProfileAddingDlgHandler::Create();
        if (name == L"Dialog_DelProFile") return CProfileDeletingDlgHandler::Create();
        return nullptr;
    }
    std::wstring GetLanguageString(const std::wstring& key) const override
    {
        // A missing key gives an empty string, which TranslateText treats as untranslated.
        if (language.empty()) return key;
        const auto it = language.find(key);
        return it != language.end() ? it->second : std::wstring();
    }
    std::wstring TranslateText(const std::wstring& text) const override
    {
        // Only texts starting with "ml_" are looked up. For example, "ml_X" absent from the table
        // comes back as "ml_X".
        if (language.empty() || text.compare(0, 3, L"ml_") != 0) return text;
        const std::wstring translated = GetLanguageString(text);
        return translated.empty() ? text : translated;
    }
};

// The stand-in with the test exports the pages' tests use.
class Tarvex : public devicetest::StandInLibrary {
public:
    int Set(int device, const wchar_t* name, const wchar_t* text, int param = 0)
    {
        // The export takes param before the text, so the arguments are reordered here.
        return Bind<int(WINAPI*)(int, const wchar_t*, int, const wchar_t*)>("TarvexTestSetValue")(device, name, param,
                                                                                                  text);
    }
    std::wstring Get(int device, const wchar_t* name, int param = 0)
    {
        wchar_t text[512] = {};
        // A nonzero result from the export is reported as "(unset)", which no real value is
        // expected to equal. Values are read into 512 wide characters.
        if (Bind<int(WINAPI*)(int, const wchar_t*, int, wchar_t*, int)>("TarvexTestGetValue")(device, name, param, text,
                                                                                              512) != 0) {
            return L"(unset)";
        }
        return text;
    }
    void ClearLog() { Bind<void(WINAPI*)()>("TarvexTestClearCallLog")(); }
    // The property writes of the log on one endpoint (-1: any), by name, in order.
    std::vector<std::wstring> Writes(int device = -1)
    {
        std::vector<std::wstring> names;
        const int count = Bind<int(WINAPI*)()>("TarvexTestGetCallCount")();
        for (int i = 0; i < count; ++i) {
            TvxCallRecord record{};
            Bind<int(WINAPI*)(int, TvxCallRecord*)>("TarvexTestGetCall")(i, &record);
            if (record.Function == TVX_CALL_PROPERTY_CONTROL && record.Set &&
                (device < 0 || static_cast<int>(record.Key.DeviceNumber) == device)) {
                names.push_back(record.Name);
            }
        }
        return names;
    }
    // Counts how many writes in the log carry exactly this name, with the same device filter as
    // Writes.
    int CountWrites(const std::wstring& name, int device = -1)
    {
        int count = 0;
        for (const std::wstring& written : Writes(device))
            count += written == name ? 1 : 0;
        return count;
    }
    void Fail(const wchar_t* name, int set, int result)
    {
        // The failure applies to property-control calls with this name and set flag, and returns
        // result.
        Bind<void(WINAPI*)(int, const wchar_t*, int, int, int, int)>("TarvexTestInjectFailure")(
            TVX_CALL_PROPERTY_CONTROL, name, -1, set, result, -1);
    }
};

// Both paths must end in a backslash, since "*" and entry names are appended directly. The copy
// recurses into subfolders and overwrites existing files, and failures of single entries are
// ignored.
inline void CopyFolder(const std::wstring& from, const std::wstring& to)
{
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW((from + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ::CreateDirectoryW((to + name).c_str(), nullptr);
            CopyFolder(from + name + L"\\", to + name + L"\\");
        } else {
            ::CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE);
        }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}

// One shown message box: its text key and type.
struct Message {
    std::wstring text;
    UINT type;
};

// Members are destroyed in reverse order of declaration: the window goes first, then the settings
// and the library, and the temporary folders last.
class Fixture : public ::testing::Test {
protected:
    // Timers fire only when a test steps the clock; pauses pass at once and are counted.
    FakeClock clock;
    // The host of both pages, in the real skin's look.
    static constexpr char kWindow[] = R"(<Window Name="ProfilesTestWindow" Width="540" Height="300"
        Background.Image="Main\Background.png" Stretch="None">
      <Embed Name="Main_ProfileArea" Left="10" Top="10" Width="520" Height="130"/>
      <Embed Name="Main_StatusArea" Left="10" Top="150" Width="520" Height="130"/>
    </Window>)";

    void Start(const std::wstring& scenario) { Start(scenario.c_str()); }
    // nullptr, the default, hands no scenario to the library's Load.
    void Start(const wchar_t* scenario = nullptr)
    {
        // A failed assertion returns from Start only, before any window exists.
        ASSERT_TRUE(tarvex.Load(scenario, data.Path()));
        driver = tarvex.Driver();
        // The skin is copied so that the host markup can sit beside the real skin files.
        CopyFolder(ProgramFolder() + L"Skin\\Glimmora\\", skin.Path());
        std::ofstream(std::filesystem::path(skin.File(L"ProfilesTestWindow.nml")), std::ios::binary) << kWindow;
        ProfileEnvironment& environment = Profiles();
        environment.moduleFolder = ProgramFolder();
        environment.moduleProfileFolder = ProgramFolder() + L"profile\\";
        environment.dataFolder = data.Path();
        // Captures this, so TearDown must clear it. Each box is recorded and answered with
        // messageAnswer, which a test sets before the box appears.
        environment.messageBox = [this](CWnd*, const std::wstring& text, const std::wstring&, UINT type) {
            messages.push_back({text, type});
            return messageAnswer;
        };
        settings = std::make_unique<CAppSettings>(data.Path());
        app.driver = driver;
        app.settings = settings.get();
        app.skinFolder = skin.Path();
        // The shell is installed before the window is created, so that creating the window's
        // embedded pages asks App for their handlers.
        controller = sidepaneltest::InstallShell(app, app);
        window = std::make_unique<CUIDialog>(IDD_MAIN_DIALOG, nullptr);
        window->SetMarkupPath(skin.File(L"ProfilesTestWindow.nml"));
        ASSERT_TRUE(window->Create(IDD_MAIN_DIALOG, nullptr));
        window->ShowWindow(SW_SHOWNA);
        // Pumps the messages that creating and showing the window queued, so the pages are ready
        // when Start returns.
        uitest::PumpPending();
    }

    void TearDown() override
    {
        // Destroying the window requires a created HWND, so a Start that failed early is also torn
        // down.
        CProfileDialog::SetShownHook(nullptr);
        if (window != nullptr && window->GetSafeHwnd() != nullptr) window->DestroyWindow();
        window.reset();
        // Uninstalled only after the window, whose handlers came from the shell, is gone.
        sidepaneltest::UninstallShell(controller);
        // Unloaded after the window is gone, since the pages' handlers use the driver the library
        // gave.
        tarvex.Unload();
        Profiles().messageBox = nullptr;
    }

    // Searches the window's layer tree by name, and gives null when no control has that name.
    // Start must have created the window first.
    CxSkinCtrl* Control(const std::wstring& name) { return FindNamed(window->GetLayerPart(), name); }
    CPanelProfileHandler* Profile()
    {
        CxSkinCtrl* page = Control(L"PanelProfile");
        // Null when the page is missing or its handler is of another type.
        return page != nullptr ? dynamic_cast<CPanelProfileHandler*>(page->GetHandler()) : nullptr;
    }
    CPanelStatusHandler* Status()
    {
        CxSkinCtrl* page = Control(L"PanelStatus");
        return page != nullptr ? dynamic_cast<CPanelStatusHandler*>(page->GetHandler()) : nullptr;
    }
    // Pixels of the control's area in the window's back buffer that pass the test.
    int CountPixels(CxSkinCtrl* control, const std::function<bool(int, int, int)>& test)
    {
        // -1 marks a missing control, so it cannot be mistaken for zero matching pixels.
        if (control == nullptr) return -1;
        RECT rect{};
        control->GetRectInHost(&rect);
        return CountPixelsIn(rect, test);
    }
    // The same over an area of the window.
    int CountPixelsIn(const RECT& rect, const std::function<bool(int, int, int)>& test)
    {
        // Redraws the layer tree first, so the back buffer shows the latest state before pixels
        // are counted.
        window->GetLayerPart()->Update(window->GetLayerPart());
        return uitest::CountPixels(*window, rect, test);
    }
    // Text drawn in the skin's light text colour.
    int LightPixels(CxSkinCtrl* control) { return CountPixels(control, uitest::LightText); }
    bool Checked(const std::wstring& name)
    {
        auto* button = dynamic_cast<IxSkinButton*>(Control(name));
        // False also when the control is missing or is not a skin button.
        return button != nullptr && button->GetCheck() != 0;
    }

    TempFolder data{L"qyx_profiles_data"};
    TempFolder skin{L"qyx_profiles_skin"};
    Tarvex tarvex;
    CDriverInstance* driver = nullptr;
    std::unique_ptr<CAppSettings> settings;
    App app;
    INmlController* controller = nullptr;
    std::unique_ptr<CUIDialog> window;
    std::vector<Message> messages;
    // Every box is answered Yes unless a test sets another answer.
    int messageAnswer = IDYES;
};

}  // namespace profilestest
