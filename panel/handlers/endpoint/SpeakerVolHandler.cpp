/*
 * Speaker volume page: a master slider and dB box, channel sliders in up to four pair groups,
 * group balance switches, mute, and an output-jack choice. LayoutChannelGroups reads the channel
 * count and moves the groups so the shown ones sit centred, using rectangles saved once on the
 * first fill; InitUI then fills the controls from the device. A master change pushes new levels to
 * every channel row. A channel change writes the master back unchanged so the device settles the
 * two against each other. IsModified compares live and cached driver values for the count, mute,
 * levels and jack.
 */
#include "handlers/endpoint/SpeakerVolHandler.h"

#include <algorithm>

#include "device/DriverInstance.h"
#include "handlers/endpoint/PageHelpers.h"
#include "handlers/endpoint/VolumeTables.h"
#include "shell/AppServices.h"
#include "shell/MainHandler.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinSlider.h"

namespace {

constexpr wchar_t kMasterSlider[] = L"MasterVol";
constexpr wchar_t kMasterDb[] = L"MasterdB";
constexpr wchar_t kJackKey[] = L"DeviceSpecificControl";
// Near a limit the master box shows the level itself rather than the limit.
constexpr float kLimitTolerance = 0.05f;
// Rows of the speaker pairs in the channel-level table.
constexpr int kFirstSpeakerRow = 4;

const wchar_t* const kGroupNames[CSpeakerVolHandler::kGroupCount] = {L"FrontChannels", L"RearChannels", L"CWChannels",
                                                                     L"SideChannels"};
const wchar_t* const kGroupBalances[CSpeakerVolHandler::kGroupCount] = {L"FrontBalance", L"RearBalance", L"CWBalance",
                                                                        L"SideBalance"};
// What stays of the front group when only one channel is left: nothing but the master.
const wchar_t* const kFrontPairControls[] = {L"FrontBalance", L"FrontLeft", L"FrontRight", L"LFdB",  L"RFdB",
                                             L"TXT_FRONT",    L"TXT_L",     L"TXT_R",      L"TXT_DB"};
// The output-jack radio buttons by stored value.
const wchar_t* const kJackButtons[] = {L"BtnDeviceSpecificControlHP", L"BtnDeviceSpecificControlRCA"};

// How far each group moves right for a channel count: the groups that are shown sit centred.
struct GroupPlacement {
    int channels;
    bool shown[CSpeakerVolHandler::kGroupCount];
    // Shift as a fraction of the group shift, numerator over denominator.
    int numerator;
    int denominator;
};
// With a group shift of 100, two channels move the front group 150 right and four move front and
// rear 100. Six channels move three groups 50, and eight leave all four in place.
const GroupPlacement kPlacements[] = {
    {2, {true, false, false, false}, 3, 2},
    {4, {true, true, false, false}, 1, 1},
    {6, {true, true, true, false}, 1, 2},
    {8, {true, true, true, true}, 0, 1},
};
// A single channel: the front group moves by this many group shifts.
constexpr double kMonoShift = 1.92;

// The sliders' Tags follow the 5.1 and 7.1 channel order (front, centre/woofer, rear, side); a
// four-channel endpoint has no centre or woofer, so its rear pair are its third and fourth
// channels.
struct ChannelOverride {
    int channels;
    const wchar_t* slider;
    int channel;
};
const ChannelOverride kChannelOverrides[] = {
    {4, L"RearLeft", 2},
    {4, L"RearRight", 3},
};

// The jack key's value kind, and its parameter (the first jack function).
constexpr int kJackKind = 0;
constexpr int kJackParameter = 0;

}  // namespace

// A count of 0 becomes 1, and a count above kMaxChannels becomes kMaxChannels.
int CSpeakerVolHandler::TableChannelCount() const { return std::clamp(m_nChannelCount, 1, kMaxChannels); }

int CSpeakerVolHandler::ChannelOf(const std::wstring& slider) const
{
    for (const ChannelOverride& entry : kChannelOverrides) {
        // This applies only at exactly 4 channels and only when the named slider exists; otherwise
        // the base mapping holds.
        if (entry.channels == m_nChannelCount && slider == entry.slider && Control(slider) != nullptr)
            return entry.channel;
    }
    return CVolHandler::ChannelOf(slider);
}

float CSpeakerVolHandler::GetSpeakerLevel(int nChannel, bool bScalar)
{
    // The main path's keys for every channel of this page.
    return GetChannelVolume(kMasterSlider, nChannel, bScalar);
}

