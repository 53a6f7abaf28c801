/*
 * Wraps the common-controls tooltip window. Create makes a topmost popup of the tooltip class.
 * AddTool and DelTool register or remove a tool by sending a tool-info record that names the tool
 * by its window and ID.
 */
#include "classlib/ToolTipCtrl.h"

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {
TTTOOLINFOW MakeToolInfo(CWnd* pWnd, UINT_PTR nIDTool)
{
    TTTOOLINFOW info{};
    // A tool is identified by hwnd plus uId, so DelTool must pass the same window and ID that
    // AddTool was given.
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = pWnd != nullptr ? pWnd->m_hWnd : nullptr;
    info.uId = nIDTool;
    return info;
}
}  // namespace

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&init);
    return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP | dwStyle,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr, nullptr);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCWSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    TTTOOLINFOW info = MakeToolInfo(pWnd, nIDTool);
    // TTF_SUBCLASS lets the tooltip watch the tool window's mouse messages itself, so nothing has
    // to relay them.
    info.uFlags = TTF_SUBCLASS;
    if (lpRectTool != nullptr) {
        info.rect = *lpRectTool;
    } else if (pWnd != nullptr) {
        ::GetClientRect(pWnd->m_hWnd, &info.rect);
    }
    // A null text asks for the text by callback each time the tip is shown.
    info.lpszText = const_cast<LPWSTR>(lpszText != nullptr ? lpszText : LPSTR_TEXTCALLBACKW);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    TTTOOLINFOW info = MakeToolInfo(pWnd, nIDTool);
    SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}
