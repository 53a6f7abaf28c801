// The main window's handler: its own controls, the master volume and mute, the feature
// switches and the setting notifications.
#include "shell/MainHandler.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>

#include "MainOutputs.h"
#include "base/Helpers.h"
#include "base/Resource.h"
#include "device/DriverInstance.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MessageBox.h"
#include "shell/UIDialog.h"
#include "ui/SkinButton.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinDialog.h"
#include "ui/SkinSlider.h"

namespace {

const wchar_t kHandlerName[] = L"MainWindow";

// The executable's folder with its trailing backslash, where the speaker test finds its sounds;
// with no backslash in the path the result is empty.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// A feature switch of the main window and the default endpoint it belongs to.
struct FeatureSwitch {
    const wchar_t* button;
    // Driver property flipped between 0 and 1 by ToggleFeature.
    const wchar_t* property;
    const wchar_t* featureWord;  // none: its visibility is not managed here
    // Marks a default-capture-endpoint property; IsModified skips these, and the one capture entry
    // has no feature word, so RefreshFeatureButtons skips it too.
    bool capture;
};

// OnButtonClicked repeats these button-to-property pairs in its own branches, so a change here
// must be mirrored there.
const FeatureSwitch kFeatureSwitches[] = {
    {L"EnableSmartVol", L"Enable_SMART_VOLUME_GFX", L"SVN", false},
    {L"EnableGX", L"ZTControl", L"ZT", false},
    {L"EnableENC", L"Enable_ENC_LFX", nullptr, true},
};

// Side panels that ToggleMasterMute re-initializes when one of them is open.
const wchar_t* const kMasterVolumePanels[] = {L"SpeakerVol", L"HeadPhoneVol", L"SPDIFOutVol", L"HeadsetVol"};
// The header's buttons in the order they stand, left to right; some show only when the device
// has their feature.
const wchar_t* const kHeaderButtons[] = {L"BtnSetting",     L"BtnInfo",  L"BtnASIO",
                                         L"EnableSmartVol", L"EnableGX", L"EnableENC"};

// Null for a missing control or for one that is not a skin button.
IxSkinButton* AsButton(CxSkinCtrl* control) { return dynamic_cast<IxSkinButton*>(control); }

}  // namespace

CMainHandler::CMainHandler() : CBaseHandler(kHandlerName)
{
    // The lock guards the side-panel check in OnSliderChanged and is deleted only after the panel
    // cache is cleared.
    LockInit(&m_lock);
    m_speakerTest.SetSoundFolder(ProgramFolder());
}

CMainHandler::~CMainHandler()
{
    ClearPanelCache();
    LockDelete(&m_lock);
}

// --- IHandler ------------------------------------------------------------------------------------

void CMainHandler::InitUI()
{
    // While m_nPage is still 0, SwitchPanel(1, 0) runs first; later calls keep the current page.
    if (m_nPage == 0) SwitchPanel(1, 0);
    RefreshMainControls(0);
    if (CxSkinCtrl* asio = FindControl(L"BtnASIO")) {
        IDriverInstance* driver = GetDriverInstance();
        asio->SetVisible(driver != nullptr && driver->IsAsioSupported() != 0, FALSE);
    }
    // The visibility of the feature buttons and BtnASIO must settle before PackHeaderButtons,
    // which packs only visible buttons into the header slots.
    RefreshFeatureButtons(0);
    PackHeaderButtons(0);
    SyncChannelCopyState();
    if (m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
}

void CMainHandler::OnClose()
{
    if (IHandler* side = SidePanelHandler()) side->OnClose();
}

// Compares the live and cached value of the first render switch the default render endpoint
// supports, and returns on it; a read that succeeds one way only counts as modified. With no such
// switch the answer is FALSE.
BOOL CMainHandler::IsModified()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return FALSE;
    const std::wstring endpoint = driver->GetDefaultRenderEndpointName();
    for (const FeatureSwitch& feature : kFeatureSwitches) {
        if (feature.capture || endpoint.empty() || !driver->IsFeatureSupported(endpoint + feature.featureWord))
            continue;
        int live = 0, cached = 0;
        const bool liveRead = mainout::ReadDefaultRenderInt(driver, feature.property, live, mainout::Read::Live);
        const bool cachedRead = mainout::ReadDefaultRenderInt(driver, feature.property, cached, mainout::Read::Cached);
        return liveRead != cachedRead || live != cached;
    }
    return FALSE;
}

