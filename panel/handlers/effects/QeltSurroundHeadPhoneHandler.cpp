/*
 * Runs two surround pages that share one layout and these helpers: the surround effect's headphone
 * rendering on a stereo output, and the device's virtual surround on eight channels. Each InitUI
 * reads its switch into m_nSwitch. IsControlEnabled and IsControlVisible derive the other
 * controls' states from it, and Enable, ShowSwitchState and FillSettings apply them. Clicks the
 * two pages handle alike go through OnSharedButton to each page's own ToggleEnable and
 * SetRoomSize. The surround helpers do the choice writes and the speaker test.
 */
#include "handlers/effects/QeltSurroundHeadPhoneHandler.h"

#include "SurroundPageParts.h"
#include "device/DriverInstance.h"
#include "handlers/endpoint/HandlerDefaults.h"
#include "shell/AppServices.h"
#include "SpatialProperties.h"
#include "ui/SkinButton.h"
#include "ui/LayerWnd.h"

namespace {

const wchar_t kSwitchButton[] = L"BtnEnableQeltSurroundHeadPhone";
const wchar_t kTestView[] = L"SpeakerTestView";
const wchar_t kChannelCopy[] = L"ChannelCopy";

const wchar_t kSwitchKey[] = L"Enable_VESKOR_HPSPK_LFX";
const wchar_t kUseHeadphoneKey[] = L"VESKOR_HPSPK_USEHP";
const wchar_t kRoomSizeKey[] = L"VESKOR_HPSPK_ROOMSIZE";
const wchar_t kModeKey[] = L"VESKOR_HPSPK_MODE";
const wchar_t kChannelCopyKey[] = L"Enable_Channel_COPY_LFX";

const wchar_t kVirtualSwitchKey[] = L"EnableVirtualSurroundEffect";
const wchar_t kVirtualRoomSizeKey[] = L"VirtualSurroundRoomSize";
const wchar_t kVirtualModeKey[] = L"VirtualSurroundMode";

constexpr int kHeadphoneRendering = 1;
// The headphone rendering works on a stereo output, the virtual surround on eight channels.
constexpr int kStereo = 2;
constexpr int kEightChannels = 8;

// Room size values 2, 1 and 0 belong to the S, M and L buttons, matching OnSharedButton.
constexpr surround::Choice kRoomSizes[] = {{2, L"RoomSizeS"}, {1, L"RoomSizeM"}, {0, L"RoomSizeL"}};

// The keys one family of the page works with.
struct PageKeys {
    const wchar_t* roomSize;
    const wchar_t* mode;
};

void Enable(CBaseHandler& page, const wchar_t* name)
{
    // The enable state comes from the page's IsControlEnabled, so each page decides it from its
    // own switch.
    if (CxSkinCtrl* control = page.FindControl(name)) control->EnableWindow(page.IsControlEnabled(name), FALSE);
}

void SetCheck(CBaseHandler& page, const wchar_t* name, int nCheck)
{
    if (auto* button = dynamic_cast<IxSkinButton*>(page.FindControl(name))) button->SetCheck(nCheck, FALSE);
}

void ShowSwitchState(CBaseHandler& page, int nSwitch)
{
    if (CxSkinCtrl* on = page.FindControl(L"Headphone_Diagram_On")) on->SetVisible(nSwitch == 1, FALSE);
    if (CxSkinCtrl* off = page.FindControl(L"Headphone_Diagram_Off")) off->SetVisible(nSwitch == 0, FALSE);
    // The test view follows IsControlVisible, which both pages tie to m_nSwitch.
    if (CxSkinCtrl* view = page.FindControl(kTestView)) view->SetVisible(page.IsControlVisible(kTestView), FALSE);
}

// What both families fill after the switch: logo, room size, mode, and the repaint.
void FillSettings(CBaseHandler& page, const PageKeys& keys)
{
    Enable(page, L"Headphone_Logo");
    int roomSize = 0;
    spatial::ReadInt(keys.roomSize, roomSize);
    for (const surround::Choice& choice : kRoomSizes)
        Enable(page, choice.button);
    surround::CheckChoice(page, kRoomSizes, roomSize, FALSE);
    Enable(page, L"RoomTitle");
    // The mode controls take the enable state the page gives BtnQeltMusic, which is m_nSwitch for
    // both pages.
    surround::FillModeControls(page, keys.mode, page.IsControlEnabled(L"BtnQeltMusic"));
    if (CLayerWnd* window = page.GetWindow()) window->Invalidate(TRUE);
}

// The buttons both families answer alike; true when the name was one of them.
bool OnSharedButton(CBaseHandler& page, IQeltSurroundHeadPhoneHandler& feature, const std::wstring& name)
{
    if (name == kSwitchButton) {
        feature.ToggleEnable();
    } else if (name == L"RoomSizeL") {
        feature.SetRoomSize(0);
    } else if (name == L"RoomSizeM") {
        feature.SetRoomSize(1);
    } else if (name == L"RoomSizeS") {
        feature.SetRoomSize(2);
    } else if (name == L"ChannelsSetting") {
        page.OpenEndpointSettingPanel();
    } else {
        // Any other name goes to the speaker test, and its answer says whether the name was
        // handled.
        return surround::OnSpeakerTestClick(page, name);
    }
    return true;
}

}  // namespace

