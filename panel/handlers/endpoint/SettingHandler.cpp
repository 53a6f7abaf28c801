/*
 * Shared base for the output setting pages. It handles the channel-count buttons, the channel-copy
 * and swap checkboxes, the output-terminal combo and the speaker test. The test sequencer belongs
 * to the main handler: a page registers as its listener when it fills its UI or starts a sound,
 * and unregisters in OnClose. The OnSoundStarted and OnSoundEnded callbacks keep the test button
 * and speaker images in step with playback. Derived pages define StartSpeakerTest.
 */
#include "handlers/endpoint/SettingHandler.h"

#include "base/Helpers.h"
#include "base/PanelClock.h"
#include "handlers/endpoint/HandlerDefaults.h"
#include "handlers/endpoint/PageHelpers.h"
#include "handlers/endpoint/SpeakerImages.h"
#include "shell/AppServices.h"
#include "shell/MainHandler.h"
#include "shell/SpeakerTestSequencer.h"
#include "ui/SkinButton.h"
#include "ui/SkinComboBox.h"

using namespace pagehelp;

// Each row gives a terminal's display text, the bit of the supported mask that offers it, and the
// value stored to select it. The text is also the item name the combo is matched on.
const OutputTerminalRow OutputTerminalList[3] = {
    {L"Speaker", 1, 1},
    {L"HeadPhone", 2, 2},
    {L"SPDIF Out", 4, 3},
};

namespace {

constexpr wchar_t kTerminalKey[] = L"OutputTerminalTypeControl";
constexpr wchar_t kTerminalCombo[] = L"OutputTerminalTypeControl";
// These are parameters of the terminal key: index 0 holds the current terminal and index 2 the
// mask of supported ones.
constexpr int kTerminalCurrent = 0;
constexpr int kTerminalMask = 2;
constexpr wchar_t kTestButton[] = L"BtnSpeakerTest";
// A second click this soon after an accepted one is the same click bouncing.
constexpr DWORD kTestClickDebounceMs = 500;

// Channel-count buttons of every setting page.
struct ChannelButton {
    const wchar_t* name;
    int count;
};
constexpr ChannelButton kChannelButtons[] = {
    {L"HeadPhone", 2}, {L"Channels2", 2}, {L"Channels4", 4}, {L"Channels6", 6}, {L"Channels8", 8},
};

bool IsSpeakerImage(const std::wstring& name)
{
    // Unknown names map to left front, so only a name that survives the round trip is an image.
    // For example, "Foo" becomes channel 0 and then "ImgLF", which differs.
    return !name.empty() && ChannelToSpeakerImage(SpeakerImageToChannel(name)) == name;
}

}  // namespace

void CSettingHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, L"DevChannelNumControl",
                         {{L"DevChannelNumControl", 2},
                          {L"Enable_SwapSrBk_LFX", 0},
                          {L"Enable_SwapLfeCn_LFX", 0},
                          {L"Enable_Channel_COPY_LFX", 0},
                          {L"OutputTerminalTypeControl", 1, 0, true}});
}

// The channel count is stored as a 2-byte value.
int WriteChannelCount(int nCount) { return WriteInt(L"DevChannelNumControl", nCount, 1, 2); }

CSpeakerTestSequencer* CSettingHandler::SpeakerTest() const
{
    // Returns null when the main handler does not implement IMainHandler, and every caller then
    // skips the test.
    auto* main = dynamic_cast<IMainHandler*>(GetMainHandler());
    return main != nullptr ? &main->GetSpeakerTest() : nullptr;
}

void CSettingHandler::InitUI()
{
    FillTerminalCombo();
    if (CSpeakerTestSequencer* test = SpeakerTest()) test->SetListener(this);
}

