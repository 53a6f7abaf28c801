/*
 * Runs the virtual speaker page: it fills the level bars and the room panel from the layout the
 * effect handler reads, enables or disables every layout control with the effect switch, and keeps
 * the rotation radio buttons, the panel's mode and the four stored mode flags in step. Clicks
 * arrive through OnButtonClicked and drags through OnSpeakerMoved, and each change ends in Notify.
 * Notify and InvalidateWindow compare the current thread with the one recorded at construction.
 * Off that thread they post to the host window that InitUI caches, so InitUI must run before the
 * panel's worker calls them.
 */
#include "handlers/effects/VirtualPageHandler.h"

#include "base/Helpers.h"
#include "device/DriverInstance.h"
#include "handlers/effects/VirtualSpeakerTables.h"
#include "handlers/effects/VirtualSpeakerUnits.h"
#include "shell/AppServices.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinSlider.h"

namespace {

// Controls and settings are looked up by these strings; the V2 handler saves and restores the same
// channel-copy key together with the effect switch.
constexpr const wchar_t* EnableButton = L"BtnEnableSpeakerVirtual";
constexpr const wchar_t* ChannelCopyButton = L"ChannelCopy";
constexpr const wchar_t* ChannelCopyLabel = L"ChannelCopyTB";
constexpr const wchar_t* ChannelCopyKey = L"Enable_Channel_COPY_LFX";
constexpr const wchar_t* ChannelCopyFeature = L"Pelvaro";

// Null when the control is missing or is not a skin button, so every caller tests the result.
IxSkinButton* AsButton(CxSkinCtrl* control) { return dynamic_cast<IxSkinButton*>(control); }

}  // namespace

// m_uiThread is the thread OnUiThread compares against; the layout lock is created and destroyed
// with the handler and serializes the layout read-modify-writes of the panel's worker and the UI
// thread.
CVirtualPageHandler::CVirtualPageHandler(std::wstring name, int nEndpointType)
    : CEffectPageHandler(std::move(name)), m_nEndpointType(nEndpointType), m_uiThread(::GetCurrentThreadId())
{
    LockInit(&m_layoutLock);
}

CVirtualPageHandler::~CVirtualPageHandler() { LockDelete(&m_layoutLock); }

// --- driver access ---------------------------------------------------------------------------

void CVirtualPageHandler::Notify(const wchar_t* key, int nRefresh)
{
    // Off the UI thread the key pointer travels in WPARAM and is read later on the UI thread, so
    // it must stay valid until the message is handled. If InitUI has not cached the host yet, the
    // notification is dropped.
    if (!OnUiThread()) {
        // The worker must not run the main handler's reaction (profile matching, status
        // panel) on its own thread.
        if (m_hHost != nullptr) {
            ::PostMessageW(m_hHost, UM_SETTING_CHANGED, reinterpret_cast<WPARAM>(key), nRefresh);
        }
        return;
    }
    NotifySettingChanged(key, nRefresh);
}

void CVirtualPageHandler::SwitchChannelCopy(int nOn)
{
    // Writes and then notifies with refresh flag 1, whatever the write gave; the switch uses it to
    // turn channel copy off or to restore it.
    WriteInt(ChannelCopyKey, nOn);
    Notify(ChannelCopyKey, 1);
}

// --- controls --------------------------------------------------------------------------------

CPanelVirtualSpeaker* CVirtualPageHandler::RoomPanel() const
{
    // Null when the skin has no PanelVSRoom or it is another control type; every caller checks.
    return dynamic_cast<CPanelVirtualSpeaker*>(FindControl(L"PanelVSRoom"));
}

void CVirtualPageHandler::InvalidateWindow()
{
    // Nothing is painted before a window is attached. Off the UI thread the repaint is posted to
    // the host, and skipped if the host is not known yet.
    if (m_pWindow == nullptr) return;
    if (OnUiThread()) {
        m_pWindow->Invalidate(FALSE);
    } else if (m_hHost != nullptr) {
        ::PostMessageW(m_hHost, UM_REPAINT_OWN_LAYER, reinterpret_cast<WPARAM>(m_pWindow), 0);
    }
}