// --- the surround effect's headphone rendering ------------------------------------------------

void CQeltSurroundHeadPhoneHandler::InitUI()
{
    // The page is greyed unless the output is stereo.
    ShowGreyContent(spatial::ReadOutputChannelCount() != kStereo);
    if (auto* button = dynamic_cast<IxSkinButton*>(FindControl(kSwitchButton))) {
        int value = 0;
        spatial::ReadInt(kSwitchKey, value);
        m_nSwitch = value;
        IDriverInstance* driver = GetDriverInstance();
        if (value != 0 && driver != nullptr &&
            driver->IsFeatureSupported(driver->GetCurrentEndpointName() + L"QeltSurroundSpeakers")) {
            // The speakers rendering is on offer too: this page shows the effect on only while
            // the headphone rendering is chosen.
            spatial::ReadInt(kUseHeadphoneKey, value);
            // For example, switch on with USEHP 0 gives m_nSwitch 0; without speakers support,
            // m_nSwitch is the raw switch value.
            m_nSwitch = value == kHeadphoneRendering;
        }
        // After the second read, value holds the USEHP value rather than the switch value.
        button->SetCheck(value, FALSE);
        ShowSwitchState(*this, m_nSwitch);
    }
    // The channel copy box is filled only when the layout has one.
    if (FindControl(kChannelCopy) != nullptr) {
        Enable(*this, kChannelCopy);
        int channelCopy = 0;
        spatial::ReadInt(kChannelCopyKey, channelCopy);
        m_nChannelCopy = channelCopy;
        SetCheck(*this, kChannelCopy, channelCopy);
    }
    Enable(*this, L"ChannelCopy_Text");
    FillSettings(*this, {kRoomSizeKey, kModeKey});
}

void CQeltSurroundHeadPhoneHandler::OnClose() { surround::LeaveSpeakerTest(*this); }

BOOL CQeltSurroundHeadPhoneHandler::IsModified()
{
    int live = 0;
    if (spatial::IsModified(kSwitchKey, &live)) return TRUE;
    // The rendering settings count only while the live switch is on; the channel count always
    // does.
    if (live != 0) {
        for (const wchar_t* key : {kUseHeadphoneKey, kChannelCopyKey, kRoomSizeKey, kModeKey}) {
            if (spatial::IsModified(key)) return TRUE;
        }
    }
    return spatial::IsModified(L"DevChannelNumControl");
}

BOOL CQeltSurroundHeadPhoneHandler::IsControlVisible(const std::wstring& name)
{
    return name == kTestView ? m_nSwitch : TRUE;
}

BOOL CQeltSurroundHeadPhoneHandler::IsControlEnabled(const std::wstring& name)
{
    // The switch itself stays usable; every other control follows m_nSwitch.
    return name == kSwitchButton ? TRUE : m_nSwitch;
}

int CQeltSurroundHeadPhoneHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kChannelCopy) {
        ToggleChannelCopy();
    } else if (name == L"BtnQeltMusic" || name == L"BtnQeltMovie") {
        // Movie writes 1, music 0.
        SetMode(name == L"BtnQeltMovie" ? 1 : 0);
    } else {
        // OnSharedButton's answer is not used; every click answers 1.
        OnSharedButton(*this, *this, name);
    }
    return 1;
}

void CQeltSurroundHeadPhoneHandler::OnSoundStarted(int nSoundId) { surround::OnTestSoundStarted(*this, nSoundId); }

void CQeltSurroundHeadPhoneHandler::OnSoundEnded(int nSoundId) { surround::OnTestSoundEnded(*this, nSoundId); }

