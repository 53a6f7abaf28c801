/*
 * Runs the surround effect's speakers rendering page. It shares the surround switch key with the
 * headphone page and counts as on only while USEHP selects speakers. LoadState reads the switch,
 * channel copy, sound field expansion and speaker angle into members. InitUI greys the page unless
 * the output is stereo and enables every dependent control from m_nSwitch. The slider handlers
 * write the driver before storing the new member. The angle slider works in degrees while the
 * driver holds an angle index, and the two static converters translate between them.
 */
#include "handlers/effects/QeltSurroundSpeakersHandler.h"

#include <algorithm>

#include "SurroundPageParts.h"
#include "handlers/endpoint/HandlerDefaults.h"
#include "SpatialProperties.h"
#include "ui/SkinButton.h"
#include "ui/SkinSlider.h"

namespace {

const wchar_t kSwitchButton[] = L"BtnEnableQeltSurroundSpeakers";
const wchar_t kChannelCopy[] = L"ChannelCopy";
const wchar_t kSoundFieldSlider[] = L"SFExpansion";
const wchar_t kAngleSlider[] = L"SPKAngle";

const wchar_t kSwitchKey[] = L"Enable_VESKOR_HPSPK_LFX";
const wchar_t kUseHeadphoneKey[] = L"VESKOR_HPSPK_USEHP";
const wchar_t kSoundFieldKey[] = L"VESKOR_HPSPK_SFX";
const wchar_t kAngleKey[] = L"VESKOR_HPSPK_SPKANGLE";
const wchar_t kModeKey[] = L"VESKOR_HPSPK_MODE";
const wchar_t kChannelCopyKey[] = L"Enable_Channel_COPY_LFX";

constexpr int kSpeakersRendering = 0;
constexpr int kStereo = 2;

// Angle indices 0 to 4 stand for 5, 10, 15, 20 and 30 degrees.
constexpr int kAngleStepDegrees = 5;
constexpr int kLargestAngleIndex = 4;
constexpr int kLargestAngleSteps = 6;

// Labels and pictures of the page that follow the switch.
const wchar_t* const kSurroundSpeakersElementNames[] = {
    L"QeltSurroundSpeakers_ChannelCopySF",
    L"Diagram",
    L"Qelt_Logo_BW",
    L"QeltSurroundSpeakers_Sound_Field_Expansion",
    L"QeltSurroundSpeakers_Speaker_Angle",
    L"Tick1",
    L"Tick2",
    L"Tick3",
    L"Tick4",
    L"Tick5",
    L"Tick6",
    L"Tick7",
    L"QeltSurroundSpeakers_Narrow",
    L"QeltSurroundSpeakers_Wide",
    L"Angle5",
    L"Angle10",
    L"Angle15",
    L"Angle20",
    L"Angle30",
};

// The position is set only when the control is a slider, but the enable state goes to any control
// with that name.
void FillSlider(CBaseHandler& page, const wchar_t* name, float fPosition, int nEnabled)
{
    CxSkinCtrl* control = page.FindControl(name);
    if (auto* slider = dynamic_cast<IxSkinSlider*>(control)) slider->SetPos(fPosition, FALSE);
    if (control != nullptr) control->EnableWindow(nEnabled, FALSE);
}

}  // namespace

// Truncates to whole degrees, reading negative and NaN input as 0, then counts five-degree steps.
// Six steps (30 to 34 degrees) gives the largest index; any other count, less one, is clamped to 0
// to 4. For example, 22 is 4 steps, giving index 3 (20 degrees); 27 gives index 4, 3 gives index
// 0, and 40 gives index 4.
int CQeltSurroundSpeakersHandler::AngleIndexOfDegrees(float fDegrees)
{
    const unsigned degrees = fDegrees > 0.0f ? static_cast<unsigned>(fDegrees) : 0u;
    const int steps = static_cast<int>(degrees / kAngleStepDegrees);
    const int index = steps == kLargestAngleSteps ? kLargestAngleIndex : steps - 1;
    return std::clamp(index, 0, kLargestAngleIndex);
}

// Out-of-range indices are clamped first, so -1 gives 5 degrees and 9 gives 30; index 2 gives 15.
float CQeltSurroundSpeakersHandler::DegreesOfAngleIndex(int nIndex)
{
    const int index = std::clamp(nIndex, 0, kLargestAngleIndex);
    const int steps = index == kLargestAngleIndex ? kLargestAngleSteps : index + 1;
    return static_cast<float>(kAngleStepDegrees * steps);
}

void CQeltSurroundSpeakersHandler::LoadState()
{
    int value = 0;
    spatial::ReadInt(kSwitchKey, value);
    m_nSwitch = value;
    if (value != 0) {
        // The read keeps the switch's non-zero value when it fails: this page then stays off.
        spatial::ReadInt(kUseHeadphoneKey, value);
        // Any USEHP value other than 0 leaves this page off.
        m_nSwitch = value == kSpeakersRendering;
    }
    int channelCopy = 0;
    spatial::ReadInt(kChannelCopyKey, channelCopy);
    m_nChannelCopy = channelCopy;
    int soundField = 0;
    spatial::ReadInt(kSoundFieldKey, soundField);
    m_fSoundField = static_cast<float>(static_cast<unsigned>(soundField));
    int angle = 0;
    spatial::ReadInt(kAngleKey, angle);
    // The driver holds an index, so a stored 3 becomes 20 degrees.
    m_fSpeakerAngle = DegreesOfAngleIndex(angle);
}

