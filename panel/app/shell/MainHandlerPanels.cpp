// The main handler's side area (one side panel at a time, loaded from markup and kept in a
// cache when its handler asks) and its page area (status or profile page).
#include "shell/MainHandler.h"

#include <shellapi.h>

#include <utility>

#include "EffectLaunchers.h"
#include "base/Helpers.h"
#include "base/PanelClock.h"
#include "device/DriverInstance.h"
#include "markup/NmlController.h"
#include "markup/NmlWindow.h"
#include "panels/ItemAnimation.h"
#include "panels/PanelFlipRenderer.h"
#include "panels/SkinPanel.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/AutoRotation.h"
#include "shell/EffectLauncher.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MessageBox.h"
#include "shell/UIDialog.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinDialog.h"

namespace {

// Expanded from the environment before each launch.
const wchar_t kLauncherPath[] = L"%ProgramFiles%\\Nahimic\\Nahimic2\\UserInterface\\Nahimic2UILauncher.exe";
// ShellExecuteW reports failure with values up to 32. An injected launcher's result is judged by
// the same limit.
constexpr INT_PTR kShellExecuteFailed = 32;

// Function-local static that stays empty until SetEffectLauncherFunction fills it. While it is
// empty, launches go through ShellExecuteW.
EffectLauncherFunction& EffectLauncher()
{
    static EffectLauncherFunction function;
    return function;
}

INT_PTR StartEffectLauncher(const std::wstring& path, const wchar_t* arguments)
{
    if (EffectLauncher()) return EffectLauncher()(path, arguments);
    return reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, nullptr, path.c_str(), arguments, nullptr, SW_SHOWNORMAL));
}

// The LED panel is exempt from the feature check at start-up and is refreshed without looking at
// endpoint state.
const wchar_t kLedPanel[] = L"PanelLEDLight";
// How long a re-initialisation gives the library to list the endpoints again.
constexpr DWORD kReinitialiseWaitMs = 300;
// The skin object a side panel layer belongs to.
IHandler* HandlerOf(CLayerWnd* panel)
{
    // A null panel, or one without a skin object, gives a null handler.
    CxSkinObject* object = panel != nullptr ? CxSkinObject::FromLayer(panel) : nullptr;
    return object != nullptr ? object->GetHandler() : nullptr;
}

// Children go first, then the layer itself. The caller must drop or replace every pointer to the
// panel afterwards.
void DestroyPanel(CLayerWnd* panel)
{
    panel->DestroyChildren();
    delete panel;
}

}  // namespace

// Applies to every later launch. Passing an empty function returns launches to ShellExecuteW.
void SetEffectLauncherFunction(EffectLauncherFunction function) { EffectLauncher() = std::move(function); }

IHandler* CMainHandler::SidePanelHandler() const { return HandlerOf(m_pSidePanel); }

void CMainHandler::PublishSidePanelHandler()
{
    // When the host layer is not that dialog type, nothing is published. With no side panel, a
    // null handler is published.
    if (auto* dialog = dynamic_cast<CGlimmoraDlg*>(m_pWindow != nullptr ? m_pWindow->GetHostLayer() : nullptr))
        dialog->SetSidePanelHandler(SidePanelHandler());
}

std::wstring CMainHandler::SidePanelControlName() const
{
    auto* control = dynamic_cast<CxSkinCtrl*>(m_pSidePanel);
    return control != nullptr ? control->GetName() : std::wstring();
}

// Linear search that returns the first entry with the name, or null.
SidePanelCacheEntry* CMainHandler::FindCachedPanel(const std::wstring& name)
{
    for (const auto& entry : m_panelCache) {
        if (entry->name == name) return entry.get();
    }
    return nullptr;
}

void CMainHandler::SaveLastSidePanel()
{
    if (CAppSettings* settings = AppServices().GetSettings()) settings->LastAPOName = m_sidePanelName;
}

