/*
 * Implements the helpers that the endpoint page tests share. CreateHandler builds page handlers by
 * panel name, and gives "MainWindow" a recording handler that logs each notification into
 * g_notifications before passing it on. Open must run first in each test: it resets the shared app
 * counters and the notification log, writes eight silent wave files, opens the main window with
 * the scenario, and shows it. The query helpers then find controls by name in the shown panel.
 * Device values are read and set through functions bound from the loaded library.
 */
#include "endpoint_pages_support.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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
#include "shell/MessageBoxHandler.h"
#include "shell/SpeakerTestSequencer.h"
#include "ui/SkinButton.h"
#include "uitest/ui_test_support.h"
#include "uitest/window_probe.h"

namespace pagestest {

// Outlives every test, so Open resets its counters at the start of each test.
PagesApp g_app;

namespace {

// 3600 × 1000 = 3,600,000 ms, one hour: long enough that a sound never ends on its own during a
// test.
constexpr int kEndlessSoundMs = 3600 * 1000;

// The page handlers by the panel names the program's factory gives them.
const std::map<std::wstring, IHandler* (*)()>& PageMakers()
{
    // Built once on the first call and shared by all later lookups. Several panel names map to one
    // Create, for example SpeakerSetting and SpeakerQuarterSetting. A name not listed here falls
    // through to the AGC check in CreateHandler.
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
    // Logs "key/refresh", with a null key logged as empty (for example "/1"), then forwards the
    // call so the main handler still does its own work.
    void OnSettingChanged(const wchar_t* key, int nRefresh) override
    {
        g_notifications.push_back(std::wstring(key != nullptr ? key : L"") + L"/" + std::to_wstring(nRefresh));
        CMainHandler::OnSettingChanged(key, nRefresh);
    }
};

// A short silent PCM file: the stand-in plays only readable wave files.
void WriteWave(const std::wstring& path)
{
    // 400 zero bytes at 4 bytes per frame give 100 frames of silence.
    const uint32_t dataBytes = 400;
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    // Writes each value's bytes in machine order, which on Windows is the little-endian order RIFF
    // uses.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts everything after this field: "WAVE", the 24-byte fmt chunk and the
    // 8-byte data header make 36, so 36 + 400 = 436.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    // A 16-byte fmt chunk, format tag 1 (PCM), 2 channels.
    u32(16);
    u16(1);
    u16(2);
    u32(48000);
    // Byte rate is 48000 × 4 = 192000, where block align 4 is 2 channels × 2 bytes of 16-bit
    // sample.
    u32(48000 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(std::string(dataBytes, '\0').data(), dataBytes);
}

}  // namespace

void PagesApp::SetLanguageString(const std::wstring& key, const std::wstring& text)
{
    // Each message box sets its text under this key before showing, so counting the key counts the
    // boxes; the text is still passed on.
    if (key == L"Message_Text") ++messageBoxes;
    SidePanelApp::SetLanguageString(key, text);
}

IHandler* PagesApp::CreateHandler(const std::wstring& name)
{
    // Checked before the map, so the main window always gets the recording handler.
    if (name == L"MainWindow") return new RecordingMainHandler;
    const auto it = PageMakers().find(name);
    if (it != PageMakers().end()) return it->second();
    // As the program's factory: any name with "AGC" in it is the gain-control page.
    return name.find(L"AGC") != std::wstring::npos ? CAGCHandler::Create() : nullptr;
}

void PagesTest::Open(const std::wstring& scenario)
{
    // Resets to the defaults here, because g_app keeps its values from the previous test.
    g_app.vista = 1;
    g_app.defaultDeviceChecks = 0;
    g_app.messageBoxes = 0;
    g_notifications.clear();
    // If the folder already exists, CreateDirectoryW fails and that failure is ignored; the files
    // are rewritten either way.
    const std::wstring sounds = data.Path() + L"sound\\";
    ::CreateDirectoryW(sounds.c_str(), nullptr);
    for (int id = 0; id < 8; ++id)
        WriteWave(sounds + TestSoundFileName(id));

    // On a fatal failure, returns before binding any library function or showing the dialog.
    OpenMainWindow(g_app, scenario);
    if (HasFatalFailure()) return;
    // Sounds end only when a test says so (EndSound).
    Bind<void(WINAPI*)(int)>("TarvexTestSetTestSoundDuration")(kEndlessSoundMs);
    dialog->ShowWindow(SW_SHOW);
    uitest::PumpPending();
}

RECT PagesTest::RectInWindow(const std::wstring& name) const
{
    // Stays all zero when there is no such control, so a pixel count over it covers an empty area.
    RECT rect{};
    if (CxSkinCtrl* control = Control(name)) control->GetRectInHost(&rect);
    return rect;
}

void PagesTest::Click(const std::wstring& name)
{
    // ASSERT_NE returns only from Click; the calling test goes on unless it checks for a fatal
    // failure.
    ASSERT_NE(Control(name), nullptr) << "no control " << std::string(name.begin(), name.end());
    ClickLayer(Control(name));
}

bool PagesTest::IsShown(const std::wstring& name) const
{
    CLayerWnd* layer = Control(name);
    if (layer == nullptr) return false;
    // Any hidden ancestor, not just the control itself, makes the control count as not shown.
    for (; layer != nullptr; layer = layer->GetParent()) {
        if (!layer->IsVisible()) return false;
    }
    return true;
}

int PagesTest::Checked(const std::wstring& name) const
{
    auto* button = dynamic_cast<CxSkinButton*>(Control(name));
    // -1 for a missing control or one that is not a skin button, so it differs from 0, unchecked.
    return button != nullptr ? button->GetCheck() : -1;
}

std::wstring PagesTest::Text(const std::wstring& name) const
{
    CxSkinCtrl* control = Control(name);
    return control != nullptr ? control->GetText() : L"<none>";
}

std::wstring PagesTest::Value(int device, const wchar_t* name, int param) const
{
    std::wstring text;
    // A failed read and an empty value both come back as an empty string.
    return ReadStandInValue(device, name, param, text) ? text : std::wstring();
}

void PagesTest::SetDeviceValue(int device, const wchar_t* name, const wchar_t* text) const
{
    // Writes with parameter 0; any nonzero result fails the test, naming the key.
    ASSERT_EQ(Bind<int(WINAPI*)(int, const wchar_t*, int, const wchar_t*)>("TarvexTestSetValue")(device, name, 0, text),
              0)
        << name;
}

void PagesTest::EndSound() const
{
    // Calls the main handler directly, then pumps messages so the pages can react before the test
    // checks them.
    main->OnTestSoundDone();
    uitest::PumpPending();
}

std::vector<std::wstring> PagesTest::Notifications() const { return g_notifications; }

// True when the colour is within tolerance 14 of (46, 196, 182), as NearColour measures it.
bool Accent(int r, int g, int b) { return uitest::NearColour(r, g, b, 46, 196, 182, 14); }

}  // namespace pagestest
