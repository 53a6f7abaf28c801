/*
 * Handles a bass management page: a switch, a cutoff frequency, a bass level and a large or small
 * choice for each speaker. These live in driver keys and are mirrored in members. ReadState loads
 * the members, and InitUI rebuilds every control from them and from the output's channel count.
 * Each setter writes its key and notifies the main handler only when the write returns 0. Large
 * speakers are stored as one channel mask built from the table bits, and the bass level is stored
 * with an offset of 12.
 */
#include "handlers/effects/WendralHandler.h"

#include <climits>

#include "device/DriverInstance.h"
#include "handlers/endpoint/HandlerDefaults.h"
#include "handlers/endpoint/PageHelpers.h"
#include "shell/AppServices.h"
#include "ui/SkinComboBox.h"

// Front left and right always; back from 4 channels, centre from 6, side from 8.
const WendralSpeaker WendralSpeakerTable[kWendralSpeakerCount] = {
    {L"FrontL_LARGE", L"FrontL", 0x1, 0},    // SPEAKER_FRONT_LEFT
    {L"Center_LARGE", L"Center", 0x4, 6},    // SPEAKER_FRONT_CENTER
    {L"FrontR_LARGE", L"FrontR", 0x2, 0},    // SPEAKER_FRONT_RIGHT
    {L"SideLS_LARGE", L"SideLS", 0x200, 8},  // SPEAKER_SIDE_LEFT
    {L"SideRS_LARGE", L"SideRS", 0x400, 8},  // SPEAKER_SIDE_RIGHT
    {L"BackLB_LARGE", L"BackLB", 0x10, 4},   // SPEAKER_BACK_LEFT
    {L"BackRB_LARGE", L"BackRB", 0x20, 4},   // SPEAKER_BACK_RIGHT
};

namespace {

const wchar_t kSwitchKey[] = L"Enable_BM_GFX";
const wchar_t kFrequencyKey[] = L"BM_Slider_Frequency";
const wchar_t kBassLevelKey[] = L"BM_Slider_BassLevel";
const wchar_t kLargeSpeakerKey[] = L"BM_LargeSpeaker";
const wchar_t kChannelCountKey[] = L"DevChannelNumControl";
// The channel count is read and compared as 2 bytes.
constexpr int kChannelCountSize = 2;
// The driver holds the bass level shown plus this.
constexpr int kBassLevelOffset = 12;

const wchar_t kSwitchButton[] = L"BtnEnableWendral";
const wchar_t kFrequencySlider[] = L"CutFrequency";
const wchar_t kBassLevelSlider[] = L"BassLevel";

// The combo boxes of the speaker pairs: the first position of the pair sets the choice, the
// box and its title show from a channel count above the threshold.
struct SpeakerCombo {
    const wchar_t* combo;
    const wchar_t* title;  // none for the front pair
    // The index into WendralSpeakerTable whose large flag sets the box: 0 front left, 5 back left,
    // 1 centre, 3 side left.
    int firstPosition;
    int visibleAbove;
};
// Example: 6 channels show front, back (6 > 3) and centre (6 > 5) but not side, which needs more
// than 7.
const SpeakerCombo kSpeakerCombos[] = {
    {L"FrontLR", nullptr, 0, INT_MIN},  // always shown
    {L"BackLR", L"ComboxTitle_LbRb", 5, 3},
    {L"CenterCombox", L"ComboxTitle_C", 1, 5},
    {L"SideLR", L"ComboxTitle_LsRs", 3, 7},
};

// With 2, 4 or 6 channels the diagram shows only the speakers that exist; with any other
// count all seven remain.
bool SpeakerShown(const WendralSpeaker& speaker, int channelCount)
{
    // Example: 4 channels hide the centre (needs 6) and the side pair (needs 8); 3 or 8 channels
    // show all seven.
    if (channelCount != 2 && channelCount != 4 && channelCount != 6) return true;
    return speaker.minimumChannels <= channelCount;
}

}  // namespace

void CWendralHandler::ApplyDefaults(int endpointType)
{
    // Writes only when the switch key is unset for the endpoint type; the stored bass level of 12
    // shows as 0.
    ApplyDefaultsIfUnset(
        endpointType, kSwitchKey,
        {{kSwitchKey, 0}, {kFrequencyKey, 100}, {kBassLevelKey, kBassLevelOffset}, {kLargeSpeakerKey, 0}});
}

void CWendralHandler::ReadState()
{
    ReadInt(kSwitchKey, m_enabled);
    ReadInt(kFrequencyKey, m_frequency);
    int level = 0;
    // Each member changes only when its read returns 0. Example: a stored 15 shows as bass level
    // 3.
    if (ReadInt(kBassLevelKey, level) == 0) m_bassLevel = level - kBassLevelOffset;
    int mask = 0;
    if (ReadInt(kLargeSpeakerKey, mask) == 0) {
        for (int position = 0; position < kWendralSpeakerCount; ++position)
            m_largeSpeaker[position] = (static_cast<unsigned>(mask) & WendralSpeakerTable[position].mask) ? 1 : 0;
    }
    pagehelp::ReadInt(kChannelCountKey, m_channelCount, pagehelp::Read::Refreshing, kChannelCountSize);
}