int CQeltSurroundHeadPhoneHandler::ToggleEnable()
{
    // This page and the speakers page pass their m_nSwitch and their rendering value, 1 here, to
    // the same helper.
    return surround::ToggleSharedSwitch(*this, m_nSwitch, kHeadphoneRendering);
}

int CQeltSurroundHeadPhoneHandler::SetRoomSize(int nSize)
{
    // Every room size click answers 1, whatever the write did.
    surround::WriteChoice(*this, kRoomSizeKey, nSize, 0, kRoomSizes);
    return 1;
}

bool CQeltSurroundHeadPhoneHandler::ToggleChannelCopy() { return surround::ToggleChannelCopy(*this, m_nChannelCopy); }

void CQeltSurroundHeadPhoneHandler::SetMode(int nMode)
{
    surround::WriteChoice(*this, kModeKey, nMode, 0, surround::kModeChoices);
}

void CQeltSurroundHeadPhoneHandler::ApplyDefaults(int endpointType)
{
    // The defaults form one set keyed on the switch key; the room size default 1 is the M button.
    ApplyDefaultsIfUnset(endpointType, kSwitchKey,
                         {{kSwitchKey, 0},
                          {kUseHeadphoneKey, kHeadphoneRendering},
                          {kChannelCopyKey, 0},
                          {kRoomSizeKey, 1},
                          {kModeKey, 0}});
}

// --- the device's virtual surround ------------------------------------------------------------

void CVirtualQeltSurroundHeadPhoneHandler::InitUI()
{
    // Greyed unless the output has eight channels; this page has no USEHP read and no channel copy
    // box.
    ShowGreyContent(spatial::ReadOutputChannelCount() != kEightChannels);
    if (auto* button = dynamic_cast<IxSkinButton*>(FindControl(kSwitchButton))) {
        int value = 0;
        spatial::ReadInt(kVirtualSwitchKey, value);
        m_nSwitch = value;
        button->SetCheck(value, FALSE);
        ShowSwitchState(*this, m_nSwitch);
    }
    FillSettings(*this, {kVirtualRoomSizeKey, kVirtualModeKey});
}

void CVirtualQeltSurroundHeadPhoneHandler::OnClose() { surround::LeaveSpeakerTest(*this); }

BOOL CVirtualQeltSurroundHeadPhoneHandler::IsControlVisible(const std::wstring& name)
{
    return name == kTestView ? m_nSwitch : TRUE;
}

BOOL CVirtualQeltSurroundHeadPhoneHandler::IsControlEnabled(const std::wstring& name)
{
    return name == kSwitchButton ? TRUE : m_nSwitch;
}

int CVirtualQeltSurroundHeadPhoneHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == L"BtnQeltMusic" || name == L"BtnQeltMovie") {
        SetMode(name == L"BtnQeltMovie" ? 1 : 0);
    } else {
        OnSharedButton(*this, *this, name);
    }
    return 1;
}

void CVirtualQeltSurroundHeadPhoneHandler::OnSoundStarted(int nSoundId)
{
    surround::OnTestSoundStarted(*this, nSoundId);
}

void CVirtualQeltSurroundHeadPhoneHandler::OnSoundEnded(int nSoundId) { surround::OnTestSoundEnded(*this, nSoundId); }

int CVirtualQeltSurroundHeadPhoneHandler::ToggleEnable()
{
    // The member flips before the write, and only a value of 1 is written as on.
    m_nSwitch = !m_nSwitch;
    if (pagehelp::WriteInt(kVirtualSwitchKey, m_nSwitch == 1) != 0) return 0;
    // Switching off unchecks the speaker test before the refill.
    if (m_nSwitch != 1) surround::UncheckSpeakerTest(*this);
    InitUI();
    // All three virtual surround keys are announced after the refill.
    for (const wchar_t* key : {kVirtualSwitchKey, kVirtualModeKey, kVirtualRoomSizeKey})
        NotifySettingChanged(key, 1);
    return 1;
}

int CVirtualQeltSurroundHeadPhoneHandler::SetRoomSize(int nSize)
{
    surround::WriteChoice(*this, kVirtualRoomSizeKey, nSize, 1, kRoomSizes);
    return 1;
}

int CVirtualQeltSurroundHeadPhoneHandler::SetMode(int nMode)
{
    surround::WriteChoice(*this, kVirtualModeKey, nMode, 1, surround::kModeChoices);
    return 0;
}
