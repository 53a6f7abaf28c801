/*
 * Builds the shared fixture for the effect-page tests. SetUp points the test app's handler factory
 * at MakeHandler and routes the main window's setting notifications into the fixture's
 * notifications list through g_notifications. It also records every message box into messages,
 * then opens the main window on the default scenario and clears the calls and notifications that
 * opening produced. The lookup helpers go through the side panel's current handler, so they only
 * find controls after a page has been shown with Open or Page. TearDown clears both hooks after
 * the base teardown, so no callback is left pointing at a destroyed test object.
 */
#include "EffectPageFixture.h"

#include <climits>
#include <cstdlib>

#include "base/Helpers.h"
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
#include "shell/BaseHandler.h"
#include "shell/GlimmoraDlg.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinObject.h"

namespace effecttest {

namespace {

// The main handler, recording what the pages tell it: "key=flag".
std::vector<std::wstring>* g_notifications = nullptr;
// Main-window handler that records each notification as "key=flag" and then passes it on to
// CMainHandler, so the real handling still happens; recording is skipped while g_notifications is
// null.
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
    // Built once, on the first call; several panel names share one factory, e.g. all four
    // microphone karaoke and Orlinde panels map to CMicInKaraokeHandler::Create.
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
    // The level effects are matched by substring after the exact lookup fails, so any endpoint
    // prefix works: "HeadsetQeltDynamicBass" has no map entry and is caught by the QeltDynamicBass
    // check.
    if (name.find(L"QeltSmartVolume") != std::wstring::npos) return CQeltSmartVolHandler::Create();
    if (name.find(L"QeltDynamicBass") != std::wstring::npos) return CQeltDynamicBassHandler::Create();
    if (name.find(L"QeltLustrane") != std::wstring::npos) return CQeltLustraneHandler::Create();
    if (name.find(L"QeltVoiceClarity") != std::wstring::npos) return CQeltVoiceClarityHandler::Create();
    return nullptr;
}

// One app object serves every test; SetUp rebinds its factory each time.
sidepaneltest::SidePanelApp g_app;

// Each channel must lie within the tolerance, bounds included: with tolerance 16, a red of 62
// still matches 46 but 63 does not.
bool Near(int r, int g, int b, int er, int eg, int eb, int tolerance)
{
    return std::abs(r - er) <= tolerance && std::abs(g - eg) <= tolerance && std::abs(b - eb) <= tolerance;
}

}  // namespace

bool AccentColour(int r, int g, int b) { return Near(r, g, b, 46, 196, 182, 16); }
bool CheckedPreset(int r, int g, int b) { return Near(r, g, b, 31, 120, 112, 10); }
// A threshold rather than a colour match: every channel must be strictly above 180.
bool LightText(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }
bool DimmedText(int r, int g, int b) { return Near(r, g, b, 128, 128, 128, 24) && r > 100; }

// Emits a [Library] section and then one [Endpoint] section per row, numbered by the row's index
// so that the numbers match the Device enum (kSpeaker 0 … kDesktopMic 6). A row absent from
// featureWords gets kEveryEffect, so {{kSpeaker, 0x4000}} changes only endpoint 0's first feature
// word.
std::wstring ScenarioText(const std::map<int, unsigned>& featureWords)
{
    // flow is 1 for the MicIn and DesktopMic rows and 0 for the rest; extra is appended verbatim
    // and must end in a newline, since the next section header follows it directly.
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
        // The feature word is written as hex followed by two zero words; 0x003EE00C prints as
        // 3EE00C.
        text += FormatString(L"[Endpoint %s]\nNumber=%d\nType=%d\nFlow=%d\nState=1\nFeatures=0x%X,0,0\n%s",
                             rows[number].name, number, rows[number].type, rows[number].flow,
                             word != featureWords.end() ? word->second : kEveryEffect, rows[number].extra);
    }
    return text;
}

