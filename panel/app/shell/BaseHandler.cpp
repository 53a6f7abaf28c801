/*
 * Supplies what every panel handler shares: finding controls by name or ID in its layered window
 * tree, writing endpoint switches through the driver-access object and telling the main handler,
 * posting messages that open endpoint panels, stopping the speaker test, and the edit menu of text
 * boxes. ShowTextBoxMenu records which text box owns the menu, and OnTextBoxMenuCommand acts only
 * for that owner. TranslatePanelTexts turns control texts back into keys or forward into the
 * loaded language; a language switch needs both passes around the table reload.
 */
#include "shell/BaseHandler.h"

#include "shell/AppServices.h"
#include "shell/MainHandler.h"
#include "shell/PopupMenu.h"
#include "device/DriverInstance.h"
#include "ui/SkinButton.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinDialog.h"
#include "ui/SkinMenu.h"
#include "ui/SkinTextBox.h"

// The only item names OnTextBoxMenuCommand passes on to a text box; any other name is ignored.
const wchar_t* const kTextBoxMenuItems[5] = {L"TextBox_Cut", L"TextBox_Copy", L"TextBox_Paste", L"TextBox_Delete",
                                             L"TextBox_SelectAll"};

namespace {

constexpr DWORD kStopSpeakerTestTimeoutMs = 5000;
const wchar_t kTextBoxMenuMarkup[] = L"MenuTextBox";

// Writes a switch or setting of the current endpoint as a 32-bit integer; the result is not used.
void WriteSwitch(const wchar_t* key, int value)
{
    if (IDriverInstance* driver = GetDriverInstance()) driver->SetProperty(key, &value, 1, 4, nullptr, 0, 0);
}

// Children that are plain layers rather than skin controls are skipped by every walk below.
CxSkinCtrl* AsControl(CLayerWnd* layer)
{
    return layer->IsKindOf(RUNTIME_CLASS(CxSkinCtrl)) ? static_cast<CxSkinCtrl*>(layer) : nullptr;
}

// Depth-first in child order: a container's own name is tested before its children, and the first
// match wins when names repeat.
CxSkinCtrl* FindControlBelow(CLayerWnd* parent, const std::wstring& name)
{
    for (CLayerWnd* child = parent->GetFirstChild(); child != nullptr; child = parent->GetNextChild(child)) {
        CxSkinCtrl* control = AsControl(child);
        if (control == nullptr) continue;
        if (control->GetName() == name) return control;
        if (control->IsContainer()) {
            if (CxSkinCtrl* found = FindControlBelow(control, name)) return found;
        }
    }
    return nullptr;
}

// Containers are searched but never matched themselves; only leaf controls are compared by ID.
const CxSkinCtrl* FindControlById(CLayerWnd* parent, int id)
{
    for (CLayerWnd* child = parent->GetFirstChild(); child != nullptr; child = parent->GetNextChild(child)) {
        const CxSkinCtrl* control = AsControl(child);
        if (control == nullptr) continue;
        if (control->IsContainer()) {
            if (const CxSkinCtrl* found = FindControlById(child, id)) return found;
        } else if (child->GetId() == id) {
            return control;
        }
    }
    return nullptr;
}

}  // namespace

CBaseHandler::~CBaseHandler() { DestroyPopupMenu(m_pTextBoxMenu); }

// The repaint is posted to the window rather than done here; answers 0 when the text box is not
// found.
int CBaseHandler::OnTextBoxCaretTimer(const std::wstring& name)
{
    CxSkinCtrl* textBox = FindControl(name);
    if (textBox == nullptr) return 0;
    m_pWindow->PostMessage(UM_REPAINT_LAYER, reinterpret_cast<WPARAM>(textBox), 0);
    return 1;
}

CxSkinCtrl* CBaseHandler::FindControl(const std::wstring& name) const
{
    return m_pWindow != nullptr ? FindControlBelow(m_pWindow, name) : nullptr;
}

std::wstring CBaseHandler::GetControlNameById(int nId) const
{
    if (m_pWindow == nullptr) return {};
    const CxSkinCtrl* control = FindControlById(m_pWindow, nId);
    return control != nullptr ? control->GetName() : std::wstring();
}

// The handler of the skin dialog that hosts this window; null when there is no window or the host
// is not a skin dialog.
IHandler* CBaseHandler::GetMainHandler() const
{
    if (m_pWindow == nullptr) return nullptr;
    auto* dialog = dynamic_cast<CxSkinDialog*>(m_pWindow->GetHostLayer());
    return dialog != nullptr ? dialog->GetHandler() : nullptr;
}

void CBaseHandler::UpdateControlEnabled(const std::wstring& name, int nRedraw)
{
    if (CxSkinCtrl* control = FindControl(name)) control->EnableWindow(IsControlEnabled(name), nRedraw);
}