void CSettingHandler::FillTerminalCombo()
{
    auto* combo = dynamic_cast<CxSkinComboBox*>(FindControl(kTerminalCombo));
    int current = 0;
    // If the current terminal cannot be read, the combo is hidden and nothing else is filled.
    if (ReadIntAt(kTerminalKey, 0, kTerminalCurrent, current) != 0) {
        if (combo != nullptr) combo->SetVisible(FALSE, TRUE);
        return;
    }
    if (combo == nullptr) return;
    int mask = 0;
    ReadIntAt(kTerminalKey, 0, kTerminalMask, mask);
    // Items are rebuilt only when the mask differs from the one last listed, which
    // m_nSupportedTerminals caches.
    if (mask != m_nSupportedTerminals) {
        combo->ResetContent();
        for (const OutputTerminalRow& row : OutputTerminalList) {
            if ((mask & row.maskBit) == 0) continue;
            const int index = combo->AddItem(row.text);
            if (index != -1) combo->SetItemName(index, row.text);
        }
        m_nSupportedTerminals = mask;
    }
    if (mask == 0) {
        combo->SetVisible(FALSE, TRUE);
        return;
    }
    // A stored value that matches no row selects the first row's text.
    const OutputTerminalRow* chosen = &OutputTerminalList[0];
    for (const OutputTerminalRow& row : OutputTerminalList) {
        if (row.value == current) {
            chosen = &row;
            break;
        }
    }
    // If the chosen text is not among the listed items, the combo keeps its visibility and
    // selection as they were.
    for (int index = 0; index < combo->GetCount(); ++index) {
        if (combo->GetItemName(index) == chosen->text) {
            combo->SetVisible(TRUE, TRUE);
            combo->SetCurSel(index, TRUE);
            return;
        }
    }
}

void CSettingHandler::FillChannelCopy(const wchar_t* feature, std::initializer_list<const wchar_t*> hideWhenMissing)
{
    const bool supported = IsFeatureSupported(feature) != 0;
    // Each listed control follows the feature, shown when it is supported and hidden otherwise;
    // the checkbox is only filled when it is supported.
    for (const wchar_t* name : hideWhenMissing)
        Show(*this, name, supported, false);
    if (!supported) return;
    int copy = 0;
    ReadInt(L"Enable_Channel_COPY_LFX", copy);
    SetCheck(*this, L"ChannelCopy", copy == 1, false);
}

void CSettingHandler::PlayFrontPair()
{
    if (CSpeakerTestSequencer* test = SpeakerTest()) test->PlaySequence({TestSoundLeftFront, TestSoundRightFront});
}

void CSettingHandler::OnClose()
{
    StopSpeakerTest(0);
    // A sound another page starts later must not report to this page once it is gone.
    CSpeakerTestSequencer* test = SpeakerTest();
    if (test != nullptr && test->GetListener() == this) test->SetListener(nullptr);
}

int CSettingHandler::OnButtonClicked(const std::wstring& name)
{
    // Channel buttons are matched first; HeadPhone and Channels2 both mean two channels.
    for (const ChannelButton& button : kChannelButtons) {
        if (name == button.name) {
            SetChannelCount(button.count);
            return 1;
        }
    }
    if (name == L"ChannelCopy") {
        SetChannelCopy();
    } else if (name == L"WooferCenterSwap") {
        SetLfeCenterSwap();
    } else if (name == L"SideBackSwap") {
        SetSideBackSwap();
    } else if (name == kTestButton) {
        OnSpeakerTestButton();
    } else if (IsSpeakerImage(name)) {
        OnSpeakerImage(name);
    }
    // Every click is reported as handled, whether it matched or not.
    return 1;
}

void CSettingHandler::OnComboSelChanged(const std::wstring& name, int nIndex)
{
    if (name != kTerminalCombo) return;
    auto* combo = dynamic_cast<CxSkinComboBox*>(FindControl(kTerminalCombo));
    if (combo == nullptr) return;
    // The item name, not its index, picks the row, since the listed items depend on the mask.
    const std::wstring value = combo->GetItemName(nIndex);
    for (const OutputTerminalRow& row : OutputTerminalList) {
        if (value != row.text) continue;
        WriteIntAt(kTerminalKey, 0, kTerminalCurrent, row.value);
        // The endpoints come back changed; the main window checks the default device then.
        AppServices().RequestDefaultDeviceCheck();
        return;
    }
}

void CSettingHandler::SetChannelCount(int nCount)
{
    // Nothing is written when the count is unchanged. A failed write leaves m_nChannels and the
    // page as they were.
    if (nCount == m_nChannels || WriteChannelCount(nCount) != 0) return;
    m_nChannels = nCount;
    NotifySettingChanged(L"DevChannelNumControl", 1);
}