void CVirtualPageHandler::ShowLevel(int nRow, int nLevel, BOOL bRepaint)
{
    // nRow is not checked and must be a valid row of VirtualSpeakerTable. A missing bar skips the
    // label too, while a missing label only leaves the text as it was.
    const VirtualSpeakerRow& row = VirtualSpeakerTable[nRow];
    auto* bar = dynamic_cast<IxSkinSlider*>(FindControl(row.levelBar));
    if (bar == nullptr) return;
    bar->SetPos(static_cast<float>(nLevel), bRepaint);
    // The label shows the level as a plain integer, for example 3 gives "3".
    if (CxSkinCtrl* label = FindControl(row.levelLabel)) label->SetText(FormatString(L"%d", nLevel));
}

void CVirtualPageHandler::ShowMovedLevel(int nRow, int nDistance, int nRedraw)
{
    // The driver turns the distance into a level; when it cannot, the level shown is 0.
    ShowLevel(nRow, GetSpeakerShiftLevel(nDistance), nRedraw);
    if (!nRedraw) return;
    // The label is repainted here because ShowLevel passes the redraw flag only to the bar.
    if (CxSkinCtrl* label = FindControl(VirtualSpeakerTable[nRow].levelLabel)) label->Invalidate(FALSE);
}

int CVirtualPageHandler::ReadStoredMode(int nEnable)
{
    // Each stored key is a 0/1 flag, and later checks override earlier ones: Manual beats group
    // drag, which beats either direction. Example: clockwise 1 with together 1 gives group drag,
    // and clockwise 1 with the effect off gives Manual.
    int clockwise = 0, counter = 0, together = 0, manual = 0;
    ReadInt(RotationModeTable[kSpeakerModeTurnClockwise].localKey, clockwise, kValueInt);
    ReadInt(RotationModeTable[kSpeakerModeTurnCounterClockwise].localKey, counter, kValueInt);
    ReadInt(RotationModeTable[kSpeakerModeGroupDrag].localKey, together, kValueInt);
    ReadInt(RotationModeTable[kSpeakerModeManual].localKey, manual, kValueInt);
    // A switched-off effect never turns; its stored direction resumes when it comes on.
    int mode = kSpeakerModeManual;
    if (clockwise == 1 && nEnable) mode = kSpeakerModeTurnClockwise;
    if (counter == 1 && nEnable) mode = kSpeakerModeTurnCounterClockwise;
    if (together == 1) mode = kSpeakerModeGroupDrag;
    if (manual == 1) mode = kSpeakerModeManual;
    return mode;
}

void CVirtualPageHandler::SyncModeButtons(BOOL bRedraw)
{
    CPanelVirtualSpeaker* panel = RoomPanel();
    // Without the room panel the Manual button is checked; a mode beyond the table leaves the
    // radio group as it is.
    const UINT mode = panel != nullptr ? panel->GetMode() : static_cast<UINT>(kSpeakerModeManual);
    if (mode >= static_cast<UINT>(RotationModeCount)) return;
    if (auto* radio = dynamic_cast<CxSkinRadioButton*>(FindControl(RotationModeTable[mode].button))) {
        radio->CheckInGroup(bRedraw);
    }
}

void CVirtualPageHandler::RefreshControls(BOOL bSetSwitch)
{
    // GetEnable is the effect handler's live read, so a failed read disables the page.
    const int enable = GetEnable();
    if (bSetSwitch) {
        if (IxSkinButton* button = AsButton(FindControl(EnableButton))) button->SetCheck(enable, TRUE);
    }
    for (const wchar_t* id : VirtualSpeakerPanelIds) {
        // Each layout control follows the switch; painting is left to a later InvalidateWindow.
        if (CxSkinCtrl* control = FindControl(id)) control->EnableWindow(enable != 0, FALSE);
    }
    // The panel's mode comes back from the stored flags, which SetRotationMode keeps with exactly
    // one set.
    if (CPanelVirtualSpeaker* panel = RoomPanel()) panel->SetMode(ReadStoredMode(enable));
    // The radio buttons are synced only while the effect is on; disabled ones keep their earlier
    // check.
    if (enable) SyncModeButtons(FALSE);
}