// This handler's own name picks the endpoint type, whereas the surround panel below uses the
// driver's current endpoint.
void CBaseHandler::OpenEndpointSettingPanel()
{
    IDriverInstance* driver = GetDriverInstance();
    if (m_pWindow == nullptr || driver == nullptr) return;
    m_pWindow->PostMessage(UM_SHOW_SETTING_PANEL, static_cast<WPARAM>(driver->EndpointTypeFromPrefix(m_name)), 0);
}

void CBaseHandler::OpenEndpointSurroundPanel()
{
    IDriverInstance* driver = GetDriverInstance();
    if (m_pWindow == nullptr || driver == nullptr) return;
    const int type = driver->EndpointTypeFromPrefix(driver->GetCurrentEndpointName());
    m_pWindow->PostMessage(UM_SHOW_SURROUND_PANEL, static_cast<WPARAM>(type), 0);
}

// Does nothing unless a test is playing; with nKeepListener zero the listener is detached first so
// it hears nothing of the stop, and the stop waits at most 5000 ms on the worker.
void CBaseHandler::StopSpeakerTest(int nKeepListener)
{
    auto* main = dynamic_cast<IMainHandler*>(GetMainHandler());
    if (main == nullptr) return;
    CSpeakerTestSequencer& test = main->GetSpeakerTest();
    if (!test.IsPlaying()) return;
    if (!nKeepListener) test.SetListener(nullptr);
    test.StopOnWorker(kStopSpeakerTestTimeoutMs);
}

void CBaseHandler::ShowMainContent(int nOn)
{
    if (CxSkinCtrl* content = FindControl(L"MainContent")) content->SetVisible(nOn, FALSE);
    if (CxSkinCtrl* warning = FindControl(L"WarningContent")) warning->SetVisible(!nOn, FALSE);
}

void CBaseHandler::ShowGreyContent(int nBlocked)
{
    if (CxSkinCtrl* grey = FindControl(L"GreyMainContent")) grey->SetEnabledFlag(!nBlocked);
    if (CxSkinCtrl* warning = FindControl(L"WarningContent")) warning->SetVisible(nBlocked, FALSE);
}

void CBaseHandler::NotifySettingChanged(const wchar_t* key, int nRefresh) const
{
    if (auto* main = dynamic_cast<IMainHandler*>(GetMainHandler())) main->OnSettingChanged(key, nRefresh);
}

// Both switches are written before the main handler is told, so it refreshes against the new
// values.
void CBaseHandler::DisableSurroundHeadphone()
{
    WriteSwitch(L"Enable_VESKOR_HPSPK_LFX", 0);
    WriteSwitch(L"GFSControl", 0);
    NotifySettingChanged(L"Enable_VESKOR_HPSPK_LFX", 1);
}

void CBaseHandler::DisableDTSSurroundSensation()
{
    WriteSwitch(L"Enable_SURRSENS_LFX", 0);
    NotifySettingChanged(L"Enable_SURRSENS_LFX", 1);
    WriteSwitch(L"GFSControl", 1);
}

// virtualSpeakers stays 0 when there is no driver or the read leaves it unset, and channel copy is
// then switched off; a nonzero Enable_SS_LFX keeps it.
void CBaseHandler::DisableChannelCopyUnlessVirtual()
{
    WriteSwitch(L"GFSControl", 0);
    IDriverInstance* driver = GetDriverInstance();
    int virtualSpeakers = 0;
    if (driver != nullptr) driver->GetProperty(L"Enable_SS_LFX", &virtualSpeakers, 1, 4, nullptr, 0, 0, 1, 0);
    if (virtualSpeakers == 0) DisableChannelCopy();
}

void CBaseHandler::DisableChannelCopy()
{
    WriteSwitch(L"Enable_Channel_COPY_LFX", 0);
    NotifySettingChanged(L"Enable_Channel_COPY_LFX", 1);
}

void CBaseHandler::DisableNeoPC()
{
    WriteSwitch(L"Enable_NEOPC_LFX", 0);
    NotifySettingChanged(L"Enable_NEOPC_LFX", 1);
}

void CBaseHandler::DisableENC()
{
    WriteSwitch(L"Enable_ENC_LFX", 0);
    NotifySettingChanged(L"Enable_ENC_LFX", 1);
}

// Any previous menu is destroyed first, so a handler has at most one text box menu at a time.
void CBaseHandler::ShowTextBoxMenu(const std::wstring& textBoxName)
{
    DestroyPopupMenu(m_pTextBoxMenu);
    m_pTextBoxMenu = new CxSkinMenu;
    CxSkinCtrl* control = FindControl(textBoxName);
    auto* textBox = dynamic_cast<IxSkinTextBox*>(control);
    if (textBox == nullptr) return;
    // The text box shows its selection without a caret while the menu is open.
    control->SetFocus();
    control->KillFocus();
    m_pTextBoxMenu->SetListener(this);
    // When the markup fails to load, the menu is destroyed and no owner is recorded, so no command
    // is acted on.
    if (!LoadPopupMenu(*m_pTextBoxMenu, m_pWindow->GetHostWnd(), kTextBoxMenuMarkup)) {
        DestroyPopupMenu(m_pTextBoxMenu);
        return;
    }
    SetTextBoxMenuItemStates(textBox->CanPaste(), textBox->HasSelection());
    RECT rect{};
    control->GetRectInHost(&rect);
    const POINT at = textBox->GetMenuPoint();
    // The text box's menu point is relative to its rectangle in the host; the sum is converted to
    // screen coordinates.
    POINT point{rect.left + at.x, rect.top + at.y};
    ::ClientToScreen(control->GetHostHwnd(), &point);
    // Owner and menu name are both the text box name, which OnTextBoxMenuCommand compares before
    // acting.
    m_textBoxMenuOwner = textBoxName;
    m_pTextBoxMenu->SetMenuName(textBoxName);
    m_pTextBoxMenu->TrackPopup(point.x, point.y);
}