// Launcher names start an external program and never become side panels. Otherwise the old panel
// is detached, then either cached (when its handler asks to stay loaded and nForce is 0) or closed
// and destroyed. The new panel comes from the cache or from markup. m_lock is held throughout,
// including the nested LoadSidePanel call.
void CMainHandler::ShowSidePanel(const std::wstring& name, int nForce)
{
    if (const LauncherPanel* launcher = FindLauncherPanel(name)) {
        wchar_t path[MAX_PATH] = {};
        // A path cut short by a long environment value would start something else.
        const DWORD length = ::ExpandEnvironmentStringsW(kLauncherPath, path, MAX_PATH);
        // A failed or oversized expansion yields 0, so the missing-launcher message is shown
        // instead of starting a truncated path.
        const auto result =
            length == 0 || length > MAX_PATH ? INT_PTR{0} : StartEffectLauncher(path, launcher->arguments);
        // For example, ShellExecuteW returning 2 (file not found) shows the message.
        if (result <= kShellExecuteFailed) ShowNahimicMissingMessage();
        return;
    }
    // An empty name never loads. The current name is reloaded only when forced.
    if (name.empty() || (!nForce && name == m_sidePanelName)) return;

    LockEnter(&m_lock);
    IDriverInstance* driver = GetDriverInstance();
    if (m_pSidePanel != nullptr) {
        if (m_pWindow != nullptr) m_pWindow->RemoveChild(m_pSidePanel);
        IHandler* handler = SidePanelHandler();
        // A forced switch destroys even a panel whose handler asks to be kept.
        const bool keep = !nForce && handler != nullptr && handler->KeepPanelLoaded();
        if (!keep) {
            if (handler != nullptr) handler->OnClose();
            // A cached copy of the same panel must not keep a pointer to the deleted one.
            for (auto it = m_panelCache.begin(); it != m_panelCache.end(); ++it) {
                if ((*it)->panel == m_pSidePanel) {
                    m_panelCache.erase(it);
                    break;
                }
            }
            DestroyPanel(m_pSidePanel);
        } else {
            // The panel was already cached under its name, so it is not added twice.
            if (FindCachedPanel(m_sidePanelName) == nullptr) {
                auto entry = std::make_unique<SidePanelCacheEntry>();
                entry->name = m_sidePanelName;
                entry->panel = m_pSidePanel;
                m_panelCache.push_back(std::move(entry));
            }
            // Hidden, not destroyed. The cache entry now holds the only reference to the panel.
            m_pSidePanel->SetVisible(FALSE, TRUE);
        }
        m_pSidePanel = nullptr;
    }
    if (SidePanelCacheEntry* cached = FindCachedPanel(name)) {
        m_pSidePanel = cached->panel;
        if (m_pWindow != nullptr) m_pWindow->AddChild(m_pSidePanel);
        m_pSidePanel->SetVisible(TRUE, TRUE);
        m_sidePanelName = name;
        if (driver != nullptr) driver->SelectDeviceByPanel(name);
        // A cached panel keeps its old state, so InitUI reloads it from the driver.
        if (IHandler* handler = SidePanelHandler()) handler->InitUI();
    } else {
        // On failure m_pSidePanel stays null, and m_sidePanelName keeps the previous name.
        const BOOL loaded = LoadSidePanel(name, m_rcSideArea);
        // Once TRUE, the flag stays TRUE here. RetryInitialSidePanel relies on this flag.
        if (!m_nInitialPanelLoaded) m_nInitialPanelLoaded = loaded;
        // Adding and removing layers draws nothing: without this the old page stays on screen
        // until something else repaints the window (as after a re-initialisation).
        if (m_pWindow != nullptr) m_pWindow->InvalidateRect(&m_rcSideArea, FALSE);
    }
    SaveLastSidePanel();
    PublishSidePanelHandler();
    if ((name == L"MicInENC" || name == L"MicInBeamForming") && driver != nullptr) {
        const CAppSettings* settings = AppServices().GetSettings();
        // The two microphone panels restore the stored listen-to-device value, or 0 when there are
        // no settings.
        driver->SetListenToDevice(driver->EndpointTypeFromName(L"MicIn"),
                                  settings != nullptr ? settings->MicInListenToDevice : 0);
    }
    LockLeave(&m_lock);
}