// Always returns 1; names not listed are ignored.
int CMainHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == L"BtnClose") {
        CloseWindow();
    } else if (name == L"BtnMinimize") {
        MinimizeWindow();
    } else if (name == L"BtnMainLogo") {
        if (CxSkinCtrl* logo = FindControl(name); logo != nullptr && !logo->GetTag().empty()) OpenUrl(logo->GetTag());
    } else if (name == L"BtnSetting") {
        ShowSettingsDialog();
    } else if (name == L"BtnInfo") {
        ShowInfoDialog();
    } else if (name == L"PanelSwitchButton") {
        TogglePage();
    } else if (name == L"SpeakerMute") {
        ToggleMasterMute();
    } else if (name == L"EnableSmartVol") {
        ToggleFeature(L"EnableSmartVol", L"Enable_SMART_VOLUME_GFX", false);
    } else if (name == L"EnableGX") {
        ToggleFeature(L"EnableGX", L"ZTControl", false);
    } else if (name == L"BtnASIO") {
        ShowAsioPanel();
    } else if (name == L"EnableENC") {
        ToggleFeature(L"EnableENC", L"Enable_ENC_LFX", true);
    }
    return 1;
}

// For SpeakerVol, shifts every output by the slider position less the current loudest output, then
// has an open volume side panel re-read. Example: loudest 0.6 and slider 75 move each output by
// +0.15.
int CMainHandler::OnSliderChanged(const std::wstring& name, float fPos, int)
{
    // Read before the shift, so the delta is measured from the state before this change.
    m_fMasterVolume = GetMasterVolume();
    // Every output keeps its distance to the loudest one.
    if (name == L"SpeakerVol") mainout::MoveVolumesBy(GetDriverInstance(), fPos / 100.0f - m_fMasterVolume);
    // The side panel is checked under the lock and refreshed through a posted UM_HANDLER_INITUI
    // message carrying its handler, so the refresh is queued rather than run inside this callback.
    LockEnter(&m_lock);
    if (m_pSidePanel != nullptr && SidePanelControlName().find(L"Vol") != std::wstring::npos && m_pWindow != nullptr)
        m_pWindow->PostMessage(UM_HANDLER_INITUI, reinterpret_cast<WPARAM>(SidePanelHandler()), 0);
    LockLeave(&m_lock);
    return 0;
}

// --- IMainHandler --------------------------------------------------------------------------------

void CMainHandler::ShowDialog(const wchar_t* markupName)
{
    // Parented to the host window when there is one; the markup path is the skin folder, the name
    // and .nml.
    CWnd* parent = m_pWindow != nullptr ? m_pWindow->GetHostWnd() : nullptr;
    CUIDialog dialog(IDD_POPUP_DIALOG, parent);
    dialog.SetMarkupPath(FormatString(L"%s%s.nml", AppServices().GetSkinFolder().c_str(), markupName));
    dialog.DoModal();
}

void CMainHandler::ShowInfoDialog() { ShowDialog(L"DialogInfo"); }

void CMainHandler::ShowSettingsDialog() { ShowDialog(L"Dialog_AppSetting"); }

void CMainHandler::RestoreWindow()
{
    // Window commands are posted, so they run after the current handler returns.
    if (m_pWindow != nullptr) m_pWindow->PostMessage(WM_COMMAND, ID_RESTORE, 0);
}

void CMainHandler::MinimizeWindow()
{
    if (m_pWindow != nullptr) m_pWindow->PostMessage(WM_COMMAND, ID_MINIMIZE, 0);
}

void CMainHandler::CloseWindow()
{
    const CAppSettings* settings = AppServices().GetSettings();
    // A nonzero SystemTray posts ID_HIDE instead of ID_EXIT; missing settings mean exit.
    const bool toTray = settings != nullptr && settings->SystemTray != 0;
    if (m_pWindow != nullptr) m_pWindow->PostMessage(WM_COMMAND, toTray ? ID_HIDE : ID_EXIT, 0);
}

void CMainHandler::ShowAsioPanel()
{
    if (IDriverInstance* driver = GetDriverInstance()) driver->ShowAsioPanel();
}

void CMainHandler::OpenUrl(const std::wstring& url)
{
    ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOW);
}

