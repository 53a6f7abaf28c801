#include "sidepaneltest/SidePanelTest.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

#include "base/Resource.h"
#include "markup/NmlController.h"
#include "ui/SkinObject.h"
#include "uitest/ui_test_support.h"
#include "uitest/window_probe.h"
#include "sidepaneltest/ShellWindow.h"

namespace sidepaneltest {

namespace {

// Two passes: the first asks for the length in UTF-16 units, the second converts into a string of
// that size. An empty input gives an empty string.
std::wstring FromUtf8(const std::string& utf8)
{
    std::wstring text(
        static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0)),
        L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                          static_cast<int>(text.size()));
    return text;
}

std::wstring Unescaped(std::wstring value)
{
    // "&amp;" last, so an escaped escape stays one.
    static const std::pair<const wchar_t*, const wchar_t*> kEscapes[] = {
        {L"&lt;", L"<"}, {L"&gt;", L">"}, {L"&quot;", L"\""}, {L"&amp;", L"&"}};
    for (const auto& [escaped, plain] : kEscapes) {
        const size_t length = std::wcslen(escaped);
        // Each search resumes one past the replacement, so the replaced character is not searched
        // again; for example "&lt;&gt;" becomes "<>".
        for (size_t at = value.find(escaped); at != std::wstring::npos; at = value.find(escaped, at + 1))
            value.replace(at, length, plain);
    }
    return value;
}

}  // namespace

