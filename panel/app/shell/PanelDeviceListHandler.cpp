/*
 * Lays out, scrolls and answers the column of endpoint icons. InitUI measures the panel pitch from
 * the markup. LayoutIcons then shows, enables and stacks the panels of endpoints whose driver
 * state counts as present. After that, tooltips and default marks are refreshed, and the scroll
 * range is set from how far the stack reaches. Clicks on icons or default marks go through
 * SelectEndpoint, which sets the driver's default endpoint, updates the marks and opens the
 * endpoint's side panel. The jack menu pointer is owned here and is freed by CloseJackMenu, on
 * destruction too.
 */
#include "shell/PanelDeviceListHandler.h"

#include "EffectLaunchers.h"
#include "device/DriverInstance.h"
#include "panels/SkinPanel.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/DeviceListTables.h"
#include "shell/PopupMenu.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinDialog.h"
#include "ui/SkinMenu.h"

namespace {

const wchar_t kIconList[] = L"PanelDeviceIconList";
const wchar_t kScrollUp[] = L"ScrollUp";
const wchar_t kScrollDown[] = L"ScrollDown";
const wchar_t kFirstPanel[] = L"PanelSpeaker";
const wchar_t kSecondPanel[] = L"PanelSpeakerQuarter";
const wchar_t kFirstMark[] = L"DefaultSpeakers";
const wchar_t kJackMenuHandler[] = L"PanelJackMenu";

// Measured from the markup the first time it gives a value, then kept for the process.
int g_nIconPitch = 0;

// States 1, 2, 3, 4 and 8 show an endpoint's panel, and any other state hides it.
bool IsPresentState(int state) { return state == 1 || state == 2 || state == 3 || state == 4 || state == 8; }

RECT RectOf(CxSkinCtrl* control)
{
    RECT rect{};
    if (control != nullptr) control->GetWindowRect(&rect);
    return rect;
}

CxSkinRadioButton* AsRadio(CxSkinCtrl* control) { return dynamic_cast<CxSkinRadioButton*>(control); }

// Rows before kFirstCaptureEndpointRow are render endpoints, and the rest are capture endpoints.
bool IsRenderRow(size_t row) { return row < kFirstCaptureEndpointRow; }

}  // namespace

CPanelDeviceListHandler::CPanelDeviceListHandler() : CBaseHandler(L"PanelDeviceListHandler") {}

CPanelDeviceListHandler::~CPanelDeviceListHandler() { CloseJackMenu(); }

// This stays 0 until an InitUI has measured the pitch.
int CPanelDeviceListHandler::GetIconPitch() { return g_nIconPitch; }

CxSkinPanel* CPanelDeviceListHandler::IconList() const { return dynamic_cast<CxSkinPanel*>(FindControl(kIconList)); }

// --- IHandler ----------------------------------------------------------------------------------------

void CPanelDeviceListHandler::OnPanelNotify(int, int) { UpdateScrollButtons(TRUE); }

void CPanelDeviceListHandler::UpdateScrollButtons(int nRedraw)
{
    UpdateControlEnabled(kScrollUp, nRedraw);
    UpdateControlEnabled(kScrollDown, nRedraw);
}