float CSpeakerVolHandler::GetSpeakerLimit(bool bMax) { return GetVolumeLimit(kMasterSlider, bMax); }

// --- layout ---------------------------------------------------------------------------------------

void CSpeakerVolHandler::SaveGroupRects()
{
    for (int group = 0; group < kGroupCount; ++group) {
        if (CxSkinCtrl* control = Control(kGroupNames[group])) control->GetWindowRect(&m_groupRects[group]);
    }
    // Half the gap between the rear and side groups' left edges: rear at 200 and side at 400 give
    // 100.
    m_nGroupShift = (m_groupRects[kSide].left - m_groupRects[kRear].left) / 2;
    // Clearing the flag makes later layouts shift from the markup's rectangles rather than from
    // ones already moved.
    m_nFirstFill = 0;
}

void CSpeakerVolHandler::HideFrontPair()
{
    for (const wchar_t* name : kFrontPairControls) {
        if (CxSkinCtrl* control = Control(name)) control->SetVisible(FALSE, TRUE);
    }
}

void CSpeakerVolHandler::LayoutChannelGroups()
{
    if (m_nFirstFill) SaveGroupRects();
    int count = 0;
    // The count changes only when ReadInt returns nonzero; otherwise the last count stays.
    if (ReadInt(L"GetVolumeChannelCount", count)) m_nChannelCount = count;

    auto place = [this](int group, int shift) {
        CxSkinCtrl* control = Control(kGroupNames[group]);
        if (control == nullptr) return;
        RECT rect = m_groupRects[group];
        rect.left += shift;
        rect.right += shift;
        control->SetVisible(TRUE, FALSE);
        control->MoveWindow(rect, FALSE);
    };
    auto hide = [this](int group) {
        if (CxSkinCtrl* control = Control(kGroupNames[group])) control->SetVisible(FALSE, FALSE);
    };

    if (m_nChannelCount == 1) {
        CxSkinCtrl* front = Control(kGroupNames[kFront]);
        if (front != nullptr) {
            // A group shift of 100 moves the lone front group 192 right, and each sum is truncated
            // to int.
            const double shift = m_nGroupShift * kMonoShift;
            RECT rect = m_groupRects[kFront];
            rect.left = static_cast<int>(rect.left + shift);
            rect.right = static_cast<int>(rect.right + shift);
            front->SetVisible(TRUE, FALSE);
            front->MoveWindow(rect, FALSE);
        }
        for (int group = kRear; group < kGroupCount; ++group)
            hide(group);
        HideFrontPair();
        return;
    }
    for (const GroupPlacement& placement : kPlacements) {
        if (placement.channels != m_nChannelCount) continue;
        // This is integer arithmetic: a shift of 101 at six channels gives 101 / 2 = 50.
        const int shift = (placement.numerator * m_nGroupShift) / placement.denominator;
        for (int group = 0; group < kGroupCount; ++group) {
            if (placement.shown[group]) {
                place(group, shift);
            } else {
                hide(group);
            }
        }
        return;
    }
    // A count the layout does not know: the front group where the markup put it, the rest as it was.
    place(kFront, 0);
}

// --- fill -------------------------------------------------------------------------------------------

