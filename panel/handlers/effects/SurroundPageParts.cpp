/*
 * Implements the helpers the headphone and speakers surround pages share. The radio-button choice
 * helpers write a key and, on failure, show the value the device kept. The shared switch and
 * channel-copy toggles write the key and notify. The speaker test routes clicks on
 * "BtnSpeakerTest" and the speaker pictures to the main handler's CSpeakerTestSequencer, with the
 * page set as its listener. The sequencer then reports each sound's start and end back through
 * OnTestSoundStarted and OnTestSoundEnded, which keep the button and picture checks in step with
 * it.
 */
#include "SurroundPageParts.h"

#include <vector>

#include "handlers/endpoint/SpeakerImages.h"
#include "SpatialProperties.h"
#include "shell/MainHandler.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"

namespace surround {

namespace {

const wchar_t* const kModeControls[] = {L"BtnQeltMusic", L"BtnQeltMusic_Text", L"BtnQeltMovie", L"BtnQeltMovie_Text"};
const wchar_t kTestButton[] = L"BtnSpeakerTest";
const wchar_t kSwitchKey[] = L"Enable_VESKOR_HPSPK_LFX";
const wchar_t kRenderingKey[] = L"VESKOR_HPSPK_USEHP";
const wchar_t kChannelCopyKey[] = L"Enable_Channel_COPY_LFX";
constexpr int kSpeakerChannels = 8;
// Left front, centre, right front, right side, right back, left back, left side, subwoofer.
const std::vector<int> kTestSequence = {0, 4, 1, 7, 3, 2, 6, 5};

// Null when the control is missing or not a button; callers then skip it.
IxSkinButton* FindButton(CBaseHandler& page, const std::wstring& name)
{
    return dynamic_cast<IxSkinButton*>(page.FindControl(name));
}

void SetButtonCheck(CBaseHandler& page, const std::wstring& name, int nCheck, int nRedraw)
{
    if (IxSkinButton* button = FindButton(page, name)) button->SetCheck(nCheck, nRedraw);
}

IMainHandler* MainHandlerOf(CBaseHandler& page) { return dynamic_cast<IMainHandler*>(page.GetMainHandler()); }

}  // namespace

// Every choice holding that value is checked; when no choice matches, nothing changes.
void CheckChoice(CBaseHandler& page, std::span<const Choice> choices, int value, int nRedraw)
{
    for (const Choice& choice : choices) {
        if (choice.value != value) continue;
        if (auto* radio = dynamic_cast<CxSkinRadioButton*>(page.FindControl(choice.button)))
            radio->CheckInGroup(nRedraw);
    }
}

int WriteChoice(CBaseHandler& page, const wchar_t* key, int value, int nFlag, std::span<const Choice> choices)
{
    const int result = pagehelp::WriteInt(key, value);
    if (result == 0) {
        page.NotifySettingChanged(key, nFlag);
        return result;
    }
    // If the re-read also fails, the buttons stay as they are.
    int kept = 0;
    if (spatial::ReadInt(key, kept)) CheckChoice(page, choices, kept, TRUE);
    return result;
}

void FillModeControls(CBaseHandler& page, const wchar_t* modeKey, int nEnabled)
{
    int mode = 0;
    // A device without the mode key hides the four controls instead of disabling them.
    if (!spatial::ReadInt(modeKey, mode)) {
        for (const wchar_t* name : kModeControls) {
            if (CxSkinCtrl* control = page.FindControl(name)) control->SetVisible(FALSE, TRUE);
        }
        return;
    }
    for (const wchar_t* name : kModeControls) {
        if (CxSkinCtrl* control = page.FindControl(name)) control->EnableWindow(nEnabled, FALSE);
    }
    CheckChoice(page, kModeChoices, mode, FALSE);
}

int ToggleSharedSwitch(CBaseHandler& page, int& nSwitch, int nRendering)
{
    // nSwitch is flipped before the write and stays flipped when the write fails; a value of 1 is
    // on, anything else off.
    nSwitch = !nSwitch;
    const int on = nSwitch == 1;
    if (pagehelp::WriteInt(kSwitchKey, on) != 0) return 0;
    if (on) {
        page.DisableDTSSurroundSensation();
        pagehelp::WriteInt(kRenderingKey, nRendering);
    } else {
        page.DisableChannelCopyUnlessVirtual();
        UncheckSpeakerTest(page);
    }
    // The page is filled again before the notifications. All three keys are reported with flag 1
    // whichever branch ran.
    page.InitUI();
    for (const wchar_t* key : {kSwitchKey, kRenderingKey, kChannelCopyKey})
        page.NotifySettingChanged(key, 1);
    return 1;
}

bool ToggleChannelCopy(CBaseHandler& page, int& nChannelCopy)
{
    nChannelCopy = !nChannelCopy;
    if (pagehelp::WriteInt(kChannelCopyKey, nChannelCopy == 1) != 0) return false;
    page.NotifySettingChanged(kChannelCopyKey, 1);
    return true;
}

bool OnSpeakerTestClick(CBaseHandler& page, const std::wstring& name)
{
    const bool testButton = name == kTestButton;
    // A name counts as a speaker picture only if mapping it to a channel and back gives the same
    // name.
    if (!testButton && ChannelToSpeakerImage(SpeakerImageToChannel(name)) != name) return false;
    IMainHandler* main = MainHandlerOf(page);
    // Without a main handler the click is still consumed.
    if (main == nullptr) return true;
    CSpeakerTestSequencer& test = main->GetSpeakerTest();
    if (!testButton) {
        test.SetListener(&page);
        test.PlayChannel(SpeakerImageToChannel(name));
        return true;
    }
    if (!test.IsPlaying()) {
        test.SetListener(&page);
        test.PlaySequence(kTestSequence);
    } else {
        test.Stop(1);
    }
    // The button shows whether the sequencer is playing after the start or stop.
    SetButtonCheck(page, kTestButton, test.IsPlaying(), FALSE);
    return true;
}

void LeaveSpeakerTest(CBaseHandler& page)
{
    page.StopSpeakerTest(0);
    IMainHandler* main = MainHandlerOf(page);
    // The listener is cleared only while it is this page, so another page's listener is left in
    // place.
    if (main != nullptr && main->GetSpeakerTest().GetListener() == &page) main->GetSpeakerTest().SetListener(nullptr);
}

void UncheckSpeakerTest(CBaseHandler& page)
{
    SetButtonCheck(page, kTestButton, 0, FALSE);
    for (int channel = 0; channel < kSpeakerChannels; ++channel)
        SetButtonCheck(page, ChannelToSpeakerImage(channel), 0, FALSE);
}

void OnTestSoundStarted(CBaseHandler& page, int nChannel)
{
    IMainHandler* main = MainHandlerOf(page);
    // The test button follows the sequencer; the picture of that channel is checked with redraw.
    SetButtonCheck(page, kTestButton, main != nullptr && main->GetSpeakerTest().IsPlaying(), TRUE);
    SetButtonCheck(page, ChannelToSpeakerImage(nChannel), 1, TRUE);
}

void OnTestSoundEnded(CBaseHandler& page, int nChannel)
{
    IMainHandler* main = MainHandlerOf(page);
    SetButtonCheck(page, kTestButton, main != nullptr && main->GetSpeakerTest().IsPlaying(), TRUE);
    SetButtonCheck(page, ChannelToSpeakerImage(nChannel), 0, TRUE);
}

}  // namespace surround