void CQeltSurroundSpeakersHandler::InitUI()
{
    ShowGreyContent(spatial::ReadOutputChannelCount() != kStereo);
    LoadState();
    if (auto* button = dynamic_cast<IxSkinButton*>(FindControl(kSwitchButton))) button->SetCheck(m_nSwitch, FALSE);
    if (CxSkinCtrl* on = FindControl(L"Speaker_Diagram_On")) on->SetVisible(m_nSwitch == 1, FALSE);
    if (CxSkinCtrl* off = FindControl(L"Speaker_Diagram_Off")) off->SetVisible(m_nSwitch == 0, FALSE);
    if (CxSkinCtrl* copy = FindControl(kChannelCopy)) {
        if (auto* box = dynamic_cast<IxSkinButton*>(copy)) box->SetCheck(m_nChannelCopy, FALSE);
        // The channel copy box keeps its check but is usable only while this page's rendering is
        // on.
        copy->EnableWindow(m_nSwitch, FALSE);
    }
    FillSlider(*this, kSoundFieldSlider, m_fSoundField, m_nSwitch);
    FillSlider(*this, kAngleSlider, m_fSpeakerAngle, m_nSwitch);
    for (const wchar_t* name : kSurroundSpeakersElementNames) {
        if (CxSkinCtrl* control = FindControl(name)) control->EnableWindow(m_nSwitch, FALSE);
    }
    surround::FillModeControls(*this, kModeKey, m_nSwitch);
    if (m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
}

void CQeltSurroundSpeakersHandler::OnClose() { surround::LeaveSpeakerTest(*this); }

BOOL CQeltSurroundSpeakersHandler::IsModified()
{
    int live = 0;
    if (spatial::IsModified(kSwitchKey, &live)) return TRUE;
    // The rendering settings count only while the live switch is on; the channel count always
    // does.
    if (live != 0) {
        for (const wchar_t* key : {kUseHeadphoneKey, kChannelCopyKey, kAngleKey, kSoundFieldKey, kModeKey}) {
            if (spatial::IsModified(key)) return TRUE;
        }
    }
    return spatial::IsModified(L"DevChannelNumControl");
}

int CQeltSurroundSpeakersHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kSwitchButton) {
        ToggleEnable();
    } else if (name == kChannelCopy) {
        SetChannelCopy();
    } else if (name == L"BtnQeltMusic" || name == L"BtnQeltMovie") {
        SetMode(name == L"BtnQeltMovie" ? 1 : 0);
    } else if (name == L"ChannelsSetting") {
        OpenEndpointSettingPanel();
    } else {
        surround::OnSpeakerTestClick(*this, name);
    }
    return 1;
}

int CQeltSurroundSpeakersHandler::OnSliderChanged(const std::wstring& name, float fPos, int)
{
    // The setters' bool answers are passed on as 1 or 0; unknown sliders answer 0.
    if (name == kSoundFieldSlider) return SetSoundFieldExpansion(fPos);
    if (name == kAngleSlider) return SetSpeakerAngle(fPos);
    return 0;
}

void CQeltSurroundSpeakersHandler::OnSoundStarted(int nSoundId) { surround::OnTestSoundStarted(*this, nSoundId); }

void CQeltSurroundSpeakersHandler::OnSoundEnded(int nSoundId) { surround::OnTestSoundEnded(*this, nSoundId); }

int CQeltSurroundSpeakersHandler::ToggleEnable()
{
    // Passes its m_nSwitch and the speakers rendering value, 0, to the helper the headphone page
    // also uses.
    return surround::ToggleSharedSwitch(*this, m_nSwitch, kSpeakersRendering);
}

bool CQeltSurroundSpeakersHandler::SetChannelCopy() { return surround::ToggleChannelCopy(*this, m_nChannelCopy); }

bool CQeltSurroundSpeakersHandler::SetSoundFieldExpansion(float fPosition)
{
    // The driver gets the truncated position while m_fSoundField keeps the exact one; the key is
    // announced on every move.
    if (pagehelp::WriteInt(kSoundFieldKey, static_cast<int>(fPosition)) != 0) return false;
    NotifySettingChanged(kSoundFieldKey, 0);
    m_fSoundField = fPosition;
    return true;
}

bool CQeltSurroundSpeakersHandler::SetSpeakerAngle(float fDegrees)
{
    // The driver gets an index, but m_fSpeakerAngle keeps the raw degrees: 22 writes index 3 and
    // stores 22.
    if (pagehelp::WriteInt(kAngleKey, AngleIndexOfDegrees(fDegrees)) != 0) return false;
    NotifySettingChanged(kAngleKey, 0);
    m_fSpeakerAngle = fDegrees;
    return true;
}

void CQeltSurroundSpeakersHandler::SetMode(int nMode)
{
    surround::WriteChoice(*this, kModeKey, nMode, 0, surround::kModeChoices);
}

void CQeltSurroundSpeakersHandler::ApplyDefaults(int endpointType)
{
    // The defaults select the speakers rendering and angle index 0, which is 5 degrees.
    ApplyDefaultsIfUnset(
        endpointType, kSwitchKey,
        {{kSwitchKey, 0}, {kUseHeadphoneKey, kSpeakersRendering}, {kChannelCopyKey, 0}, {kAngleKey, 0}, {kModeKey, 0}});
}