void CSpeakerVolHandler::InitUI()
{
    // Layout runs first so TableChannelCount below uses the freshly read count.
    LayoutChannelGroups();
    bool readable = false;
    if (Control(L"BtnMute") != nullptr) {
        int muted = 0;
        if (ReadInt(L"MuteControl", muted, 1)) {
            SetCheckQuietly(L"BtnMute", muted);
            readable = true;
        }
    }
    // The slider gets the device's 0-to-1 scalar times 100, and only a successful read refreshes
    // the channel rows.
    if (auto* master = Find<IxSkinSlider>(kMasterSlider)) {
        float scalar = 0.0f;
        if (ReadChannelVolume(kMasterSlider, kMasterChannel, true, scalar)) {
            master->SetPos(scalar * 100.0f, 0);
            RefreshSpeakerChannels(kMasterSlider);
            readable = true;
        }
    }
    // There is one balance per pair: six channels give Front, Rear and CW, and a single channel
    // gives none. Balances are filled only after mute or the master was read.
    for (int k = 0; k < TableChannelCount() / 2; ++k) {
        if (readable && Control(kGroupBalances[k]) != nullptr) {
            SetCheckQuietly(kGroupBalances[k], GetBalance(kGroupBalances[k]));
        }
    }
    int jack = 0;
    // With no driver, jack stays 0 and the first jack button is checked.
    pagehelp::ReadIntAt(kJackKey, kJackKind, kJackParameter, jack);
    for (int index = 0; index < 2; ++index) {
        auto* radio = Find<CxSkinRadioButton>(kJackButtons[index]);
        if (radio == nullptr) continue;
        radio->EnableWindow(TRUE, FALSE);
        if (jack == index) radio->CheckInGroup(FALSE);
    }
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

BOOL CSpeakerVolHandler::RefreshSpeakerChannels(const std::wstring&)
{
    const float masterDb = GetSpeakerLevel(kMasterChannel, false);
    // Within 0.05 of either limit the level is shown as FormatDb gives it; otherwise it goes
    // through FormatClampedDb for the master slider.
    if (IsFloatNear(masterDb, GetSpeakerLimit(true), kLimitTolerance) ||
        IsFloatNear(masterDb, GetSpeakerLimit(false), kLimitTolerance)) {
        SetControlText(kMasterDb, FormatDb(masterDb));
    } else {
        SetControlText(kMasterDb, FormatClampedDb(kMasterSlider, masterDb));
    }
    int channel = 0;
    // Speaker rows start at index 4 of ChannelLevelLabels. If the first row's slider is missing,
    // that row reads channel 0.
    for (int row = kFirstSpeakerRow; row < kFirstSpeakerRow + TableChannelCount(); ++row) {
        const ChannelLevelLabel& label = ChannelLevelLabels[row];
        // A slider the markup lacks reads the channel of the row before it.
        if (Control(label.slider) != nullptr) channel = ChannelOf(label.slider);
        SetControlText(label.dbBox, FormatClampedDb(label.slider, GetSpeakerLevel(channel, false)));
        SetSliderPos(label.slider, GetSpeakerLevel(channel, true) * 100.0f);
    }
    return TRUE;
}

// --- listeners ----------------------------------------------------------------------------------------

int CSpeakerVolHandler::OnSliderChanged(const std::wstring& name, float fPos, int nFinal)
{
    if (name == kMasterSlider) {
        // The slider runs from 0 to 100 and the device takes a 0-to-1 scalar, so position 75
        // writes 0.75.
        SetVolumeScalar(kMasterSlider, kMasterChannel, static_cast<float>(static_cast<double>(fPos) / 100.0));
        RefreshMainVolumeSlider();
        // The device derives every channel from the new master.
        RefreshSpeakerChannels(kMasterSlider);
        if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
        return TRUE;
    }
    CVolHandler::OnSliderChanged(name, fPos, nFinal);
    // The master is written back unchanged, so the device settles the channel against it.
    const float master = GetSpeakerLevel(kMasterChannel, true);
    SetVolumeScalar(kMasterSlider, kMasterChannel, master);
    SetSliderPos(kMasterSlider, master * 100.0f);
    SetControlText(kMasterDb, FormatClampedDb(kMasterSlider, GetSpeakerLevel(kMasterChannel, false)));
    Repaint(kMasterSlider);
    RefreshMainVolumeSlider();
    return TRUE;
}

void CSpeakerVolHandler::ShowMasterAfterCommit()
{
    SetSliderPos(kMasterSlider, GetSpeakerLevel(kMasterChannel, true) * 100.0f);
    SetControlText(kMasterDb, FormatDb(GetSpeakerLevel(kMasterChannel, false)));
    Repaint(kMasterDb);
    RefreshMainVolumeSlider();
}

int CSpeakerVolHandler::OnTextBoxCommit(const std::wstring& name, const std::wstring& text)
{
    if (name == kMasterDb) {
        float value = 0.0f;
        // A rejected entry returns FALSE before anything is written or redrawn.
        if (!AcceptDbText(kMasterDb, text, kMasterDb, kMasterChannel, value)) return FALSE;
        SetVolumeDb(kMasterSlider, kMasterChannel, value);
        SetSliderPos(kMasterSlider, GetSpeakerLevel(kMasterChannel, true) * 100.0f);
        RefreshSpeakerChannels(kMasterSlider);
        if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
    } else if (!CVolHandler::OnTextBoxCommit(name, text)) {
        return FALSE;
    }
    // Both paths end by showing the master again, unclamped in dB, and by refreshing the main
    // window's slider.
    ShowMasterAfterCommit();
    return TRUE;
}

BOOL CSpeakerVolHandler::ValidateText(const std::wstring& name, const std::wstring& text)
{
    if (name != kMasterDb) return CVolHandler::ValidateText(name, text);
    // The master box is reset to the device's level whatever was typed, and the text always counts
    // as valid.
    const std::wstring shown = FormatClampedDb(kMasterDb, GetSpeakerLevel(kMasterChannel, false));
    if (text != shown) SetControlText(kMasterDb, shown);
    return TRUE;
}

int CSpeakerVolHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == L"BtnMute") {
        // The button shows what the toolkit made of the click; the device gets the opposite
        // of what it holds.
        int muted = 0;
        ReadInt(L"MuteControl", muted, 1);
        const int value = muted ? 0 : 1;
        pagehelp::WriteInt(L"MuteControl", value);
        RefreshMainMuteButton();
    } else if (name == kJackButtons[0]) {
        SetDeviceSpecific(0);
    } else if (name == kJackButtons[1]) {
        SetDeviceSpecific(1);
    }
    // The base handler also sees every click, after the page's own handling.
    CVolHandler::OnButtonClicked(name);
    return TRUE;
}