int CVirtualPageHandler::FinishToggle(const wchar_t* switchKey)
{
    // Controls and panel mode are refreshed and a repaint is queued before the main handler hears
    // of the switch with refresh flag 1; the result is always 1.
    RefreshControls(TRUE);
    InvalidateWindow();
    Notify(switchKey, 1);
    return 1;
}

void CVirtualPageHandler::FillLayout()
{
    CPanelVirtualSpeaker* panel = RoomPanel();
    // While the panel turns, the angles are its own.
    const bool placeAngles = panel != nullptr && !IsTurningMode(panel->GetMode());
    VirtualSpeakerPlace places[VirtualSpeakerCount];
    ReadLayout(places, placeAngles);
    for (int row = 0; row < VirtualSpeakerCount; ++row) {
        // The bars are set without a redraw; the InvalidateWindow that follows in InitUI paints
        // them.
        ShowLevel(row, GetSpeakerShiftLevel(places[row].distance), FALSE);
    }
    if (placeAngles) {
        for (int row = 0; row < VirtualSpeakerCount; ++row) {
            // The driver gives degrees and driver distance units, which are converted to the
            // panel's radians and panel distance.
            panel->SetSpeakerPosition(row, DriverDegreesToRadians(places[row].angle),
                                      DriverToPanelDistance(places[row].distance));
        }
    }
    CxSkinCtrl* copy = FindControl(ChannelCopyButton);
    if (copy == nullptr) return;
    // The channel-copy button and label show only when the feature is supported, and the check
    // state is read only then. A missing button leaves the label's visibility untouched.
    const BOOL supported = IsFeatureSupported(ChannelCopyFeature) ? TRUE : FALSE;
    copy->SetVisible(supported, FALSE);
    if (CxSkinCtrl* label = FindControl(ChannelCopyLabel)) label->SetVisible(supported, FALSE);
    if (supported) {
        int on = 0;
        // A failed read leaves the box unchecked.
        ReadInt(ChannelCopyKey, on);
        if (IxSkinButton* button = AsButton(copy)) button->SetCheck(on, FALSE);
    }
}

// --- IHandler ----------------------------------------------------------------------------------

void CVirtualPageHandler::InitUI()
{
    if (m_pWindow != nullptr) {
        // These are cached because the worker paths (Notify, InvalidateWindow, OnSpeakersRotated)
        // can only post through them.
        m_hHost = m_pWindow->GetHostHwnd();
        m_pRoomToken = RoomPanel();
    }
    // FillLayout tests the panel's current mode before RefreshControls sets it from the stored
    // flags.
    FillLayout();
    RefreshControls(TRUE);
    InvalidateWindow();
}

// Stops the turning on the panel without storing Manual, so the stored direction resumes the next
// time the page opens with the effect on.
void CVirtualPageHandler::OnClose() { StopAutoRotation(FALSE); }

BOOL CVirtualPageHandler::IsControlEnabled(const std::wstring& name)
{
    // Layout controls report the switch state; any other control is enabled.
    return IsVirtualSpeakerPanelId(name.c_str()) ? GetEnable() != 0 : TRUE;
}

int CVirtualPageHandler::OnButtonClicked(const std::wstring& name)
{
    // Rotation buttons are matched through the table first. Every click, known or not, answers 1.
    for (int mode = 0; mode < RotationModeCount; ++mode) {
        if (name == RotationModeTable[mode].button) {
            SetRotationMode(mode);
            return 1;
        }
    }
    if (name == EnableButton) {
        ToggleEnable();
    } else if (name == L"Reset") {
        // Reset stores Manual first, so the speakers stop turning before they are put back, and
        // then checks the Manual radio button.
        SetRotationMode(kSpeakerModeManual);
        ResetLayout();
        SyncModeButtons(TRUE);
    } else if (name == L"BtnSubdB") {
        StepLevelDown();
    } else if (name == L"BtnAdddB") {
        StepLevelUp();
    } else if (name == ChannelCopyButton) {
        ToggleChannelCopy();
    }
    return 1;
}