// Routes a change to the visible status panel, or else to the visible profile panel. For status,
// nRefresh 0 drops the change and a null key re-initializes this window and the status panel.
// Other keys lose their prefix up to the first dot, so Render.Gain arrives as Gain.
void CMainHandler::OnSettingChanged(const wchar_t* key, int nRefresh)
{
    CxSkinCtrl* status = FindControl(L"PanelStatus");
    if (status != nullptr && status->IsVisible()) {
        if (!nRefresh) return;
        if (key == nullptr) {
            InitUI();
            if (m_pStatusHandler != nullptr) m_pStatusHandler->InitUI();
        } else if (IStatusPanelHandler* handler = StatusHandler()) {
            const std::wstring text = key;
            const size_t dot = text.find(L'.');
            handler->OnSettingChanged(L"", dot == std::wstring::npos ? text : text.substr(dot + 1));
        }
        return;
    }
    CxSkinCtrl* profile = FindControl(L"PanelProfile");
    IProfilePanelHandler* handler = ProfileHandler();
    if (profile == nullptr || !profile->IsVisible() || handler == nullptr) return;
    // For the profile panel, a key without a dot gets the current endpoint name and a dot in
    // front; null gives an empty key, and nRefresh is not consulted here.
    std::wstring profileKey = key != nullptr ? key : L"";
    if (!profileKey.empty() && profileKey.find(L'.') == std::wstring::npos) {
        IDriverInstance* driver = GetDriverInstance();
        profileKey = (driver != nullptr ? driver->GetCurrentEndpointName() : std::wstring()) + L"." + profileKey;
    }
    // HighlightMatchingProfile runs only when the handler returns nonzero.
    if (handler->OnProfileSettingChanged(profileKey)) handler->HighlightMatchingProfile(1);
}

// Takes the loudest output that reads successfully, in mainout::kVolumeReadOrder, so outputs at
// 0.4 and 0.7 give 0.7; with none readable it is 0.
float CMainHandler::GetMasterVolume()
{
    IDriverInstance* driver = GetDriverInstance();
    m_fMasterVolume = 0.0f;
    for (int type : mainout::kVolumeReadOrder) {
        float volume = 0.0f;
        if (mainout::ReadVolume(driver, type, volume) == 0) m_fMasterVolume = std::max(m_fMasterVolume, volume);
    }
    return m_fMasterVolume;
}

// --- master mute and volume ------------------------------------------------------------------------

int CMainHandler::AllMainOutputsMuted() { return mainout::AllMuted(GetDriverInstance()); }

// Unmutes all outputs only when all are muted; any mixed state mutes everything.
void CMainHandler::ToggleMasterMute()
{
    const int mute = AllMainOutputsMuted() ? 0 : 1;
    mainout::WriteMuteAll(GetDriverInstance(), mute);
    if (IxSkinButton* button = AsButton(FindControl(L"SpeakerMute"))) button->SetCheck(mute, TRUE);
    // The side panel is re-initialized only when it is one of kMasterVolumePanels.
    const std::wstring side = SidePanelControlName();
    if (std::find(std::begin(kMasterVolumePanels), std::end(kMasterVolumePanels), side) !=
        std::end(kMasterVolumePanels)) {
        if (IHandler* handler = SidePanelHandler()) handler->InitUI();
    }
}

// Without a driver or an active main output both controls are disabled and keep their last state;
// nRepaint decides only the final invalidate.
void CMainHandler::RefreshMainControls(int nRepaint)
{
    IDriverInstance* driver = GetDriverInstance();
    const bool active = driver != nullptr && driver->HasActiveMainOutput() != 0;
    if (CxSkinCtrl* mute = FindControl(L"SpeakerMute")) {
        mute->EnableWindow(active, FALSE);
        if (active) {
            if (IxSkinButton* button = AsButton(mute)) button->SetCheck(AllMainOutputsMuted(), FALSE);
        }
        if (nRepaint) mute->Invalidate(FALSE);
    }
    if (CxSkinCtrl* control = FindControl(L"SpeakerVol")) {
        control->EnableWindow(active, FALSE);
        if (active) {
            const float master = GetMasterVolume();
            // Slider units are the master volume times 100, truncated, so 0.705 stores 70.
            m_nMasterSliderValue = static_cast<int>(master * 100.0f);
            if (auto* slider = dynamic_cast<IxSkinSlider*>(control)) slider->SetPos(master * 100.0f, FALSE);
        }
        if (nRepaint) control->Invalidate(FALSE);
    }
}

// Like the mute part of RefreshMainControls, but each change repaints at once.
void CMainHandler::RefreshMuteButton()
{
    IDriverInstance* driver = GetDriverInstance();
    CxSkinCtrl* mute = FindControl(L"SpeakerMute");
    if (mute == nullptr) return;
    const bool active = driver != nullptr && driver->HasActiveMainOutput() != 0;
    mute->EnableWindow(active, TRUE);
    if (active) {
        if (IxSkinButton* button = AsButton(mute)) button->SetCheck(AllMainOutputsMuted(), TRUE);
    }
}

