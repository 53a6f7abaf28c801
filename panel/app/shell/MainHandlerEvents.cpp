// What the main handler does on the main dialog's device, volume and timer events.
#include "shell/MainHandler.h"

#include "MainOutputs.h"
#include "base/Helpers.h"
#include "device/DriverInstance.h"
#include "shell/AppServices.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinHelpers.h"

namespace {

// Events with this code only refresh the surround side panel or toggle the built-in profile, and
// they return before the driver is looked up.
constexpr int kDeviceEventCode = 5120;
constexpr int kRefreshSurroundKind = 3;
constexpr int kToggleProfileKind = 6;
constexpr int kExitKind = 32888;
// Tolerance given to IsFloatNear when IsVolumeModified compares the live and cached volume
// scalars, so a tiny drift between them is not reported as a change.
constexpr float kVolumeTolerance = 0.0019f;

// Plain substring test, so a handler name such as "XVolHandlerY" also matches "VolHandler".
bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

}  // namespace

// Events with kDeviceEventCode are handled even without a driver. Every other event needs a
// driver. For those, kinds 128 and 256 first recheck the shared switches, and code 0 compares the
// live and cached surround flag. The kind then picks the listen-to-device action. Kind 256
// therefore both rechecks the switches and restores listen-to-device.
void CMainHandler::OnDeviceEvent(int nCode, int nKind)
{
    IDriverInstance* driver = GetDriverInstance();
    if (nCode == kDeviceEventCode) {
        if (nKind == kRefreshSurroundKind) RefreshSurroundSidePanel();
        if (nKind == kToggleProfileKind) ToggleBuiltInProfile();
        return;
    }
    if (driver == nullptr) return;
    if (nKind == 128 || nKind == 256) RecheckSharedSwitches();
    // Both reads must succeed for the setting to be reported as changed. If either read fails, the
    // UI is not told about the live value.
    if (nCode == 0) {
        int live = 0, cached = 0;
        if (mainout::ReadDefaultRenderInt(driver, L"EnableVirtualSurroundEffect", live, mainout::Read::Live) &&
            mainout::ReadDefaultRenderInt(driver, L"EnableVirtualSurroundEffect", cached, mainout::Read::Cached) &&
            live != cached) {
            OnSettingChanged(L"EnableVirtualSurroundEffect", 1);
        }
    }
    switch (nKind) {
        case 1:
        case 4:
        case 64:
        case 256:
        case 512:
            driver->RestoreListenToDevice();
            break;
        case kExitKind:
            driver->StopAllListenToDevice(0);
            break;
        // The lock keeps the side panel from being swapped while its InitUI runs.
        case 0: {
            LockEnter(&m_lock);
            if (IHandler* side = SidePanelHandler()) side->InitUI();
            LockLeave(&m_lock);
            break;
        }
        default:
            break;
    }
}

// Keeps GFSControl in step with the surround and channel-copy switches. Surround 1 with copy 0
// turns GFS from 0 to 1. Surround 1 with copy 1 turns a nonzero GFS to 0. Surround 0 clears GFS
// only when it reads exactly 1. OnDeviceEvent reaches this method after its null check on the
// driver.
void CMainHandler::RecheckSharedSwitches()
{
    IDriverInstance* driver = GetDriverInstance();
    int surround = 0;
    const bool surroundRead = mainout::ReadInt(driver, L"Enable_VESKOR_HPSPK_LFX", surround);
    // The property fills a 17-word block, but only block[0] is tested. A zero status together with
    // block[0] == 0 turns channel copy and GFS off, provided channel copy was on.
    UINT32 block[17] = {};
    int channelCopy = 0;
    if (driver->GetProperty(L"SpeakerShifterControl", block, 4, sizeof block, nullptr, 0, 0, 1, 0) == 0 &&
        block[0] == 0 && mainout::ReadInt(driver, L"Enable_Channel_COPY_LFX", channelCopy) && channelCopy != 0) {
        mainout::WriteInt(driver, L"Enable_Channel_COPY_LFX", 0);
        mainout::WriteInt(driver, L"GFSControl", 0);
        OnSettingChanged(L"Enable_Channel_COPY_LFX", 1);
    }
    // If the surround switch cannot be read, GFS is left as it is.
    if (!surroundRead) return;
    int gfs = 0;
    if (surround != 0) {
        // Reset first, so a failed read below counts as channel copy being off.
        channelCopy = 0;
        mainout::ReadInt(driver, L"Enable_Channel_COPY_LFX", channelCopy);
        if (channelCopy == 0) {
            if (mainout::ReadInt(driver, L"GFSControl", gfs) && gfs == 0) mainout::WriteInt(driver, L"GFSControl", 1);
        } else if (mainout::ReadInt(driver, L"GFSControl", gfs) && gfs != 0) {
            mainout::WriteInt(driver, L"GFSControl", 0);
        }
    } else if (mainout::ReadInt(driver, L"GFSControl", gfs) && gfs == 1) {
        mainout::WriteInt(driver, L"GFSControl", 0);
    }
}

// InitUI runs only when the side panel's handler name contains one of the two surround handler
// names. Any other panel is left alone.
void CMainHandler::RefreshSurroundSidePanel()
{
    LockEnter(&m_lock);
    if (IHandler* side = SidePanelHandler()) {
        const std::wstring name = side->GetHandlerName();
        if (Contains(name, L"VirtualV2Handler") || Contains(name, L"PelvaroHandler")) side->InitUI();
    }
    LockLeave(&m_lock);
}