// The markup path is the skin folder, then "apo", the name and ".nml". A name "X" in folder "S\"
// gives "S\apoX.nml". The parsed root must be a layer window. Only then do the panel pointer and
// name change. The parse element is released either way.
BOOL CMainHandler::LoadSidePanel(const std::wstring& name, const RECT& area)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver != nullptr) driver->SelectDeviceByPanel(name);
    if (IPanelDeviceListHandler* list = DeviceListHandler()) {
        if (name == kLedPanel) {
            list->CheckLEDLightIcon();
        } else {
            list->MarkCurrentEndpoint();
        }
    }
    BOOL result = FALSE;
    auto* dialog = dynamic_cast<CxSkinDialog*>(m_pWindow != nullptr ? m_pWindow->GetHostLayer() : nullptr);
    INmlController* controller = GetShellMarkupController();
    if (dialog != nullptr && controller != nullptr) {
        if (CNmlWindow* element = CNmlWindow::CreateInstance(static_cast<CxSkinObject*>(dialog))) {
            const std::wstring path = FormatString(L"%sapo%s.nml", AppServices().GetSkinFolder().c_str(), name.c_str());
            IxSkinObject* root = controller->ParseInto(path, element, &area);
            if (auto* layer = dynamic_cast<CLayerWnd*>(root)) {
                m_pSidePanel = layer;
                m_sidePanelName = name;
                result = TRUE;
            }
            element->Release();
        }
    }
    // A failed load repaints the whole window.
    if (!result && m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
    // Ends a hover state left over from the panel that was replaced.
    if (dialog != nullptr) dialog->GetLayerPart()->OnMouseMove(0, CPoint(0, 0));
    // Saved even on failure, when m_sidePanelName still holds the previous name.
    SaveLastSidePanel();
    return result;
}

void CMainHandler::ShowInitialSidePanel(IxSkinObject* pParent, const RECT& rect)
{
    IDriverInstance* driver = GetDriverInstance();
    // The area arrives in the coordinates of the embed's parent; the side panel is a child
    // of the main window.
    RECT area = rect;
    // For example, rect (0,0,200,100) under a parent placed at (50,20) in the host becomes
    // (50,20,250,120). A null parent or the main window itself leaves the rect unchanged.
    if (auto* parent = dynamic_cast<CLayerWnd*>(pParent); parent != nullptr && parent != m_pWindow) {
        RECT inHost{};
        parent->GetRectInHost(&inHost);
        ::OffsetRect(&area, inHost.left, inHost.top);
    }
    // With no devices only the area is stored. m_nInitialPanelLoaded stays unset, so a later retry
    // can still load.
    if (driver == nullptr || driver->GetDeviceCount() < 1) {
        if (!::IsRectEmpty(&area)) m_rcSideArea = area;
        return;
    }
    const CAppSettings* settings = AppServices().GetSettings();
    std::wstring name = settings != nullptr ? settings->LastAPOName : std::wstring();
    // A saved panel whose feature is unsupported is dropped. The fallback is the default render
    // endpoint's panel, then the default capture endpoint's.
    if (!name.empty() && name != kLedPanel && !driver->IsFeatureSupported(name)) name.clear();
    if (name.empty()) name = driver->GetEndpointPanelName(driver->GetDefaultRenderEndpointName());
    if (name.empty()) name = driver->GetEndpointPanelName(driver->GetDefaultCaptureEndpointName());
    // An empty rect keeps the stored area. This is how RetryInitialSidePanel's RECT{} reuses the
    // area.
    if (!::IsRectEmpty(&area)) m_rcSideArea = area;
    LockEnter(&m_lock);
    m_nInitialPanelLoaded = LoadSidePanel(name, m_rcSideArea);
    PublishSidePanelHandler();
    LockLeave(&m_lock);
}