void CPanelDeviceListHandler::InitUI()
{
    // A positive top of the first panel is brought to 0, so the sums below are relative to it.
    RECT rect = RectOf(FindControl(kFirstPanel));
    if (rect.top > 0) ::OffsetRect(&rect, 0, -rect.top);
    const int top = rect.top;
    // The pitch is the distance from the first panel's top to the second's, taken once.
    if (g_nIconPitch == 0) g_nIconPitch = RectOf(FindControl(kSecondPanel)).top - top;
    // The room below the default mark inside an endpoint's panel.
    const int below = rect.bottom - RectOf(FindControl(kFirstMark)).bottom - rect.top;
    // LayoutIcons leaves rect one pitch below the last shown panel, so rect.top minus top is the
    // stack's height plus any centring offset.
    LayoutIcons(rect, g_nIconPitch);
    RefreshToolTips();
    RefreshDefaultMarks(FALSE);

    bool scrolling = false;
    if (CxSkinPanel* list = IconList()) {
        const int height = RectOf(list).bottom - RectOf(list).top;
        // Example with pitch 60, five shown panels, list height 200, below 10 and top 0: rect.top
        // ends at 300, and the scroll maximum is 300 − 0 − 10 − 200 = 90. Since 290 exceeds 200,
        // the scroll buttons show.
        list->SetScrollMax(rect.top - top - below - height, TRUE);
        scrolling = rect.top - below - top > height;
        // A list that fits is scrolled back to the start, so no panel stays above view.
        if (!scrolling) list->ScrollTo(0, TRUE, TRUE);
    }
    for (const wchar_t* button : {kScrollUp, kScrollDown}) {
        if (CxSkinCtrl* control = FindControl(button)) control->SetVisible(scrolling, FALSE);
    }
    if (scrolling) UpdateScrollButtons(FALSE);
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

void CPanelDeviceListHandler::LayoutIcons(RECT& rect, int nPitch)
{
    IDriverInstance* driver = GetDriverInstance();
    // Without a driver or any device, rect is only centred, and no panel is moved or hidden.
    const bool hasDevices = driver != nullptr && driver->GetDeviceCount() >= 1;
    // With a 200-high list, two shown panels and pitch 60, rect.top becomes (200 − 120) / 2 = 40.
    // Five panels (300) exceed the height and leave rect as it is.
    if (CxSkinPanel* list = IconList()) {
        const int height = RectOf(list).bottom - RectOf(list).top;
        int shown = 0;
        for (const EndpointElementNames& row : kEndpointElementNames) {
            if (hasDevices && FindControl(row.panel) != nullptr &&
                IsPresentState(driver->GetEndpointState(row.endpoint)))
                ++shown;
        }
        // Few icons sit in the middle of the list.
        if (height > shown * nPitch) ::OffsetRect(&rect, 0, (height - shown * nPitch) / 2 - rect.top);
    }
    if (!hasDevices) return;
    for (const EndpointElementNames& row : kEndpointElementNames) {
        CxSkinCtrl* panel = FindControl(row.panel);
        if (panel == nullptr) continue;
        const int state = driver->GetEndpointState(row.endpoint);
        if (!IsPresentState(state)) {
            panel->ShowWindow(SW_HIDE);
            continue;
        }
        // Only state 1 leaves the panel enabled, and the other present states show it disabled.
        panel->EnableWindow(state == 1, FALSE);
        panel->ShowWindow(SW_SHOW);
        // Panels stack in table order one pitch apart, and hidden panels take no room.
        panel->MoveWindow(rect, FALSE);
        ::OffsetRect(&rect, 0, nPitch);
    }
}

BOOL CPanelDeviceListHandler::IsControlEnabled(const std::wstring& name)
{
    CxSkinPanel* list = IconList();
    if (list == nullptr) return TRUE;
    // Up is disabled at position 0, and down is disabled once the position reaches the scroll
    // maximum.
    if (name == kScrollUp) return list->GetScrollPos(TRUE) != 0;
    if (name == kScrollDown) return list->GetScrollPos(TRUE) < list->GetScrollMax(TRUE);
    return TRUE;
}

int CPanelDeviceListHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kScrollUp || name == kScrollDown) {
        if (CxSkinPanel* list = IconList()) {
            if (name == kScrollUp) {
                list->PageBack(TRUE);
            } else {
                list->PageForward(TRUE);
            }
        }
        UpdateScrollButtons(TRUE);
    } else if (!SelectEndpoint(name)) {
        return 0;
    }
    if (auto* main = dynamic_cast<CMainHandler*>(GetMainHandler())) main->RefreshAll();
    return 1;
}