// After the toggle, the visible page is redrawn: page 1 reinitialises the status handler, and any
// other page calls Refresh on the profile. Without a profile handler only page 1 is redrawn.
void CMainHandler::ToggleBuiltInProfile()
{
    IProfilePanelHandler* profile = ProfileHandler();
    if (profile != nullptr) profile->ToggleGamingHiFi();
    if (m_nPage == 1) {
        if (m_pStatusHandler != nullptr) m_pStatusHandler->InitUI();
    } else if (profile != nullptr) {
        profile->Refresh();
    }
}

void CMainHandler::OnVolumeChanged()
{
    LockEnter(&m_lock);
    RefreshMainControls(1);
    // Only a side panel whose name contains "Vol" follows the volume change.
    if (m_pSidePanel != nullptr && Contains(m_sidePanelName, L"Vol")) {
        if (IHandler* side = SidePanelHandler()) side->InitUI();
    }
    IDriverInstance* driver = GetDriverInstance();
    // Before Vista the mixer may still be moving: follow it once more.
    if (!AppServices().IsVistaOrLater() && driver != nullptr && driver->HasActiveMainOutput() &&
        m_nMasterSliderValue != static_cast<int>(GetMasterVolume() * 100.0f) && m_pWindow != nullptr) {
        // The comparison truncates: a master volume of 0.429 gives 42, so a slider at 42 counts as
        // in step and nothing is posted.
        m_pWindow->PostMessage(UM_VOLUME_CHANGED, 0, 0);
    }
    LockLeave(&m_lock);
}

// If UpdateDefaultDevices returns false, listen-to-device, the default marks and the pages are all
// left untouched.
void CMainHandler::OnDefaultDeviceChanged()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr || !driver->UpdateDefaultDevices()) return;
    driver->RestoreListenToDevice();
    if (IPanelDeviceListHandler* list = DeviceListHandler()) list->RefreshDefaultMarks(1);
    RefreshAll();
}

// Before Vista, a difference between the live read (last flag 0) and the cached read (last flag 1)
// of mute or master volume returns TRUE at once. In every case the side panel also counts, but
// only when its handler name contains "VolHandler".
BOOL CMainHandler::IsVolumeModified()
{
    IDriverInstance* driver = GetDriverInstance();
    if (!AppServices().IsVistaOrLater() && driver != nullptr) {
        int live = 0, cached = 0;
        driver->GetMainOutputProperty(L"MuteControl", &live, 1, sizeof live, nullptr, 0, 0, 0, 0);
        driver->GetMainOutputProperty(L"MuteControl", &cached, 1, sizeof cached, nullptr, 0, 0, 0, 1);
        if (live != cached) return TRUE;
        if (FindControl(L"SpeakerVol") != nullptr && driver->HasActiveMainOutput()) {
            int channel = -1;
            float liveVolume = 0.0f, cachedVolume = 0.0f;
            driver->GetMainOutputProperty(L"VolumeScalarControl", &liveVolume, 2, sizeof liveVolume, &channel, 0,
                                          sizeof channel, 0, 0);
            // Reset because the previous call received the address of channel.
            channel = -1;
            driver->GetMainOutputProperty(L"VolumeScalarControl", &cachedVolume, 2, sizeof cachedVolume, &channel, 0,
                                          sizeof channel, 0, 1);
            if (!IsFloatNear(liveVolume, cachedVolume, kVolumeTolerance)) return TRUE;
        }
    }
    LockEnter(&m_lock);
    IHandler* side = SidePanelHandler();
    const BOOL modified = side != nullptr && Contains(side->GetHandlerName(), L"VolHandler") && side->IsModified();
    LockLeave(&m_lock);
    return modified;
}

// nPage is written only on page 1 (with a status handler) or page 2 (with a profile handler).
// nSide is written only when there is a side panel. Otherwise the caller's values stay as they
// were. key is filled only by the profile page, and ApplyModified passes that key on to
// OnSettingChanged.
BOOL CMainHandler::CheckModified(int& nMain, int& nPage, int& nSide, std::wstring& key)
{
    nMain = IsModified();
    if (m_nPage == 1 && m_pStatusHandler != nullptr) {
        nPage = m_pStatusHandler->IsModified();
    } else if (m_nPage == 2) {
        if (IProfilePanelHandler* profile = ProfileHandler()) nPage = profile->FindChangedControl(key);
    }
    LockEnter(&m_lock);
    if (IHandler* side = SidePanelHandler()) nSide = side->IsModified();
    LockLeave(&m_lock);
    return nMain || nPage || nSide;
}

// Takes the flags from CheckModified. A nonzero nPage reports key as changed, so key must come
// from the same CheckModified call.
void CMainHandler::ApplyModified(int nMain, int nPage, int nSide, const std::wstring& key)
{
    LockEnter(&m_lock);
    if (nMain) {
        RefreshFeatureButtons(1);
        PackHeaderButtons(1);
    }
    if (nSide) {
        if (IHandler* side = SidePanelHandler()) side->InitUI();
    }
    if (nPage) OnSettingChanged(key.c_str(), 1);
    LockLeave(&m_lock);
}

// Matches against the side panel control's own name, not m_sidePanelName. Returns TRUE on a name
// match even when the panel had no changes to reload.
BOOL CMainHandler::RefreshSidePanelIfNamed(const std::wstring& word)
{
    LockEnter(&m_lock);
    BOOL matched = FALSE;
    if (m_pSidePanel != nullptr && Contains(SidePanelControlName(), word.c_str())) {
        if (IHandler* side = SidePanelHandler(); side != nullptr && side->IsModified()) side->InitUI();
        matched = TRUE;
    }
    LockLeave(&m_lock);
    return matched;
}