void CSettingHandler::SetChannelCopy() { Toggle(L"Enable_Channel_COPY_LFX", L"ChannelCopy"); }
void CSettingHandler::SetLfeCenterSwap() { Toggle(L"Enable_SwapLfeCn_LFX", L"WooferCenterSwap"); }
void CSettingHandler::SetSideBackSwap() { Toggle(L"Enable_SwapSrBk_LFX", L"SideBackSwap"); }

void CSettingHandler::Toggle(const wchar_t* key, const wchar_t* checkBox)
{
    int old = 0;
    ReadInt(key, old);
    // Any stored value other than 1, including a failed read's 0, counts as off and is turned on.
    const int value = old != 1 ? 1 : 0;
    if (WriteInt(key, value) != 0) {
        // A failed write puts the checkbox back to the stored state and sends no notification.
        SetCheck(*this, checkBox, old == 1, false);
        return;
    }
    if (value == 1 && std::wstring(key) == L"Enable_Channel_COPY_LFX") DisableNeoPC();
    NotifySettingChanged(key, 1);
}

int CSettingHandler::AcceptTestClick()
{
    const DWORD now = PanelClock().GetTickCount();
    // Unsigned subtraction survives tick wraparound. After an accepted click at 1000, a click at
    // 1400 gives 400 and is refused without moving the mark, so a click at 1600 gives 600 and is
    // accepted.
    if (now - m_lastTestClick <= kTestClickDebounceMs) return 0;
    m_lastTestClick = now;
    return 1;
}

void CSettingHandler::SetSpeakerImagesClickable(int nClickable)
{
    for (int channel = 0; channel < kSpeakerImageCount; ++channel) {
        if (auto* image = dynamic_cast<CxSkinButton*>(FindControl(ChannelToSpeakerImage(channel)))) {
            image->SetClickArmed(nClickable);
        }
    }
}

void CSettingHandler::OnSpeakerTestButton()
{
    CSpeakerTestSequencer* test = SpeakerTest();
    if (test == nullptr || !AcceptTestClick()) return;
    // Starting a test disarms the speaker images, and stopping it re-arms them.
    if (!test->IsPlaying()) {
        SetSpeakerImagesClickable(0);
        test->SetListener(this);
        StartSpeakerTest();
    } else {
        SetSpeakerImagesClickable(1);
        test->Stop(1);
    }
    // The button shows the sequencer's state after the start or stop, not the toolkit's toggle.
    SetCheck(*this, kTestButton, test->IsPlaying() != 0, false);
    FlushMouseMessages();
}

void CSettingHandler::OnSpeakerImage(const std::wstring& name)
{
    CSpeakerTestSequencer* test = SpeakerTest();
    if (test == nullptr || !AcceptTestClick() || test->IsPlaying()) {
        // A refused click clears the check the toolkit put on the image.
        SetCheck(*this, name.c_str(), false, true);
    } else {
        SetSpeakerImagesClickable(0);
        test->SetListener(this);
        test->PlayChannel(SpeakerImageToChannel(name));
    }
    FlushMouseMessages();
}

void CSettingHandler::OnSoundStarted(int nChannel)
{
    CSpeakerTestSequencer* test = SpeakerTest();
    SetCheck(*this, kTestButton, test != nullptr && test->IsPlaying(), true);
    const std::wstring image = ChannelToSpeakerImage(nChannel);
    if (!image.empty()) SetCheck(*this, image.c_str(), true, true);
}

void CSettingHandler::OnSoundEnded(int nChannel)
{
    CSpeakerTestSequencer* test = SpeakerTest();
    SetCheck(*this, kTestButton, test != nullptr && test->IsPlaying(), true);
    const std::wstring image = ChannelToSpeakerImage(nChannel);
    if (!image.empty()) SetCheck(*this, image.c_str(), false, true);
    // In sequence mode the images stay disarmed between sounds. They are re-armed after a
    // single-channel sound, or when there is no sequencer.
    if (test == nullptr || !test->IsSequenceMode()) SetSpeakerImagesClickable(1);
}