// Reads every .xaml file in folder, which must end with a backslash, as UTF-8 and takes each
// x:Key="k">text< pair; for example x:Key="ml_Mute">Mute< maps ml_Mute to Mute. A later entry with
// the same key overwrites an earlier one. A missing folder or no match gives an empty map.
std::map<std::wstring, std::wstring> LoadLanguage(const std::wstring& folder)
{
    std::map<std::wstring, std::wstring> texts;
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileW((folder + L"*.xaml").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return texts;
    // The text group stops at the first '<' and may be empty.
    const std::wregex entry(LR"re(x:Key="([^"]+)">([^<]*)<)re");
    do {
        std::ifstream file(std::filesystem::path(folder + found.cFileName), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        const std::wstring text = FromUtf8(bytes.str());
        for (std::wsregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
            texts[(*it)[1]] = Unescaped((*it)[2]);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return texts;
}

std::wstring SidePanelApp::GetLanguageString(const std::wstring& key) const
{
    const auto it = language.find(key);
    // An unknown key gives an empty string.
    return it != language.end() ? it->second : std::wstring();
}

std::wstring SidePanelApp::TranslateText(const std::wstring& text) const
{
    const auto it = language.find(text);
    // Unknown text comes back unchanged, so a caption that is no key passes through.
    return it != language.end() ? it->second : text;
}

void SidePanelTest::OpenMainWindow(SidePanelApp& app, const std::wstring& scenario)
{
    LoadProduct(scenario.c_str());
    // LoadProduct and OpenMainDialog fail through ASSERTs that return only from them, so each step
    // checks for a fatal failure before going on.
    if (HasFatalFailure()) return;
    app.driver = driver;
    app.settings = settings.get();
    app.language = LoadLanguage(ProgramFolder() + L"lang\\en-US\\");
    OpenMainDialog(app, app);
    if (HasFatalFailure()) return;
    // Test sounds are looked up under the scenario's data folder.
    main->GetSpeakerTest().SetSoundFolder(data.Path());
}

void SidePanelTest::TearDown()
{
    DestroyMainDialog(dialog);
    uitest::PumpPending();
    UninstallShell(controller);
    standIn.Unload();
    driver = nullptr;
}

void SidePanelTest::LoadScenario(const std::wstring& scenario)
{
    ASSERT_TRUE(standIn.LoadScenario(scenario.c_str()));
    driver->RefreshDeviceList();
    // The log is cleared so later checks see only calls made after the scenario switch and the
    // device-list refresh.
    ClearCalls();
}

IHandler* SidePanelTest::ShowPanel(const std::wstring& panel)
{
    main->ShowSidePanel(panel, 1);
    uitest::PumpPending();
    // The result is null when the main handler did not switch to the named panel, has no panel
    // layer, or the layer is not a skin object.
    if (main->GetSidePanelName() != panel || main->GetSidePanel() == nullptr) return nullptr;
    auto* object = dynamic_cast<CxSkinObject*>(main->GetSidePanel());
    return object != nullptr ? object->GetHandler() : nullptr;
}

CxSkinCtrl* SidePanelTest::FindInPanel(const std::wstring& name) const
{
    CLayerWnd* panel = main->GetSidePanel();
    return panel != nullptr ? uitest::FindNamed(panel, name) : nullptr;
}

void SidePanelTest::ClickLayer(CLayerWnd* layer)
{
    ASSERT_NE(layer, nullptr);
    // The move, press and release are sent synchronously at the layer's centre in host
    // coordinates. Pumping before lets pending layout settle, and pumping after lets posted
    // follow-ups run.
    const LPARAM point = uitest::CentreInHost(*layer);
    uitest::PumpPending();
    dialog->SendMessage(WM_MOUSEMOVE, 0, point);
    dialog->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, point);
    dialog->SendMessage(WM_LBUTTONUP, 0, point);
    uitest::PumpPending();
}

int SidePanelTest::CountPixels(const RECT& rect, const PixelTest& test) const
{
    // The pump comes first so the back buffer holds the latest paint.
    uitest::PumpPending();
    return uitest::CountPixels(*dialog, rect, test);
}

bool SidePanelTest::ReadStandInValue(int device, const wchar_t* name, int param, std::wstring& text) const
{
    wchar_t value[256] = {};
    if (Bind<int(WINAPI*)(int, const wchar_t*, int, wchar_t*, int)>("TarvexTestGetValue")(
            device, name, param, value, static_cast<int>(std::size(value))) != 0)
        return false;
    text = value;
    return true;
}

void SidePanelTest::SetStandInValue(int device, const wchar_t* name, const std::wstring& text) const
{
    ASSERT_EQ(Bind<int(WINAPI*)(int, const wchar_t*, int, const wchar_t*)>("TarvexTestSetValue")(device, name, 0,
                                                                                                 text.c_str()),
              0)
        << name;
    ASSERT_EQ(Bind<int(WINAPI*)(DWORD)>("TarvexTestWaitIdle")(uitest::kFailsafeMs), 0);
    uitest::PumpPending();
}

std::vector<Call> SidePanelTest::Calls() const
{
    const auto count = Bind<int(WINAPI*)()>("TarvexTestGetCallCount");
    const auto get = Bind<int(WINAPI*)(int, TvxCallRecord*)>("TarvexTestGetCall");
    std::vector<Call> calls;
    for (int i = 0, n = count(); i < n; ++i) {
        TvxCallRecord record{};
        // A record that cannot be fetched is skipped, so indices in the result may differ from the
        // log's.
        if (get(i, &record) != 0) continue;
        Call call;
        call.function = record.Function;
        call.name = record.Name;
        call.set = record.Set != 0;
        // The same four value bytes go into both value and floatValue, so a test reads whichever
        // type the property uses.
        std::memcpy(&call.value, record.Value, 4);
        std::memcpy(&call.floatValue, record.Value, 4);
        std::memcpy(&call.param, record.Param, 4);
        call.arg1 = record.Arg1;
        calls.push_back(call);
    }
    return calls;
}

std::vector<Call> SidePanelTest::PropertyWrites() const
{
    std::vector<Call> writes;
    for (const Call& call : Calls()) {
        // Only property-control writes are kept; reads and other calls are dropped.
        if (call.function == TVX_CALL_PROPERTY_CONTROL && call.set) writes.push_back(call);
    }
    return writes;
}

std::vector<Call> SidePanelTest::TestSoundPlays() const
{
    std::vector<Call> plays;
    for (const Call& call : Calls()) {
        if (call.function == TVX_CALL_PLAY_TEST_SOUND) plays.push_back(call);
    }
    return plays;
}

void SidePanelTest::ClearCalls() const { Bind<void(WINAPI*)()>("TarvexTestClearCallLog")(); }

void SidePanelTest::FailProperty(const wchar_t* name, int set, int count) const
{
    Bind<void(WINAPI*)(int, const wchar_t*, int, int, int, int)>("TarvexTestInjectFailure")(
        TVX_CALL_PROPERTY_CONTROL, name, -1, set, TVX_E_NOT_SUPPORTED, count);
}

}  // namespace sidepaneltest
