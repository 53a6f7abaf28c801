#include "endpoint_pages_support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/Resource.h"
#include "handlers/endpoint/AGCHandler.h"
#include "handlers/endpoint/AnalogPathVolHandler.h"
#include "handlers/endpoint/EndpointVolHandlers.h"
#include "handlers/endpoint/HeadPhoneSettingHandler.h"
#include "handlers/endpoint/MicInAECHandler.h"
#include "handlers/endpoint/MicInBeamFormingHandler.h"
#include "handlers/endpoint/MicInBoostHandler.h"
#include "handlers/endpoint/MicInENCHandler.h"
#include "handlers/endpoint/MicInNoiseReductionHandler.h"
#include "handlers/endpoint/MicrophoneVolHandler.h"
#include "handlers/endpoint/SamplingRateHandler.h"
#include "handlers/endpoint/SettingHandler.h"
#include "handlers/endpoint/SPDIFOutSettingHandler.h"
#include "handlers/endpoint/SpeakerSettingHandler.h"
#include "handlers/endpoint/SpeakerVolHandler.h"
#include "markup/NmlController.h"
#include "shell/MessageBoxHandler.h"
#include "shell/SpeakerTestSequencer.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "uitest/ui_test_support.h"

namespace pagestest {

PagesApp g_app;
DWORD g_ticks = 100000;

namespace {
constexpr int kEndlessSoundMs = 3600 * 1000;
}

namespace {

// The page handlers by the panel names the program's factory gives them.
const std::map<std::wstring, IHandler* (*)()>& PageMakers()
{
    static const std::map<std::wstring, IHandler* (*)()> makers = {
        {L"SpeakerSetting", CSpeakerSettingHandler::Create},
        {L"SpeakerQuarterSetting", CSpeakerSettingHandler::Create},
        {L"HeadPhoneSetting", CHeadPhoneSettingHandler::Create},
        {L"HeadsetSetting", CHeadsetSettingHandler::Create},
        {L"SPDIFOutSetting", CSPDIFOutSettingHandler::Create},
        {L"SpeakerSamplingRate", CSpeakerSamplingRateHandler::Create},
        {L"HeadPhoneSamplingRate", CHeadPhoneSamplingRateHandler::Create},
        {L"SPDIFOutSamplingRate", CSPDIFOutSamplingRateHandler::Create},
        {L"MicInSamplingRate", CMicInSamplingRateHandler::Create},
        {L"MicInAEC", CMicInAECHandler::Create},
        {L"MicInENC", CMicInENCHandler::Create},
        {L"MicInBeamForming", CMicInBeamFormingHandler::Create},
        {L"MicInBoost", CMicInBoostHandler::Create},
        {L"DesktopMicBoost", CMicInBoostHandler::Create},
        {L"MicInNoiseReduction", CMicInNoiseReductionHandler::Create},
        {L"SpeakerVol", CSpeakerVolHandler::Create},
        {L"SpeakerQuarterVol", CSpeakerVolHandler::Create},
        {L"HeadPhoneVol", CHeadPhoneVolHandler::Create},
        {L"HeadsetVol", CHeadsetVolHandler::Create},
        {L"LineInVol", CLineInVolHandler::Create},
        {L"MicInVol", CMicrophoneVolHandler::Create},
        {L"DesktopMicVol", CMicrophoneVolHandler::Create},
        {L"SPDIFInVol", CSPDIFInVolHandler::Create},
        {L"SPDIFOutVol", CSPDIFOutVolHandler::Create},
        {L"HDMIVol", CHDMIVolHandler::Create},
        {L"StereoMixVol", CStereoMixVolHandler::Create},
        {L"DialogMessageBox", CMessageBoxHandler::Create},
    };
    return makers;
}

// Records what the page handlers tell the main handler.
std::vector<std::wstring> g_notifications;

class RecordingMainHandler : public CMainHandler {
public:
    void OnSettingChanged(const wchar_t* key, int nRefresh) override
    {
        g_notifications.push_back(std::wstring(key != nullptr ? key : L"") + L"/" + std::to_wstring(nRefresh));
        CMainHandler::OnSettingChanged(key, nRefresh);
    }
};

DWORD TestTicks() { return g_ticks; }

// The en-US texts of the skin: every .xaml file of the folder.
std::map<std::wstring, std::wstring> LoadLanguage(const std::wstring& folder)
{
    std::map<std::wstring, std::wstring> texts;
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW((folder + L"*.xaml").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return texts;
    const std::wregex entry(LR"re(x:Key="([^"]+)">([^<]*)<)re");
    do {
        std::ifstream file(std::filesystem::path(folder + found.cFileName), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        const std::string utf8 = bytes.str();
        std::wstring text(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                                    static_cast<int>(utf8.size()), nullptr, 0)),
                          L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                              static_cast<int>(text.size()));
        for (std::wsregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
            texts[(*it)[1]] = (*it)[2];
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return texts;
}

// A short silent PCM file: the stand-in plays only readable wave files.
void WriteWave(const std::wstring& path)
{
    const uint32_t dataBytes = 400;
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(std::string(dataBytes, '\0').data(), dataBytes);
}

CxSkinCtrl* FindNamed(CLayerWnd* parent, const std::wstring& name)
{
    for (CLayerWnd* child = parent->GetFirstChild(); child != nullptr; child = parent->GetNextChild(child)) {
        if (auto* control = dynamic_cast<CxSkinCtrl*>(child); control != nullptr && control->GetName() == name) {
            return control;
        }
        if (CxSkinCtrl* found = FindNamed(child, name)) return found;
    }
    return nullptr;
}

}  // namespace

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring PagesApp::GetLanguageString(const std::wstring& key) const
{
    const auto it = language.find(key);
    return it != language.end() ? it->second : std::wstring();
}

void PagesApp::SetLanguageString(const std::wstring& key, const std::wstring& text)
{
    if (key == L"Message_Text") ++messageBoxes;
    language[key] = text;
}

std::wstring PagesApp::TranslateText(const std::wstring& text) const
{
    const auto it = language.find(text);
    return it != language.end() ? it->second : text;
}

IHandler* PagesApp::CreateHandler(const std::wstring& name)
{
    if (name == L"MainWindow") return new RecordingMainHandler;
    const auto it = PageMakers().find(name);
    if (it != PageMakers().end()) return it->second();
    // As the program's factory: any name with "AGC" in it is the gain-control page.
    return name.find(L"AGC") != std::wstring::npos ? CAGCHandler::Create() : nullptr;
}

void PagesTest::Open(const std::wstring& scenario)
{
    library = ::LoadLibraryW((ProgramFolder() + L"Driver\\x64\\vista\\Tarvex.dll").c_str());
    ASSERT_NE(library, nullptr);
    auto load = TarvexBind<int(WINAPI*)(const wchar_t*, const wchar_t*)>(library, "TarvexTestLoadScenario");
    ASSERT_EQ(load(scenario.c_str(), nullptr), 0);
    // Sounds end only when a test says so (EndSound).
    TarvexBind<void(WINAPI*)(int)>(library, "TarvexTestSetTestSoundDuration")(kEndlessSoundMs);

    DriverInstanceHost host;
    host.applicationFolder = ProgramFolder();
    host.dataFolder = data.Path();
    auto* instance = new CDriverInstance(host);
    instance->RefreshDeviceList();
    driver = instance;
    settings = std::make_unique<CAppSettings>(data.Path());
    g_app.driver = driver;
    g_app.settings = settings.get();
    g_app.vista = 1;
    g_app.defaultDeviceChecks = 0;
    g_app.messageBoxes = 0;
    g_app.language = LoadLanguage(ProgramFolder() + L"lang\\en-US\\");
    g_notifications.clear();
    InstallAppServices(&g_app);
    CSettingHandler::SetTickSource(TestTicks);

    controller = new CNmlController(g_app.GetSkinFolder(), g_app);
    SetShellMarkupController(controller);
    dialog = std::make_unique<CGlimmoraDlg>();
    ASSERT_TRUE(dialog->Create(IDD_MAIN_DIALOG, nullptr));
    dialog->ShowWindow(SW_SHOW);
    main = dynamic_cast<CMainHandler*>(dialog->GetHandler());
    ASSERT_NE(main, nullptr);

    const std::wstring sounds = data.Path() + L"sound\\";
    ::CreateDirectoryW(sounds.c_str(), nullptr);
    for (int id = 0; id < 8; ++id)
        WriteWave(sounds + TestSoundFileName(id));
    main->GetSpeakerTest().SetSoundFolder(data.Path());
    uitest::PumpPending();
}

void PagesTest::TearDown()
{
    if (dialog != nullptr && dialog->GetSafeHwnd() != nullptr) dialog->DestroyWindow();
    dialog.reset();
    uitest::PumpPending();
    SetShellMarkupController(nullptr);
    if (controller != nullptr) controller->Release();
    CSettingHandler::SetTickSource(nullptr);
    InstallAppServices(nullptr);
    if (driver != nullptr) driver->Release();
    if (library != nullptr) ::FreeLibrary(library);
}

IHandler* PagesTest::ShowPage(const std::wstring& panel)
{
    main->ShowSidePanel(panel, 1);
    uitest::PumpPending();
    if (main->GetSidePanelName() != panel || main->GetSidePanel() == nullptr) return nullptr;
    auto* object = dynamic_cast<CxSkinObject*>(main->GetSidePanel());
    return object != nullptr ? object->GetHandler() : nullptr;
}

CxSkinCtrl* PagesTest::Control(const std::wstring& name) const
{
    CLayerWnd* panel = main->GetSidePanel();
    return panel != nullptr ? FindNamed(panel, name) : nullptr;
}

RECT PagesTest::RectInWindow(const std::wstring& name) const
{
    RECT rect{};
    if (CxSkinCtrl* control = Control(name)) control->GetRectInHost(&rect);
    return rect;
}

void PagesTest::Click(const std::wstring& name)
{
    ASSERT_NE(Control(name), nullptr) << "no control " << std::string(name.begin(), name.end());
    ClickLayer(Control(name));
}

void PagesTest::ClickLayer(CLayerWnd* layer)
{
    ASSERT_NE(layer, nullptr);
    RECT rect{};
    layer->GetRectInHost(&rect);
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    uitest::PumpPending();
    dialog->SendMessage(WM_MOUSEMOVE, 0, point);
    dialog->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, point);
    dialog->SendMessage(WM_LBUTTONUP, 0, point);
    uitest::PumpPending();
}

bool PagesTest::IsShown(const std::wstring& name) const
{
    CLayerWnd* layer = Control(name);
    if (layer == nullptr) return false;
    for (; layer != nullptr; layer = layer->GetParent()) {
        if (!layer->IsVisible()) return false;
    }
    return true;
}

int PagesTest::Checked(const std::wstring& name) const
{
    auto* button = dynamic_cast<CxSkinButton*>(Control(name));
    return button != nullptr ? button->GetCheck() : -1;
}

std::wstring PagesTest::Text(const std::wstring& name) const
{
    CxSkinCtrl* control = Control(name);
    return control != nullptr ? control->GetText() : L"<none>";
}

int PagesTest::CountPixels(const RECT& rect, const std::function<bool(int, int, int)>& test) const
{
    uitest::PumpPending();
    std::vector<DWORD> pixels;
    CSize size;
    if (!dialog->CopyBackBuffer(pixels, size)) return -1;
    int count = 0;
    for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, size.cy); ++y) {
        for (int x = std::max<int>(rect.left, 0); x < std::min<int>(rect.right, size.cx); ++x) {
            const DWORD p = pixels[static_cast<size_t>(y) * size.cx + x];
            count += test((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) ? 1 : 0;
        }
    }
    return count;
}

std::wstring PagesTest::Value(int device, const wchar_t* name, int param) const
{
    wchar_t text[256] = {};
    auto get = TarvexBind<int(WINAPI*)(int, const wchar_t*, int, wchar_t*, int)>(library, "TarvexTestGetValue");
    return get(device, name, param, text, 256) == 0 ? std::wstring(text) : std::wstring();
}

std::vector<Call> PagesTest::Calls() const
{
    auto count = TarvexBind<int(WINAPI*)()>(library, "TarvexTestGetCallCount");
    auto get = TarvexBind<int(WINAPI*)(int, TvxCallRecord*)>(library, "TarvexTestGetCall");
    std::vector<Call> calls;
    for (int i = 0, n = count(); i < n; ++i) {
        TvxCallRecord record{};
        if (get(i, &record) != 0) continue;
        Call call;
        call.function = record.Function;
        call.name = record.Name;
        call.set = record.Set != 0;
        std::memcpy(&call.value, record.Value, 4);
        std::memcpy(&call.floatValue, record.Value, 4);
        std::memcpy(&call.param, record.Param, 4);
        call.arg1 = record.Arg1;
        calls.push_back(call);
    }
    return calls;
}

std::vector<Call> PagesTest::Writes() const
{
    std::vector<Call> writes;
    for (const Call& call : Calls()) {
        if (call.function == TVX_CALL_PROPERTY_CONTROL && call.set) writes.push_back(call);
    }
    return writes;
}

void PagesTest::ClearCalls() const { TarvexBind<void(WINAPI*)()>(library, "TarvexTestClearCallLog")(); }

void PagesTest::Fail(const wchar_t* name, int set, int count) const
{
    auto inject =
        TarvexBind<void(WINAPI*)(int, const wchar_t*, int, int, int, int)>(library, "TarvexTestInjectFailure");
    inject(TVX_CALL_PROPERTY_CONTROL, name, -1, set, TVX_E_NOT_SUPPORTED, count);
}

void PagesTest::EndSound() const
{
    main->OnTestSoundDone();
    uitest::PumpPending();
}

std::vector<std::wstring> PagesTest::Notifications() const { return g_notifications; }

bool LightText(int r, int g, int b) { return r > 150 && g > 150 && b > 150; }
bool Accent(int r, int g, int b)
{
    return std::abs(r - 46) <= 14 && std::abs(g - 196) <= 14 && std::abs(b - 182) <= 14;
}

}  // namespace pagestest