// Passes a null parent and an empty rect, so the area stored earlier is used.
void CMainHandler::RetryInitialSidePanel()
{
    if (!m_nInitialPanelLoaded) ShowInitialSidePanel(nullptr, RECT{});
}

// The LED panel is always reinitialised. Other panels are reinitialised only when their endpoint
// reports state 1. Otherwise the default render panel, or the capture panel when there is no
// default render endpoint, replaces them.
void CMainHandler::RefreshSidePanel()
{
    LockEnter(&m_lock);
    IDriverInstance* driver = GetDriverInstance();
    if (m_pSidePanel != nullptr && driver != nullptr) {
        if (m_sidePanelName == kLedPanel) {
            if (IHandler* handler = SidePanelHandler()) handler->InitUI();
        } else {
            const std::wstring endpoint = driver->EndpointNameFromType(driver->EndpointTypeFromPrefix(m_sidePanelName));
            if (driver->GetEndpointState(endpoint) == 1) {
                if (IHandler* handler = SidePanelHandler()) handler->InitUI();
            } else {
                std::wstring panel = driver->GetEndpointPanelName(driver->GetDefaultRenderEndpointName());
                if (driver->GetDefaultRenderEndpointName().empty())
                    panel = driver->GetEndpointPanelName(driver->GetDefaultCaptureEndpointName());
                ShowSidePanel(panel, 0);
            }
        }
    }
    LockLeave(&m_lock);
}

// After a device change the profile highlight gets 0 and the page is refreshed. Otherwise the
// highlight gets 1 without a refresh.
void CMainHandler::RefreshPanels(int nAfterDeviceChange)
{
    InitUI();
    if (CxSkinCtrl* list = FindControl(L"PanelDeviceList")) {
        if (IHandler* handler = list->GetHandler()) handler->InitUI();
    }
    if (m_nPage == 1 && m_pStatusHandler != nullptr) {
        m_pStatusHandler->InitUI();
    } else if (m_nPage == 2) {
        if (IProfilePanelHandler* profile = ProfileHandler()) {
            profile->ClearSelectedProfile();
            profile->MarkListForRebuild();
            profile->HighlightMatchingProfile(nAfterDeviceChange ? 0 : 1);
            if (nAfterDeviceChange) profile->Refresh();
        }
    }
    RefreshSidePanel();
}

// Any page other than 1 refreshes the profile page.
void CMainHandler::RefreshAll()
{
    InitUI();
    if (m_nPage == 1) {
        if (m_pStatusHandler != nullptr) m_pStatusHandler->InitUI();
    } else if (IProfilePanelHandler* profile = ProfileHandler()) {
        profile->Refresh();
    }
}

// An endpoint named "E" opens the panel "ESetting".
void CMainHandler::OnShowSettingPanel(int nEndpointType)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return;
    const std::wstring endpoint = driver->EndpointNameFromType(nEndpointType);
    if (!endpoint.empty()) ShowSidePanel(endpoint + L"Setting", 0);
}

void CMainHandler::OnShowSurroundPanel(int nEndpointType)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return;
    const std::wstring endpoint = driver->EndpointNameFromType(nEndpointType);
    if (endpoint.empty()) return;
    const std::wstring speakers = endpoint + L"QeltSurroundSpeakers";
    const std::wstring headphone = endpoint + L"QeltSurroundHeadPhone";
    std::vector<std::wstring> candidates;
    // Types 1 and 12 prefer the speaker panel, and type 7 prefers the headphone panel. Any other
    // type has no candidates and shows nothing. The first supported candidate wins.
    if (nEndpointType == 1 || nEndpointType == 12) candidates = {speakers, headphone};
    if (nEndpointType == 7) candidates = {headphone, speakers};
    for (const std::wstring& candidate : candidates) {
        if (driver->IsFeatureSupported(candidate)) {
            ShowSidePanel(candidate, 0);
            return;
        }
    }
}