int CPanelDeviceListHandler::OnIconMenuRequest(const std::wstring& name)
{
    for (const EndpointElementNames& row : kEndpointElementNames) {
        // Only an endpoint icon opens a jack menu, and any other name returns 0.
        if (name != row.icon) continue;
        ShowJackMenu(name);
        return 1;
    }
    return 0;
}

// --- IPanelDeviceListHandler ---------------------------------------------------------------------------

void CPanelDeviceListHandler::MarkCurrentEndpoint()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return;
    const std::wstring current = driver->GetCurrentEndpointName();
    for (const EndpointElementNames& row : kEndpointElementNames) {
        // An endpoint missing from the table leaves every icon as it was.
        if (current != row.endpoint) continue;
        if (CxSkinRadioButton* icon = AsRadio(FindControl(row.icon))) icon->CheckInGroup(TRUE);
        return;
    }
}

void CPanelDeviceListHandler::RefreshDefaultMarks(int nRedraw)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return;
    const std::wstring defaults[] = {driver->GetDefaultRenderEndpointName(), driver->GetDefaultCaptureEndpointName()};
    for (int pass = 0; pass < 2; ++pass) {
        const std::wstring& chosen = defaults[pass];
        // Pass 0 walks the render rows against the default render endpoint, and pass 1 walks the
        // capture rows against the default capture endpoint.
        const size_t first = pass == 0 ? 0 : kFirstCaptureEndpointRow;
        const size_t end = pass == 0 ? kFirstCaptureEndpointRow : kEndpointElementCount;
        for (size_t i = first; i < end; ++i) {
            const EndpointElementNames& row = kEndpointElementNames[i];
            CxSkinRadioButton* mark = AsRadio(FindControl(row.defaultMark));
            if (mark == nullptr) continue;
            // Every mark of the direction is set: the group spans the endpoints' own panels,
            // and a row after the chosen one may still carry an older default's mark.
            const int on = chosen == row.endpoint ? 1 : 0;
            // Only a mark whose state differs is written.
            if (mark->GetCheck() != on) mark->SetCheck(on, nRedraw);
        }
    }
}

void CPanelDeviceListHandler::RefreshToolTips()
{
    const CAppSettings* settings = AppServices().GetSettings();
    const std::wstring device = settings != nullptr ? settings->GetAudioDevice() : std::wstring();
    // Without a chosen audio device there is nothing to name in brackets.
    if (device.empty()) return;
    for (const EndpointElementNames& row : kEndpointElementNames) {
        CxSkinCtrl* panel = FindControl(row.panel);
        if (panel == nullptr || !panel->IsVisible()) continue;
        auto* icon = dynamic_cast<CxSkinCtrl*>(panel->GetFirstChild());
        if (icon == nullptr) continue;
        const std::wstring tip = icon->GetToolTipText();
        // A tip that already contains an opening bracket is left alone, so repeated calls add the
        // device name once: "Speaker" becomes "Speaker(device)".
        if (tip.find(L'(') == std::wstring::npos) icon->SetToolTipTextOfTool(tip + L"(" + device + L")");
    }
}

void CPanelDeviceListHandler::CheckLEDLightIcon()
{
    if (CxSkinRadioButton* icon = AsRadio(FindControl(kLedLightIcon))) icon->CheckInGroup(TRUE);
}

void CPanelDeviceListHandler::CloseJackMenu() { DestroyPopupMenu(m_pJackMenu); }

// --- endpoints and jack menus ----------------------------------------------------------------------------