int CVirtualPageHandler::OnSpeakerMoved(int nIndex, float fAngle, float fDistance, int nRedraw)
{
    // Indices out of range are ignored but still answer 1. The main handler is told with flag 0,
    // which asks for no refresh.
    if (nIndex < 0 || nIndex >= VirtualSpeakerCount) return 1;
    MoveSpeaker(nIndex, fAngle, fDistance, nRedraw);
    Notify(MovedSpeakerKey(nIndex), 0);
    return 1;
}

// The cached room-panel pointer is posted so the UI thread repaints only that layer. Nothing is
// posted while the window is hidden or before InitUI cached the host and panel.
void CVirtualPageHandler::OnSpeakersRotated()
{
    // The worker's thread: the panel repaints on the UI thread, from the message.
    if (m_pWindow == nullptr || !m_pWindow->IsVisible() || m_pRoomToken == nullptr || m_hHost == nullptr) return;
    ::PostMessageW(m_hHost, UM_REPAINT_OWN_LAYER, reinterpret_cast<WPARAM>(m_pRoomToken), 0);
}

// --- IVirtualHandler ----------------------------------------------------------------------------

int CVirtualPageHandler::SetRotationMode(int nMode)
{
    CPanelVirtualSpeaker* panel = RoomPanel();
    // Answers 0 on every path; a missing panel or a mode outside 0..RotationModeCount-1 changes
    // nothing.
    if (panel == nullptr || nMode < 0 || nMode >= RotationModeCount) return 0;
    const UINT current = panel->GetMode();
    // Example: with clockwise running, a second click on Clockwise stores Manual 1 and the other
    // three flags 0. Clicking another mode just switches to it.
    if (IsTurningMode(current) && current == static_cast<UINT>(nMode)) {
        // The running direction clicked again: stop.
        panel->SetMode(kSpeakerModeManual);
        SyncModeButtons(TRUE);
        nMode = kSpeakerModeManual;
    }
    for (int mode = 0; mode < RotationModeCount; ++mode) {
        // After this loop exactly one stored flag is 1.
        WriteInt(RotationModeTable[mode].localKey, mode == nMode ? 1 : 0, kValueInt);
    }
    panel->SetMode(nMode);
    return 0;
}

int CVirtualPageHandler::ResetLayout()
{
    // ResetSpeakers does the effect-specific work; this adds the repaint and answers 1.
    ResetSpeakers();
    InvalidateWindow();
    return 1;
}

int CVirtualPageHandler::StepLevelUp()
{
    // StepLevel moves every speaker's level by one step; both directions answer 0.
    StepLevel(+1);
    InvalidateWindow();
    return 0;
}

int CVirtualPageHandler::StepLevelDown()
{
    StepLevel(-1);
    InvalidateWindow();
    return 0;
}

int CVirtualPageHandler::ToggleChannelCopy()
{
    int on = 0;
    // A failed read counts as off, so the click turns channel copy on. The main handler is told
    // with flag 0 only when the write returns 0. Turning copy on also calls DisableNeoPC.
    ReadInt(ChannelCopyKey, on);
    const int next = on == 0 ? 1 : 0;
    if (WriteInt(ChannelCopyKey, next) == 0) Notify(ChannelCopyKey, 0);
    if (next) DisableNeoPC();
    return 1;
}

void CVirtualPageHandler::StopAutoRotation(BOOL bStoreManual)
{
    CPanelVirtualSpeaker* panel = RoomPanel();
    // Does nothing unless the panel is turning. With bStoreManual the stored flags change to
    // Manual as well; otherwise only the panel and the radio buttons change.
    if (panel == nullptr || !IsTurningMode(panel->GetMode())) return;
    if (bStoreManual) {
        SetRotationMode(kSpeakerModeManual);
    } else {
        panel->SetMode(kSpeakerModeManual);
        SyncModeButtons(TRUE);
    }
}
