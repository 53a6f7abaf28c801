#include "shell/UIDialog.h"

#include "shell/AppServices.h"
#include "shell/BaseHandler.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MainHandler.h"
#include "base/Helpers.h"
#include "markup/NmlController.h"
#include "ui/SkinCtrl.h"

namespace {

INmlController* g_markupController = nullptr;

}  // namespace

INmlController* GetShellMarkupController()
{
    return g_markupController != nullptr ? g_markupController : AppServices().GetNmlController();
}

void SetShellMarkupController(INmlController* pController) { g_markupController = pController; }

std::wstring SkinMarkupPath(const wchar_t* name)
{
    return FormatString(L"%s%s.nml", AppServices().GetSkinFolder().c_str(), name);
}

CUIDialog::CUIDialog(UINT nIDTemplate, CWnd* pParentWnd) : CxSkinDialog(nIDTemplate, pParentWnd) {}

std::wstring CUIDialog::GetProperty(const std::wstring& key) const
{
    const auto it = m_properties.find(key);
    return it != m_properties.end() ? it->second : std::wstring();
}

BOOL CUIDialog::PostUniqueMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without a window the filter would match every window of the thread.
    if (m_hWnd == nullptr) return FALSE;
    MSG queued;
    while (::PeekMessageW(&queued, m_hWnd, message, message, PM_REMOVE)) {
    }
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

void CUIDialog::RefreshPosition()
{
    if (!IsWindowVisible()) return;
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW);
    SetWindowPos(nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW);
    CLayerDialog::Invalidate(TRUE);
}

BOOL CUIDialog::OnInitDialog()
{
    CxSkinDialog::OnInitDialog();
    CGlimmoraDlg* main = CGlimmoraDlg::GetMainDialog();
    if (main != nullptr && main != this) main->RegisterChildDialog(this);

    if (!m_markupPath.empty()) {
        INmlController* controller = GetShellMarkupController();
        const BOOL loaded = controller != nullptr &&
                            controller->CreateWindowFromFile(m_markupPath, static_cast<CxSkinObject*>(this), nullptr);
        if (loaded && GetHandler() != nullptr) {
            GetHandler()->InitUI();
        } else {
            PostMessage(WM_COMMAND, IDCANCEL, 0);
        }
    }
    CenterWindow();
    if (!GetAutoHide()) CLayerDialog::Invalidate(TRUE);
    return TRUE;
}

void CUIDialog::OnDestroy()
{
    CGlimmoraDlg* main = CGlimmoraDlg::GetMainDialog();
    if (main != nullptr && main != this) main->UnregisterChildDialog(this);
    CxSkinDialog::OnDestroy();
}

LRESULT CUIDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (wParam != 0) {
        switch (message) {
            case UM_HANDLER_INITUI: {
                // Compared as a value before it is used: the handler may be gone.
                auto* handler = reinterpret_cast<IHandler*>(wParam);
                if (IsInitUITarget(handler)) handler->InitUI();
                break;
            }
            case UM_REPAINT_OWN_LAYER: {
                // The control may belong to another dialog, or be gone already.
                auto* layer = reinterpret_cast<CLayerWnd*>(wParam);
                if (CLayerWnd::IsLiveLayer(layer) && GetLayerPart()->IsDescendant(layer)) {
                    if (auto* control = dynamic_cast<CxSkinCtrl*>(layer)) control->Invalidate(FALSE);
                }
                break;
            }
            case UM_SETTING_CHANGED:
                if (auto* main = dynamic_cast<IMainHandler*>(GetHandler())) {
                    main->OnSettingChanged(reinterpret_cast<const wchar_t*>(wParam), static_cast<int>(lParam));
                }
                break;
            case UM_REPAINT_LAYER: {
                // Any live control: the caret's repaint is asked of the handler's window,
                // which need not be the dialog that holds the text box.
                auto* layer = reinterpret_cast<CLayerWnd*>(wParam);
                if (CLayerWnd::IsLiveLayer(layer)) {
                    if (auto* control = dynamic_cast<CxSkinCtrl*>(layer)) control->Invalidate(FALSE);
                }
                break;
            }
            default:
                break;
        }
    }
    const LRESULT result = CxSkinDialog::WindowProc(message, wParam, lParam);
    if (message == WM_WINDOWPOSCHANGED && lParam != 0 &&
        (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW) != 0 && ::IsWindow(m_hWnd)) {
        // The picture was drawn while the window was still hidden, and wine drops what a hidden
        // layered window is given: the window showed nothing (a prompt seemed to open behind
        // the main window) until something repainted it. Give it the picture once shown.
        CLayerDialog::Invalidate(TRUE);
    }
    return result;
}