// Like the slider part of RefreshMainControls, repainting at once and leaving m_nMasterSliderValue
// unchanged.
void CMainHandler::RefreshVolumeSlider()
{
    IDriverInstance* driver = GetDriverInstance();
    CxSkinCtrl* control = FindControl(L"SpeakerVol");
    if (control == nullptr) return;
    const bool active = driver != nullptr && driver->HasActiveMainOutput() != 0;
    control->EnableWindow(active, TRUE);
    if (active) {
        if (auto* slider = dynamic_cast<IxSkinSlider*>(control)) slider->SetPos(GetMasterVolume() * 100.0f, TRUE);
    }
}

// --- feature switches ----------------------------------------------------------------------------------

void CMainHandler::RefreshFeatureButtons(int nRepaint)
{
    // Shows and syncs each switch the default render endpoint supports and hides the others; an
    // empty endpoint name counts as unsupported.
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return;
    const std::wstring endpoint = driver->GetDefaultRenderEndpointName();
    for (const FeatureSwitch& feature : kFeatureSwitches) {
        // Switches without a feature word are left as the markup sets them.
        if (feature.featureWord == nullptr) continue;
        CxSkinCtrl* control = FindControl(feature.button);
        if (control == nullptr) continue;
        if (endpoint.empty() || !driver->IsFeatureSupported(endpoint + feature.featureWord)) {
            if (control->IsVisible()) control->SetVisible(FALSE, nRepaint);
            continue;
        }
        control->SetVisible(TRUE, nRepaint);
        IxSkinButton* button = AsButton(control);
        int value = 0;
        // An unreadable value is forced off: 0 is written to the endpoint's property and the
        // button is unchecked.
        if (mainout::ReadDefaultRenderInt(driver, feature.property, value, mainout::Read::Refreshing)) {
            // Skipped when the state already matches, which spares a repaint.
            if (button != nullptr && button->GetCheck() != value) button->SetCheck(value, nRepaint);
        } else {
            int zero = 0;
            driver->SetPropertyByType(driver->EndpointTypeFromPrefix(endpoint), feature.property, &zero, 1, sizeof zero,
                                      nullptr, 0, 0);
            if (button != nullptr && button->GetCheck()) button->SetCheck(0, nRepaint);
        }
    }
}

// Slots are the markup positions of the header buttons that exist, captured on the first call
// only. Every call then moves the visible buttons, in kHeaderButtons order, into the leading
// slots, so hidden ones leave no gap. Example: with all six present and BtnASIO hidden,
// EnableSmartVol takes BtnASIO's slot.
void CMainHandler::PackHeaderButtons(int nRepaint)
{
    if (m_headerSlots.empty()) {
        for (const wchar_t* name : kHeaderButtons) {
            if (CxSkinCtrl* control = FindControl(name)) {
                const CPoint place = control->GetPosition();
                m_headerSlots.push_back(POINT{place.x, place.y});
            }
        }
    }
    size_t slot = 0;
    CLayerWnd* row = nullptr;
    for (const wchar_t* name : kHeaderButtons) {
        CxSkinCtrl* control = FindControl(name);
        if (control == nullptr || !control->IsVisible() || slot >= m_headerSlots.size()) continue;
        const POINT place = m_headerSlots[slot++];
        if (control->GetPosition() != CPoint(place)) control->SetPosition(place.x, place.y);
        row = control->GetParent();
    }
    // Only the parent of the last visible button is invalidated.
    if (nRepaint && row != nullptr) row->Invalidate(FALSE);
}