BOOL CPanelDeviceListHandler::SelectEndpoint(const std::wstring& name)
{
    size_t found = kEndpointElementCount;
    std::wstring endpoint, mark;
    // The search stops at the first match. A name equal to kLedLightIcon matches at the first row
    // checked and takes the LED endpoint and mark instead of the row's own.
    for (size_t i = 0; i < kEndpointElementCount && found == kEndpointElementCount; ++i) {
        const EndpointElementNames& row = kEndpointElementNames[i];
        if (name == row.icon || name == row.defaultMark) {
            endpoint = row.endpoint;
            mark = name;
            found = i;
        } else if (name == kLedLightIcon) {
            endpoint = kLedLightEndpoint;
            mark = kLedLightMark;
            found = i;
        }
    }
    if (found == kEndpointElementCount) return FALSE;

    IDriverInstance* driver = GetDriverInstance();
    if (driver != nullptr) {
        // A render row also gets RestoreListenToDevice after the new default is set, and a capture
        // row only sets the capture default.
        if (IsRenderRow(found)) {
            driver->SetDefaultRenderEndpoint(endpoint);
            driver->RestoreListenToDevice();
        } else {
            driver->SetDefaultCaptureEndpoint(endpoint);
        }
    }
    // The clicked control is checked in its group without redraw, and the window is invalidated at
    // the end.
    if (CxSkinRadioButton* control = AsRadio(FindControl(mark))) control->CheckInGroup(FALSE);
    // An icon click makes its endpoint the default as well: the marks follow the driver's
    // defaults, not the control that was clicked.
    if (endpoint != kLedLightEndpoint) RefreshDefaultMarks(FALSE);
    if (auto* main = dynamic_cast<CMainHandler*>(GetMainHandler())) {
        if (endpoint == kLedLightEndpoint) {
            // The LED panel is named directly, and every other endpoint asks the driver for its
            // panel name.
            main->ShowSidePanel(kLedLightPanel, 0);
        } else if (driver != nullptr) {
            main->ShowSidePanel(driver->GetEndpointPanelName(endpoint), 0);
        }
    }
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
    return TRUE;
}

void CPanelDeviceListHandler::ShowJackMenu(const std::wstring& iconName)
{
    // Any earlier jack menu is destroyed first, so at most one exists.
    CloseJackMenu();
    auto* dialog = dynamic_cast<CxSkinDialog*>(m_pWindow != nullptr ? m_pWindow->GetHostLayer() : nullptr);
    CxSkinCtrl* icon = FindControl(iconName);
    if (dialog == nullptr || icon == nullptr) return;
    m_pJackMenu = new CxSkinMenu;
    // The menu's handler reaches the main window's handler through the main dialog.
    if (IHandler* handler = AppServices().CreateHandler(kJackMenuHandler)) {
        handler->SetWindow(dialog->GetLayerPart());
        m_pJackMenu->AttachHandler(handler);
    }
    // On a failed load, DestroyPopupMenu frees the half-built menu and clears m_pJackMenu.
    if (!LoadPopupMenu(*m_pJackMenu, dialog, iconName)) {
        DestroyPopupMenu(m_pJackMenu);
        return;
    }
    FilterJackMenu();
    RECT rect{};
    icon->GetRectInHost(&rect);
    // The menu opens at the icon's centre, converted from the host window's client coordinates to
    // the screen.
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ::ClientToScreen(icon->GetHostHwnd(), &point);
    m_pJackMenu->TrackPopup(point.x, point.y);
}

void CPanelDeviceListHandler::FilterJackMenu()
{
    IDriverInstance* driver = GetDriverInstance();
    if (m_pJackMenu == nullptr || driver == nullptr) return;
    int index = 0;
    // The index advances only past kept items, because RemoveItem shifts the later items down. The
    // loop ends when GetItem returns null.
    while (IxSkinMenuItem* item = m_pJackMenu->GetItem(index)) {
        const std::wstring name = item->GetName();
        // Entries that start another firm's effects interface stay whatever the device supports.
        const bool keep = driver->IsFeatureSupported(name) != 0 || FindLauncherPanel(name) != nullptr;
        if (keep) {
            ++index;
        } else {
            m_pJackMenu->RemoveItem(index);
        }
    }
}