// m_nPage changes even when a page control is missing. A successful Direct3D flip ends the switch.
// If the flip fails, the page is filled again below and the item animation or plain visibility
// does the switch.
void CMainHandler::SwitchPanel(int nPage, int nAnimate)
{
    m_nPage = nPage;
    CxSkinCtrl* status = FindControl(L"PanelStatus");
    CxSkinCtrl* profile = FindControl(L"PanelProfile");
    if (status != nullptr) m_pStatusHandler = status->GetHandler();
    if (profile != nullptr) m_pProfileHandler = profile->GetHandler();
    if (status == nullptr || profile == nullptr) return;
    auto* profilePanel = dynamic_cast<IxSkinPanel*>(profile);
    if (nAnimate && profilePanel != nullptr && profilePanel->GetAnimateStyle() == kAnimateD3D &&
        FlipPages(status, profile, nPage))
        return;
    if (nPage == 1) {
        if (m_pStatusHandler != nullptr) m_pStatusHandler->InitUI();
        status->SetVisible(TRUE, FALSE);
        if (nAnimate) RunItemAnimation(profile, FALSE);
        profile->SetVisible(FALSE, !nAnimate);
    } else {
        RefreshProfilePage();
        if (nAnimate) RunItemAnimation(profile, TRUE);
        status->SetVisible(FALSE, !nAnimate);
    }
}

// The selection is cleared through the profile interface, then the handler taken from the control
// reinitialises the page.
void CMainHandler::RefreshProfilePage()
{
    if (IProfilePanelHandler* handler = ProfileHandler()) handler->ClearSelectedProfile();
    if (m_pProfileHandler != nullptr) m_pProfileHandler->InitUI();
}

// Returns FALSE before touching visibility when Direct3D cannot start. Input is blocked only while
// the flip runs.
BOOL CMainHandler::FlipPages(CxSkinCtrl* status, CxSkinCtrl* profile, int nPage)
{
    // The page that comes is filled before the flip draws it.
    if (nPage == 1) {
        if (m_pStatusHandler != nullptr) m_pStatusHandler->InitUI();
    } else {
        RefreshProfilePage();
    }
    CPanelFlipRenderer renderer;
    renderer.SetPanels(status, profile);
    if (CxSkinCtrl* button = FindControl(L"PanelSwitchButton")) renderer.SetSwitchButton(button);
    if (!renderer.Initialize()) {
        // No Direct3D here: the item animation does the switch.
        renderer.ReleaseDevice();
        return FALSE;
    }
    CLayerWnd* host = m_pWindow != nullptr ? m_pWindow->GetHostLayer() : nullptr;
    if (host != nullptr) host->SetInputBlocked(TRUE);
    const BOOL flipped = renderer.Flip(nPage == 1);
    renderer.ReleaseDevice();
    if (flipped) {
        // For page 1 the profile panel leaves and the status panel enters.
        CxSkinCtrl* left = nPage == 1 ? profile : status;
        CxSkinCtrl* entered = nPage == 1 ? status : profile;
        left->SetVisible(FALSE, FALSE);
        entered->SetVisible(TRUE, FALSE);
    }
    // The whole window again: nothing of the flip's frames may stay, and a flip that could not
    // draw cleanly leaves the switch to the 2D animation.
    if (host != nullptr) {
        host->SetInputBlocked(FALSE);
        host->InvalidateRect(nullptr, TRUE);
    }
    FlushMouseMessages();
    return flipped;
}

// Any page other than 1 switches to page 1, always animated.
void CMainHandler::TogglePage() { SwitchPanel(m_nPage == 1 ? 2 : 1, 1); }