void CWendralHandler::InitUI()
{
    ReadState();
    SetCheck(kSwitchButton, m_enabled);
    SetSliderPos(kBassLevelSlider, static_cast<float>(m_bassLevel));
    SetSliderPos(kFrequencySlider, static_cast<float>(static_cast<unsigned>(m_frequency)));
    for (int position = 0; position < kWendralSpeakerCount; ++position) {
        const WendralSpeaker& speaker = WendralSpeakerTable[position];
        // Positions without both images in the skin are skipped.
        if (FindControl(speaker.largeImage) == nullptr || FindControl(speaker.smallImage) == nullptr) continue;
        const bool shown = SpeakerShown(speaker, m_channelCount);
        // A hidden speaker loses both images, and a shown one shows exactly one.
        SetVisible(speaker.largeImage, shown && m_largeSpeaker[position]);
        SetVisible(speaker.smallImage, shown && !m_largeSpeaker[position]);
    }
    for (const SpeakerCombo& pair : kSpeakerCombos) {
        if (FindControl(pair.combo) == nullptr) continue;
        // Selection 1 means large, decided by the pair's first position.
        SetComboSel(pair.combo, m_largeSpeaker[pair.firstPosition] ? 1 : 0);
        const BOOL visible = m_channelCount > pair.visibleAbove;
        SetVisible(pair.combo, visible);
        if (pair.title != nullptr) SetVisible(pair.title, visible);
    }
    // The woofer image shows from 6 channels.
    SetVisible(L"ImgWoofer", m_channelCount > 5);
    SetEnabled(L"MainContent", m_enabled);
    SetEnabled(L"WD_Logo", m_enabled);
    Repaint();
}

int CWendralHandler::SetEnable(int state)
{
    // A failed write changes nothing and answers 0. On success InitUI rereads and redraws
    // everything before the main handler hears with refresh flag 1.
    if (WriteInt(kSwitchKey, state) != 0) return 0;
    m_enabled = state;
    InitUI();
    Notify(kSwitchKey, 1);
    return 1;
}

int CWendralHandler::SetFrequency(int value)
{
    if (WriteInt(kFrequencyKey, value) != 0) return 0;
    // The main handler is told with flag 0, which asks for no refresh.
    Notify(kFrequencyKey, 0);
    m_frequency = value;
    return 1;
}

int CWendralHandler::SetBassLevel(int level)
{
    // Stored with the offset, so level -12 is written as 0.
    if (WriteInt(kBassLevelKey, level + kBassLevelOffset) != 0) return 0;
    Notify(kBassLevelKey, 0);
    m_bassLevel = level;
    return 1;
}

int CWendralHandler::SetSpeakerLarge(int position, int large)
{
    if (position < 0 || position >= kWendralSpeakerCount) return 0;
    // The mask is rebuilt from all seven flags, so other positions keep their state; for example
    // the front pair large gives 0x1 | 0x2 = 0x3.
    m_largeSpeaker[position] = large;
    unsigned mask = 0;
    for (int i = 0; i < kWendralSpeakerCount; ++i) {
        if (m_largeSpeaker[i]) mask |= WendralSpeakerTable[i].mask;
    }
    if (WriteInt(kLargeSpeakerKey, static_cast<int>(mask)) != 0) return 0;
    // Only the changed position's images swap, and the second call repaints.
    SetVisible(WendralSpeakerTable[position].smallImage, !large);
    SetVisible(WendralSpeakerTable[position].largeImage, large, TRUE);
    Notify(kLargeSpeakerKey, 0);
    return 1;
}

int CWendralHandler::SetPairLarge(int first, int second, int large)
{
    // The answer is the second speaker's write; the first one's result is not reported.
    SetSpeakerLarge(first, large ? 1 : 0);
    return SetSpeakerLarge(second, large ? 1 : 0);
}

int CWendralHandler::SetFrontLarge(int large) { return SetPairLarge(0, 2, large); }
int CWendralHandler::SetSideLarge(int large) { return SetPairLarge(3, 4, large); }
int CWendralHandler::SetBackLarge(int large) { return SetPairLarge(5, 6, large); }
int CWendralHandler::SetCenterLarge(int large) { return SetSpeakerLarge(1, large ? 1 : 0); }

int CWendralHandler::OnButtonClicked(const std::wstring& name)
{
    // Only the switch button is handled; every click answers 1.
    if (name == kSwitchButton) SetEnable(m_enabled == 0 ? 1 : 0);
    return 1;
}

void CWendralHandler::OnComboSelChanged(const std::wstring& name, int index)
{
    // A nonzero combo index means large.
    if (name == L"FrontLR") {
        SetFrontLarge(index);
    } else if (name == L"BackLR") {
        SetBackLarge(index);
    } else if (name == L"CenterCombox") {
        SetCenterLarge(index);
    } else if (name == L"SideLR") {
        SetSideLarge(index);
    }
}

int CWendralHandler::OnSliderChanged(const std::wstring& name, float position, int)
{
    if (name == kBassLevelSlider) {
        // Positions are truncated to int. Unknown sliders answer 0, and the final-position flag is
        // unused.
        SetBassLevel(TruncatePosition(position));
        return 1;
    }
    if (name == kFrequencySlider) {
        SetFrequency(TruncatePosition(position));
        return 1;
    }
    return 0;
}

BOOL CWendralHandler::IsModified()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return FALSE;
    int live = 0, cached = 0;
    // The channel count is compared live against cached first, then the switch.
    driver->GetDefaultRenderProperty(kChannelCountKey, &live, kValueSwitch, kChannelCountSize, nullptr, 0, 0, 0, 0);
    driver->GetDefaultRenderProperty(kChannelCountKey, &cached, kValueSwitch, kChannelCountSize, nullptr, 0, 0, 0, 1);
    if (live != cached) return TRUE;
    int liveSwitch = 0;
    if (DiffersFromCache(kSwitchKey, kValueSwitch, &liveSwitch)) return TRUE;
    // With the switch off, differences in the other keys do not count.
    if (liveSwitch == 0) return FALSE;
    for (const wchar_t* key : {kBassLevelKey, kFrequencyKey, kLargeSpeakerKey}) {
        if (DiffersFromCache(key)) return TRUE;
    }
    return FALSE;
}