void EffectPageTest::SetUp()
{
    data.Put(L"EffectPlugins\\keep", "");
    g_app.makeHandler = MakeHandler;
    // Set before the window opens, so notifications raised while opening land in the list and are
    // then dropped by the clear at the end.
    g_notifications = &notifications;
    // Every message box a page raises is recorded and answered with messageAnswer (IDYES unless a
    // test changes it), so no dialog blocks the test.
    SetEffectMessageBox([this](CWnd*, const std::wstring& text, const std::wstring& title, UINT type) {
        messages.push_back({text, title, type});
        return messageAnswer;
    });
    OpenMainWindow(g_app, ScenarioText());
    // After a fatal failure, gtest skips the test body, so the clears are not needed.
    if (HasFatalFailure()) return;
    // Each test starts with no recorded calls, so Writes and PlayedSounds count only what the test
    // itself does.
    ClearCalls();
    notifications.clear();
}

void EffectPageTest::TearDown()
{
    // The base teardown runs while both hooks still point at this object, so anything raised while
    // closing is still captured.
    SidePanelTest::TearDown();
    SetEffectMessageBox(nullptr);
    g_notifications = nullptr;
}

CxSkinCtrl* EffectPageTest::Control(const std::wstring& name) const
{
    // Returns nullptr when nothing is shown, when the panel is not a skin object, or when its
    // handler is not a CBaseHandler.
    auto* object = dynamic_cast<CxSkinObject*>(main->GetSidePanel());
    auto* handler = object != nullptr ? dynamic_cast<CBaseHandler*>(object->GetHandler()) : nullptr;
    return handler != nullptr ? handler->FindControl(name) : nullptr;
}

void EffectPageTest::ChangeOnDevice(int device, const wchar_t* name, const std::wstring& text)
{
    SetValue(device, name, text);
    // Advances the clock by one main timer period, so the main window's re-check can read the
    // changed value.
    clock.Advance(kMainTimerPeriod);
}

int EffectPageTest::Value(int device, const wchar_t* name) const
{
    std::wstring text;
    // INT_MIN marks an unreadable value; readable text that is not a number parses as 0 through
    // wcstol.
    if (!ReadStandInValue(device, name, 0, text)) return INT_MIN;
    return static_cast<int>(wcstol(text.c_str(), nullptr, 10));
}

float EffectPageTest::FloatValue(int device, const wchar_t* name) const
{
    std::wstring text;
    ReadStandInValue(device, name, 0, text);
    return static_cast<float>(wcstod(text.c_str(), nullptr));
}

std::vector<std::pair<std::wstring, int>> EffectPageTest::Writes() const
{
    // Only each write's name and its first integer are kept, in call order, so tests can check
    // sequences such as the echo being switched off before the voice changer goes on.
    std::vector<std::pair<std::wstring, int>> writes;
    for (const sidepaneltest::Call& call : PropertyWrites())
        writes.emplace_back(call.name, call.value);
    return writes;
}

int EffectPageTest::PlayedSounds(const std::wstring& fileEnd) const
{
    int played = 0;
    for (const sidepaneltest::Call& call : TestSoundPlays()) {
        const std::wstring& path = call.name;
        // The size check comes first because compare throws when the start position is past the
        // end. For example, "Chorvelle\\normal.wav" matches a path ending
        // "\\sound\\Chorvelle\\normal.wav", and a bare "normal.wav" path is too short to match.
        if (path.size() >= fileEnd.size() && path.compare(path.size() - fileEnd.size(), fileEnd.size(), fileEnd) == 0)
            ++played;
    }
    return played;
}

void EffectPageTest::Click(const std::wstring& name)
{
    CxSkinCtrl* control = Control(name);
    // An ASSERT inside a void helper ends only this helper; the caller goes on unless it checks
    // HasFatalFailure.
    ASSERT_NE(control, nullptr) << name;
    ClickLayer(control);
}

int EffectPageTest::CountPixels(const std::wstring& name, const sidepaneltest::PixelTest& test) const
{
    CxSkinCtrl* control = Control(name);
    // -1 tells a missing control apart from one with no matching pixel (0).
    if (control == nullptr) return -1;
    RECT rect{};
    // Host coordinates are the ones the base CountPixels scans in the back buffer.
    control->GetRectInHost(&rect);
    return SidePanelTest::CountPixels(rect, test);
}

bool EffectPageTest::Enabled(const std::wstring& name) const
{
    CxSkinCtrl* control = Control(name);
    // A missing control counts as disabled.
    return control != nullptr && control->IsEnabled(FALSE);
}

}  // namespace effecttest