// Flips the switch's value between 0 and 1 on the default render or capture endpoint; a failed
// read counts as 0, so the switch turns on.
void CMainHandler::ToggleFeature(const wchar_t* buttonName, const wchar_t* property, bool capture)
{
    IDriverInstance* driver = GetDriverInstance();
    IxSkinButton* button = AsButton(FindControl(buttonName));
    if (driver == nullptr || button == nullptr) return;
    const std::wstring endpoint =
        capture ? driver->GetDefaultCaptureEndpointName() : driver->GetDefaultRenderEndpointName();
    const int type = driver->EndpointTypeFromPrefix(endpoint);
    int value = 0;
    // Smart volume is read through mainout's refreshing read; the others use the typed property
    // read.
    if (!capture && std::wstring(property) == L"Enable_SMART_VOLUME_GFX") {
        mainout::ReadDefaultRenderInt(driver, property, value, mainout::Read::Refreshing);
    } else {
        int read = 0;
        if (driver->GetPropertyByType(type, property, &read, 1, sizeof read, nullptr, 0, 0, 1, 0) == 0) value = read;
    }
    value = value ? 0 : 1;
    const bool written = driver->SetPropertyByType(type, property, &value, 1, sizeof value, nullptr, 0, 0) == 0;
    // On success the button follows the written value and the change goes out with an
    // endpoint-qualified key and nRefresh 0, which the status path drops; on failure the button is
    // unchecked.
    if (written) {
        if (button->GetCheck() != value) button->SetCheck(value, TRUE);
        const std::wstring key = endpoint + L"." + property;
        OnSettingChanged(key.c_str(), 0);
    } else {
        button->SetCheck(0, TRUE);
    }
    // Capture switches also refresh the side panel and notify the status panel by bare property
    // name, even when the write failed.
    if (capture) {
        if (IHandler* side = SidePanelHandler()) side->InitUI();
        if (IStatusPanelHandler* status = StatusHandler()) status->OnSettingChanged(L"", property);
        // Switching noise cancellation on explains it, until the user turns the notice off.
        const CAppSettings* settings = AppServices().GetSettings();
        if (written && value == 1 && settings != nullptr && settings->EncPrompt != 0) ShowEncPromptDialog();
    }
}

// Brings channel copy and GFSControl in line with Enable_VESKOR_HPSPK_LFX; nothing happens when
// that switch cannot be read.
void CMainHandler::SyncChannelCopyState()
{
    IDriverInstance* driver = GetDriverInstance();
    int surround = 0;
    if (!mainout::ReadInt(driver, L"Enable_VESKOR_HPSPK_LFX", surround)) return;
    // With the switch off, channel copy, if on, is turned off and reported with nRefresh 1, but
    // only when the shifter block is unreadable or its first word is 0.
    if (surround == 0) {
        UINT32 block[17] = {};
        const bool shifterRead =
            driver->GetProperty(L"SpeakerShifterControl", block, 4, sizeof block, nullptr, 0, 0, 1, 0) == 0;
        int channelCopy = 0;
        if ((!shifterRead || block[0] == 0) && mainout::ReadInt(driver, L"Enable_Channel_COPY_LFX", channelCopy) &&
            channelCopy != 0) {
            mainout::WriteInt(driver, L"Enable_Channel_COPY_LFX", 0);
            OnSettingChanged(L"Enable_Channel_COPY_LFX", 1);
        }
        return;
    }
    // With the switch on, GFSControl is set opposite to channel copy whenever the two agree: both
    // on gives GFS 0 and both off gives GFS 1. A failed read writes nothing.
    int channelCopy = 0, gfs = 0;
    if (mainout::ReadInt(driver, L"Enable_Channel_COPY_LFX", channelCopy) &&
        mainout::ReadInt(driver, L"GFSControl", gfs) && (gfs != 0) == (channelCopy != 0)) {
        mainout::WriteInt(driver, L"GFSControl", channelCopy == 0 ? 1 : 0);
    }
}

void CMainHandler::EnableHostToolTip(int nEnable)
{
    // No window, or a host that is not a skin dialog, leaves tooltips unchanged.
    if (auto* dialog = dynamic_cast<CxSkinDialog*>(m_pWindow != nullptr ? m_pWindow->GetHostLayer() : nullptr))
        dialog->EnableToolTip(nEnable);
}

void CMainHandler::RefreshDeviceListLabels()
{
    if (IPanelDeviceListHandler* list = DeviceListHandler()) list->RefreshToolTips();
}

void CMainHandler::RefreshStatusLanguage()
{
    if (CxSkinCtrl* status = FindControl(L"PanelStatus")) {
        if (auto* handler = dynamic_cast<IStatusPanelHandler*>(status->GetHandler())) handler->RefreshLanguage();
    }
}

// --- the handlers of named panels ------------------------------------------------------------------------

IPanelDeviceListHandler* CMainHandler::DeviceListHandler() const
{
    // Each panel accessor returns null when the panel or its handler is missing or of another
    // type.
    CxSkinCtrl* list = FindControl(L"PanelDeviceList");
    return list != nullptr ? dynamic_cast<IPanelDeviceListHandler*>(list->GetHandler()) : nullptr;
}

IProfilePanelHandler* CMainHandler::ProfileHandler() const
{
    return dynamic_cast<IProfilePanelHandler*>(m_pProfileHandler);
}

IStatusPanelHandler* CMainHandler::StatusHandler() const
{
    return dynamic_cast<IStatusPanelHandler*>(m_pStatusHandler);
}