void CMainHandler::ClearPanelCache()
{
    LockEnter(&m_lock);
    for (const auto& entry : m_panelCache) {
        // The shown panel is still attached, so it is only removed from the cache, not destroyed.
        if (entry->panel != m_pSidePanel) DestroyPanel(entry->panel);
    }
    m_panelCache.clear();
    LockLeave(&m_lock);
}

void CMainHandler::ReloadSidePanel()
{
    ClearPanelCache();
    // With the cache empty, the forced call destroys the current panel and parses it again from
    // markup.
    ShowSidePanel(m_sidePanelName, 1);
}

void CMainHandler::StopActivePreviews()
{
    // The shown page and every kept one: no virtual-speaker page may turn on its own while a
    // profile writes the layout. The shown page stores manual; a kept page keeps its stored
    // direction and turns again when it is shown next.
    if (auto* rotation = dynamic_cast<IAutoRotation*>(SidePanelHandler())) rotation->StopAutoRotation(TRUE);
    for (const auto& entry : m_panelCache) {
        if (entry->panel == m_pSidePanel) continue;
        if (auto* rotation = dynamic_cast<IAutoRotation*>(HandlerOf(entry->panel))) rotation->StopAutoRotation(FALSE);
    }
    // A speaker test that is still playing is stopped too.
    if (m_speakerTest.IsPlaying()) StopSpeakerTest(1);
}

// Previews stop before the factory reset, so no page writes during it. A failed reset ends here.
// Each missing endpoint then costs one 300 ms wait and one device-list refresh before the panels
// are rebuilt.
void CMainHandler::Reinitialise()
{
    CxSkinCtrl* profile = FindControl(L"PanelProfile");
    IProfilePanelHandler* handler =
        profile != nullptr ? dynamic_cast<IProfilePanelHandler*>(profile->GetHandler()) : nullptr;
    IDriverInstance* driver = GetDriverInstance();
    if (handler == nullptr || driver == nullptr) return;
    StopActivePreviews();
    if (!handler->RestoreFactoryDefault()) return;
    // The library may still be re-listing the endpoints after the reset.
    if (driver->GetCurrentEndpointName().empty()) {
        PanelClock().Sleep(kReinitialiseWaitMs);
        driver->RefreshDeviceList();
        SelectDefaultDevices();
    }
    driver->UpdateDefaultDevices();
    std::wstring endpoint = driver->GetDefaultRenderEndpointName();
    if (endpoint.empty()) {
        PanelClock().Sleep(kReinitialiseWaitMs);
        driver->UpdateDefaultDevices();
        driver->RefreshDeviceList();
        endpoint = driver->GetDefaultRenderEndpointName();
    }
    if (!endpoint.empty()) {
        ShowSidePanel(driver->GetEndpointPanelName(endpoint), 0);
        if (IPanelDeviceListHandler* list = DeviceListHandler()) list->RefreshDefaultMarks(TRUE);
    }
    RefreshSidePanel();
    if (m_nPage == 1) {
        if (m_pStatusHandler != nullptr) m_pStatusHandler->InitUI();
    } else {
        RefreshProfilePage();
    }
}

void CMainHandler::SelectDefaultDevices()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return;
    // Each step tries the first name and uses the second only when the first returns false.
    if (!driver->SelectDeviceByPanel(L"SpeakerVol")) driver->SelectDeviceByPanel(L"SpeakerQuarterVol");
    if (!driver->SetDefaultRenderEndpoint(L"Speaker")) driver->SetDefaultRenderEndpoint(L"SpeakerQuarter");
    if (!driver->SetDefaultCaptureEndpoint(L"MicIn")) driver->SetDefaultCaptureEndpoint(L"DesktopMic");
}

void CMainHandler::CloseDeviceListPopup()
{
    if (IPanelDeviceListHandler* list = DeviceListHandler()) list->CloseJackMenu();
}