BOOL CSpeakerVolHandler::SetDeviceSpecific(int nIndex)
{
    if (GetDriverInstance() == nullptr) return FALSE;
    // A successful write is announced to the main handler. A failed one re-checks the radio for
    // whatever the device still holds, when that is 0 or 1.
    if (pagehelp::WriteIntAt(kJackKey, kJackKind, kJackParameter, nIndex) == 0) {
        if (CMainHandler* main = MainHandler()) main->OnSettingChanged(kJackKey, 0);
        return TRUE;
    }
    int stored = 0;
    if (pagehelp::ReadIntAt(kJackKey, kJackKind, kJackParameter, stored) == 0 && (stored == 0 || stored == 1)) {
        if (auto* radio = Find<CxSkinRadioButton>(kJackButtons[stored])) radio->CheckInGroup(TRUE);
    }
    return FALSE;
}

// --- modification test -------------------------------------------------------------------------------

BOOL CSpeakerVolHandler::IsSpeakerChannelModified(const std::wstring& name, bool bScalar)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return FALSE;
    // The master uses its own channel, while any other slider goes through ChannelOf, so the
    // 4-channel rear overrides apply here too.
    const int channel = name == kMasterSlider ? kMasterChannel : ChannelOf(name);
    const wchar_t* key = bScalar ? L"VolumeScalarControl" : L"VolumeControl";
    float live = 0.0f, cached = 0.0f;
    pagehelp::ReadFloatAt(key, channel, live, pagehelp::Read::Live);
    pagehelp::ReadFloatAt(key, channel, cached, pagehelp::Read::Cached);
    // Scalars and dB values each use their own tolerance.
    return !IsFloatNear(live, cached, bScalar ? kScalarTolerance : kDbTolerance);
}

BOOL CSpeakerVolHandler::IsModified()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return FALSE;
    // The channel count as a 16-bit value of the default render endpoint.
    int live = 0, cached = 0;
    // Setting the last argument to 1 asks for the cached value; pagehelp's Get puts its
    // Read::Cached flag in the same place.
    driver->GetDefaultRenderProperty(L"GetVolumeChannelCount", &live, 1, 2, nullptr, 0, 0, 0, 0);
    driver->GetDefaultRenderProperty(L"GetVolumeChannelCount", &cached, 1, 2, nullptr, 0, 0, 0, 1);
    if (live != cached) return TRUE;
    if (IsIntModified(L"MuteControl", 1)) return TRUE;
    // The master is compared in dB and the channel rows as scalars.
    if (IsSpeakerChannelModified(kMasterSlider, false)) return TRUE;
    for (int row = kFirstSpeakerRow; row < kFirstSpeakerRow + TableChannelCount(); ++row) {
        if (IsSpeakerChannelModified(ChannelLevelLabels[row].slider, true)) return TRUE;
    }
    int liveJack = 0, cachedJack = 0;
    pagehelp::ReadIntAt(kJackKey, kJackKind, kJackParameter, liveJack, pagehelp::Read::Live);
    pagehelp::ReadIntAt(kJackKey, kJackKind, kJackParameter, cachedJack, pagehelp::Read::Cached);
    return liveJack != cachedJack;
}
