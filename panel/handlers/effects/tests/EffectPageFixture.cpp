#include "EffectPageFixture.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/Helpers.h"
#include "base/Resource.h"
#include "handlers/effects/EQHandler.h"
#include "handlers/effects/EffectPageHandler.h"
#include "handlers/effects/KaraokeHandler.h"
#include "handlers/effects/MicInKaraokeHandler.h"
#include "handlers/effects/QeltDynamicBassHandler.h"
#include "handlers/effects/QeltLustraneHandler.h"
#include "handlers/effects/QeltSmartVolHandler.h"
#include "handlers/effects/QeltVoiceClarityHandler.h"
#include "handlers/effects/SpeakerHWEQHandler.h"
#include "handlers/effects/WendralHandler.h"
#include "markup/NmlController.h"
#include "shell/UIDialog.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinObject.h"
#include "uitest/ui_test_support.h"

namespace effecttest {

namespace {

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// The en-US texts of the language folder staged beside the test.
std::map<std::wstring, std::wstring> LoadLanguage()
{
    std::map<std::wstring, std::wstring> texts;
    WIN32_FIND_DATAW found{};
    const std::wstring folder = ProgramFolder() + L"lang\\en-US\\";
    const HANDLE find = FindFirstFileW((folder + L"*.xaml").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return texts;
    const std::regex entry(R"re(x:Key="([^"]+)">([^<]*)<)re");
    do {
        std::ifstream file(std::filesystem::path(folder + found.cFileName), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        const std::string text = content.str();
        for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
            const std::string key = (*it)[1];
            std::string value = (*it)[2];
            for (const auto& [escaped, plain] :
                 {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
                for (size_t at = value.find(escaped); at != std::string::npos; at = value.find(escaped, at + 1))
                    value.replace(at, escaped.size(), plain);
            }
            texts[std::wstring(key.begin(), key.end())] = std::wstring(value.begin(), value.end());
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return texts;
}

// The main handler, recording what the pages tell it: "key=flag".
std::vector<std::wstring>* g_notifications = nullptr;
class RecordingMainHandler : public CMainHandler {
public:
    void OnSettingChanged(const wchar_t* key, int nRefresh) override
    {
        if (g_notifications != nullptr) g_notifications->push_back(FormatString(L"%s=%d", key, nRefresh));
        CMainHandler::OnSettingChanged(key, nRefresh);
    }
};

// The panels of the effect pages and the main window; every other name gets none.
IHandler* MakeHandler(const std::wstring& name)
{
    static const std::map<std::wstring, IHandler* (*)()> makers = {
        {L"SpeakerEQ", CSpeakerEQHandler::Create},
        {L"SpeakerQuarterEQ", CSpeakerQuarterEQHandler::Create},
        {L"HeadPhoneEQ", CHeadPhoneEQHandler::Create},
        {L"SPDIFOutEQ", CSPDIFOutEQHandler::Create},
        {L"HeadsetEQ", CHeadsetEQHandler::Create},
        {L"SpeakerKaraoke", CSpeakerKaraokeHandler::Create},
        {L"SpeakerQuarterKaraoke", CSpeakerKaraokeHandler::Create},
        {L"HeadPhoneQeltChorvelle", CHeadPhoneKaraokeHandler::Create},
        {L"HeadsetQeltChorvelle", CHeadsetKaraokeHandler::Create},
        {L"SPDIFOutKaraoke", CSPDIFOutKaraokeHandler::Create},
        {L"MicInKaraoke", CMicInKaraokeHandler::Create},
        {L"MicInQeltOrlinde", CMicInKaraokeHandler::Create},
        {L"DesktopMicKaraoke", CMicInKaraokeHandler::Create},
        {L"DesktopMicQeltOrlinde", CMicInKaraokeHandler::Create},
        {L"SpeakerWendral", CWendralHandler::Create},
        {L"SpeakerHWEQ", CSpeakerHWEQHandler::Create},
        {L"SpeakerQuarterHWEQ", CSpeakerHWEQHandler::Create},
        {L"HeadPhoneHWEQ", CSpeakerHWEQHandler::Create},
    };
    if (name == L"MainWindow") return new RecordingMainHandler;
    const auto it = makers.find(name);
    if (it != makers.end()) return it->second();
    if (name.find(L"QeltSmartVolume") != std::wstring::npos) return CQeltSmartVolHandler::Create();
    if (name.find(L"QeltDynamicBass") != std::wstring::npos) return CQeltDynamicBassHandler::Create();
    if (name.find(L"QeltLustrane") != std::wstring::npos) return CQeltLustraneHandler::Create();
    if (name.find(L"QeltVoiceClarity") != std::wstring::npos) return CQeltVoiceClarityHandler::Create();
    return nullptr;
}

struct PagesApp : CNullAppServices, IMarkupHost {
    IDriverInstance* driver = nullptr;
    CAppSettings* settings = nullptr;
    std::map<std::wstring, std::wstring> language;

    IDriverInstance* GetDriver() const override { return driver; }
    CAppSettings* GetSettings() const override { return settings; }
    IHandler* CreateHandler(const std::wstring& name) override { return MakeHandler(name); }
    std::wstring GetSkinFolder() const override { return ProgramFolder() + L"Skin\\Glimmora\\"; }
    std::wstring GetLanguageString(const std::wstring& key) const override
    {
        const auto it = language.find(key);
        return it != language.end() ? it->second : std::wstring();
    }
    void SetLanguageString(const std::wstring& key, const std::wstring& text) override { language[key] = text; }
    std::wstring TranslateText(const std::wstring& text) const override
    {
        const auto it = language.find(text);
        return it != language.end() ? it->second : text;
    }
};
PagesApp g_app;

bool Near(int r, int g, int b, int er, int eg, int eb, int tolerance)
{
    return std::abs(r - er) <= tolerance && std::abs(g - eg) <= tolerance && std::abs(b - eb) <= tolerance;
}

}  // namespace

bool AccentColour(int r, int g, int b) { return Near(r, g, b, 46, 196, 182, 16); }
bool CheckedPreset(int r, int g, int b) { return Near(r, g, b, 31, 120, 112, 10); }
bool LightText(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }
bool DimmedText(int r, int g, int b) { return Near(r, g, b, 128, 128, 128, 24) && r > 100; }

std::wstring ScenarioText(const std::map<int, unsigned>& featureWords)
{
    struct Row {
        const wchar_t* name;
        int type;
        int flow;
        const wchar_t* extra;
    };
    const Row rows[] = {
        {L"Speaker", 1, 0, L"Default=1\nChannels=8\nChannelCounts=2,4,6,8\nCapabilities=HWEQ\n"},
        {L"SpeakerQuarter", 12, 0, L"Capabilities=HWEQ\n"},
        {L"HeadPhone", 7, 0, L"Capabilities=HWEQ\n"},
        {L"Headset", 13, 0, L""},
        {L"SPDIFOut", 4, 0, L""},
        {L"MicIn", 2, 1, L"Default=1\nChannels=1\nChannelCounts=1,2\n"},
        {L"DesktopMic", 10, 1, L""},
    };
    // EQ, bass management, key shift, vocal cancel, echo, voice changer and the level effects.
    constexpr unsigned kEveryEffect = 0x003EE00C;
    std::wstring text = L"[Library]\nDirectXVersion=DirectX 12\n";
    for (int number = 0; number < static_cast<int>(std::size(rows)); ++number) {
        const auto word = featureWords.find(number);
        text += FormatString(L"[Endpoint %s]\nNumber=%d\nType=%d\nFlow=%d\nState=1\nFeatures=0x%X,0,0\n%s",
                             rows[number].name, number, rows[number].type, rows[number].flow,
                             word != featureWords.end() ? word->second : kEveryEffect, rows[number].extra);
    }
    return text;
}

void EffectPageTest::SetUp()
{
    library = LoadLibraryW((ProgramFolder() + L"Driver\\x64\\vista\\Tarvex.dll").c_str());
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(
        Bind<int(WINAPI*)(const wchar_t*, const wchar_t*)>("TarvexTestLoadScenario")(ScenarioText().c_str(), nullptr),
        0);
    DriverInstanceHost host;
    host.applicationFolder = ProgramFolder();
    host.dataFolder = data.Path();
    driver = new CDriverInstance(host);
    driver->RefreshDeviceList();
    data.Put(L"EffectPlugins\\keep", "");
    settings = std::make_unique<CAppSettings>(data.Path());
    g_app.driver = driver;
    g_app.settings = settings.get();
    g_app.language = LoadLanguage();
    InstallAppServices(&g_app);
    g_notifications = &notifications;
    SetEffectMessageBox([this](CWnd*, const std::wstring& text, const std::wstring& title, UINT type) {
        messages.push_back({text, title, type});
        return messageAnswer;
    });
    controller = new CNmlController(g_app.GetSkinFolder(), g_app);
    SetShellMarkupController(controller);
    dialog = std::make_unique<CGlimmoraDlg>();
    ASSERT_TRUE(dialog->Create(IDD_MAIN_DIALOG, nullptr));
    main = dynamic_cast<CMainHandler*>(dialog->GetHandler());
    ASSERT_NE(main, nullptr);
    main->GetSpeakerTest().SetSoundFolder(data.Path());
    ClearCalls();
    notifications.clear();
}

void EffectPageTest::TearDown()
{
    if (dialog != nullptr && dialog->GetSafeHwnd() != nullptr) dialog->DestroyWindow();
    dialog.reset();
    SetShellMarkupController(nullptr);
    if (controller != nullptr) controller->Release();
    SetEffectMessageBox(nullptr);
    g_notifications = nullptr;
    InstallAppServices(nullptr);
    if (driver != nullptr) driver->Release();
    if (library != nullptr) FreeLibrary(library);
}

void EffectPageTest::LoadScenario(const std::wstring& text)
{
    ASSERT_EQ(Bind<int(WINAPI*)(const wchar_t*, const wchar_t*)>("TarvexTestLoadScenario")(text.c_str(), nullptr), 0);
    driver->RefreshDeviceList();
    ClearCalls();
}

IHandler* EffectPageTest::Open(const std::wstring& panel)
{
    main->ShowSidePanel(panel, 1);
    auto* object = dynamic_cast<CxSkinObject*>(main->GetSidePanel());
    uitest::PumpPending();
    return object != nullptr ? object->GetHandler() : nullptr;
}

CxSkinCtrl* EffectPageTest::Control(const std::wstring& name) const
{
    auto* object = dynamic_cast<CxSkinObject*>(main->GetSidePanel());
    auto* handler = object != nullptr ? dynamic_cast<CBaseHandler*>(object->GetHandler()) : nullptr;
    return handler != nullptr ? handler->FindControl(name) : nullptr;
}

int EffectPageTest::Value(int device, const wchar_t* name) const
{
    wchar_t text[64] = {};
    if (Bind<int(WINAPI*)(int, const wchar_t*, int, wchar_t*, int)>("TarvexTestGetValue")(device, name, 0, text, 64) !=
        0)
        return INT_MIN;
    return static_cast<int>(wcstol(text, nullptr, 10));
}

float EffectPageTest::FloatValue(int device, const wchar_t* name) const
{
    wchar_t text[64] = {};
    Bind<int(WINAPI*)(int, const wchar_t*, int, wchar_t*, int)>("TarvexTestGetValue")(device, name, 0, text, 64);
    return static_cast<float>(wcstod(text, nullptr));
}

void EffectPageTest::SetValue(int device, const wchar_t* name, const std::wstring& text) const
{
    ASSERT_EQ(Bind<int(WINAPI*)(int, const wchar_t*, int, const wchar_t*)>("TarvexTestSetValue")(device, name, 0,
                                                                                                 text.c_str()),
              0)
        << name;
    Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(5000);
    uitest::PumpPending();
}

std::vector<std::pair<std::wstring, int>> EffectPageTest::Writes() const
{
    std::vector<std::pair<std::wstring, int>> writes;
    const int count = Bind<int(WINAPI*)()>("TarvexTestGetCallCount")();
    for (int i = 0; i < count; ++i) {
        TvxCallRecord record{};
        Bind<int(WINAPI*)(int, TvxCallRecord*)>("TarvexTestGetCall")(i, &record);
        if (record.Function != TVX_CALL_PROPERTY_CONTROL || !record.Set) continue;
        int value = 0;
        std::memcpy(&value, record.Value, sizeof value);
        writes.emplace_back(record.Name, value);
    }
    return writes;
}

void EffectPageTest::ClearCalls() const { Bind<void(WINAPI*)()>("TarvexTestClearCallLog")(); }

int EffectPageTest::PlayedSounds(const std::wstring& fileEnd) const
{
    int played = 0;
    const int count = Bind<int(WINAPI*)()>("TarvexTestGetCallCount")();
    for (int i = 0; i < count; ++i) {
        TvxCallRecord record{};
        Bind<int(WINAPI*)(int, TvxCallRecord*)>("TarvexTestGetCall")(i, &record);
        const std::wstring path = record.Name;
        if (record.Function == TVX_CALL_PLAY_TEST_SOUND && path.size() >= fileEnd.size() &&
            path.compare(path.size() - fileEnd.size(), fileEnd.size(), fileEnd) == 0)
            ++played;
    }
    return played;
}

void EffectPageTest::FailWrites(const wchar_t* name, int count) const
{
    Bind<void(WINAPI*)(int, const wchar_t*, int, int, int, int)>("TarvexTestInjectFailure")(
        TVX_CALL_PROPERTY_CONTROL, name, -1, 1, TVX_E_NOT_SUPPORTED, count);
}

void EffectPageTest::Click(const std::wstring& name)
{
    CxSkinCtrl* control = Control(name);
    ASSERT_NE(control, nullptr) << name;
    RECT rect{};
    control->GetRectInHost(&rect);
    const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    dialog->SendMessage(WM_MOUSEMOVE, 0, at);
    dialog->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    dialog->SendMessage(WM_LBUTTONUP, 0, at);
    uitest::PumpPending();
}

int EffectPageTest::CountPixels(const std::wstring& name, const std::function<bool(int, int, int)>& test) const
{
    CxSkinCtrl* control = Control(name);
    if (control == nullptr) return -1;
    RECT rect{};
    control->GetRectInHost(&rect);
    std::vector<DWORD> pixels;
    CSize size;
    if (!dialog->CopyBackBuffer(pixels, size)) return -1;
    int count = 0;
    for (LONG y = std::max<LONG>(rect.top, 0); y < std::min<LONG>(rect.bottom, size.cy); ++y) {
        for (LONG x = std::max<LONG>(rect.left, 0); x < std::min<LONG>(rect.right, size.cx); ++x) {
            const DWORD p = pixels[static_cast<size_t>(y) * size.cx + x];
            count += test((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) ? 1 : 0;
        }
    }
    return count;
}

bool EffectPageTest::Enabled(const std::wstring& name) const
{
    CxSkinCtrl* control = Control(name);
    return control != nullptr && control->IsEnabled(FALSE);
}

}  // namespace effecttest