// Items are only disabled here: Paste when nothing can be pasted, Cut and Copy when nothing is
// selected.
void CBaseHandler::SetTextBoxMenuItemStates(BOOL bCanPaste, BOOL bHasSelection)
{
    if (m_pTextBoxMenu == nullptr) return;
    if (!bCanPaste) m_pTextBoxMenu->EnableItem(L"TextBox_Paste", FALSE);
    if (!bHasSelection) {
        m_pTextBoxMenu->EnableItem(L"TextBox_Cut", FALSE);
        m_pTextBoxMenu->EnableItem(L"TextBox_Copy", FALSE);
    }
}

void CBaseHandler::OnTextBoxMenuCommand(const std::wstring& menuName, int nItemId, const std::wstring& itemName)
{
    // Commands from another menu, or arriving after the owner was cleared, are ignored.
    if (m_textBoxMenuOwner.empty() || menuName != m_textBoxMenuOwner) return;
    CxSkinCtrl* control = FindControl(m_textBoxMenuOwner);
    auto* textBox = dynamic_cast<IxSkinTextBox*>(control);
    if (textBox != nullptr) {
        // ID 0 with no name is the menu closing without a choice; the text box then loses focus.
        if (nItemId == 0 && itemName.empty()) {
            control->OnKillFocus(nullptr);
        } else {
            for (const wchar_t* item : kTextBoxMenuItems) {
                if (itemName != item) continue;
                textBox->ExecuteCommand(itemName);
                break;
            }
        }
    }
    // Cleared in every case, so a repeated command for the same menu does nothing.
    m_textBoxMenuOwner.clear();
}

// nForward 0 turns texts back into their keys under the loaded table and nonzero translates them
// under it; a container's children are handled before its own text.
void TranslatePanelTexts(CLayerWnd* pPanel, int nForward)
{
    if (pPanel == nullptr) return;
    const IAppServices& app = AppServices();
    const auto lookUp = [&](const std::wstring& text) {
        return nForward ? app.GetLanguageString(text) : app.FindLanguageKey(text);
    };
    for (CLayerWnd* child = pPanel->GetFirstChild(); child != nullptr; child = pPanel->GetNextChild(child)) {
        CxSkinCtrl* control = AsControl(child);
        if (control == nullptr) continue;
        if (control->IsContainer()) TranslatePanelTexts(control, nForward);
        // A text goes by the key it was translated from, never by a reverse look-up of the
        // text: keys that share a text in the old language part again in the new one. A text
        // that code replaced since, or that came from no key, stays as it is.
        const std::wstring& key = control->GetTextKey();
        const std::wstring text = control->GetText();
        if (control->IsTextRetranslated() && !key.empty() && !text.empty()) {
            // Backward, a text reverts only while it still equals its key's current translation,
            // so a label that code has changed keeps its text.
            if (!nForward) {
                if (text == app.GetLanguageString(key)) control->SetText(key);
            } else if (text == key) {
                const std::wstring translated = app.GetLanguageString(key);
                if (!translated.empty()) {
                    control->SetText(translated);
                    if (control->IsAutoSize()) control->SizeToContent();
                }
            }
        }
        // The markup keeps the key a tooltip was translated from; translate that again.
        const std::wstring tipSource =
            !control->GetToolTipKey().empty() ? control->GetToolTipKey() : control->GetToolTipText();
        // Tooltips are only translated forward, from their kept key or else their text.
        if (nForward && !tipSource.empty()) {
            const std::wstring tip = app.TranslateText(tipSource);
            control->SetToolTipTextOfTool(tip);
            control->SetToolTipText(tip);
        }
        // A button's checked-state tooltip is looked up in both directions; forward, a checked
        // button shows it as its current tooltip.
        auto* button = dynamic_cast<CxSkinButton*>(control);
        if (button != nullptr && !button->GetCheckToolTipText().empty()) {
            const std::wstring checkTip = lookUp(button->GetCheckToolTipText());
            if (!checkTip.empty()) {
                button->SetCheckToolTipText(checkTip);
                if (nForward && button->GetCheck()) control->SetToolTipTextOfTool(checkTip);
            }
        }
    }
}
