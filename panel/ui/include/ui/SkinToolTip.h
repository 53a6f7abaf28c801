#pragma once
// The tooltip of one skinned dialog: a small topmost popup that shows the tooltip text of the
// windowless control under the mouse after a delay and paints itself with GDI. Tools are
// keyed by layer and id; a tool covers its layer's whole rectangle.
#include <afxwin.h>

#include <string>
#include <vector>

class CLayerWnd;
class CxSkinDialog;

class CxSkinToolTipInfo : public CObject {
    DECLARE_DYNAMIC(CxSkinToolTipInfo)
public:
    CLayerWnd* pLayer = nullptr;
    int nId = 0;
    CRect rect;  // the layer's rectangle in host coordinates when the tool was added
    BOOL bTextCallback = FALSE;
    std::wstring text;
    int nMaxWidth = 0;
    DWORD textColor = 0xFF000000;
    DWORD backgroundColor = 0xFF000000;
    LPARAM userValue = 0;
};

class CxSkinToolTip : public CWnd {
public:
    static constexpr UINT_PTR kDelayTimer = 1;
    static constexpr UINT_PTR kPollTimer = 2;
    // A colour that stands for the system's tooltip colours.
    static constexpr DWORD kSystemColor = 0xFF000000;

    CxSkinToolTip();
    // Deletes every tool and destroys the window.
    ~CxSkinToolTip() override;

    // Creates the popup owned by the dialog's window; FALSE when creation fails.
    BOOL Create(CxSkinDialog* pOwner);
    // text may be LPSTR_TEXTCALLBACKW; the rectangle is not used (the tool covers its layer).
    BOOL AddTool(CLayerWnd* pLayer, LPCWSTR lpszText, const RECT* pRect, int nId);
    void RemoveTool(CLayerWnd* pLayer, int nId);
    void SetToolText(CLayerWnd* pLayer, LPCWSTR lpszText);
    // The dialog hands every message it pre-translates to the tip.
    void RelayEvent(const MSG* pMsg);
    void Hide();
    void Show(CPoint point, BOOL bExpanded);
    void Activate(CxSkinToolTipInfo* pTool);
    void SetFont(const LOGFONTW& font, BOOL bRedraw);

    virtual CRect CalcWindowRect(CPoint point, const CRect& textRect);
    virtual CRect CalcTextRect(const std::wstring& text, int nMaxWidth);

    // --- state, for the dialog and tests ---------------------------------------------------
    CxSkinToolTipInfo* GetCurrentTool() const { return m_pCurrentTool; }
    BOOL IsHidden() const { return m_bHidden; }
    BOOL IsExpandable() const { return m_bExpandable; }
    BOOL IsExpanded() const { return m_bExpanded; }
    const std::wstring& GetShownText() const { return m_shownText; }
    size_t GetToolCount() const { return m_tools.size(); }
    CPoint GetCursorOffset() const { return m_cursorOffset; }
    HFONT GetFontHandle() const { return m_hFont; }
    BOOL UsesSystemFont() const { return m_bSystemFont; }

protected:
    void OnPaint() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnDestroy() override;
    void OnSettingChange(UINT uFlags, LPCWSTR lpszSection) override;
    int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) override;
    LRESULT OnSetFont(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnGetFont(WPARAM wParam, LPARAM lParam) override;

private:
    CxSkinToolTipInfo* FindTool(CLayerWnd* pLayer, int nId) const;
    // The tool under a point in the owner's client coordinates.
    CxSkinToolTipInfo* ToolFromPoint(CPoint point) const;
    CxSkinToolTipInfo* ToolUnderCursor() const;
    BOOL CursorOverTool(const CxSkinToolTipInfo* pTool) const;
    BOOL CursorInsideTip() const;
    std::wstring GetToolText(const CxSkinToolTipInfo* pTool);
    void SetSystemFont(BOOL bRedraw);
    void DrawExpander(HDC hdc, const CRect& textRect);

    CxSkinDialog* m_pOwner = nullptr;
    CRect m_margins{2, 2, 3, 3};
    int m_nDefaultMaxWidth = 0;
    CPoint m_cursorOffset{0, 20};
    HFONT m_hFont = nullptr;
    LOGFONTW m_logFont{};
    BOOL m_bSystemFont = TRUE;
    UINT m_nTextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_EXTERNALLEADING | DT_NOPREFIX;
    CxSkinToolTipInfo* m_pCurrentTool = nullptr;
    UINT m_nPollPeriod = 500;
    UINT m_nShowLimit = 5000;
    UINT m_nShownTime = 0;
    UINT m_nInitialDelay = 500;
    BOOL m_bHidden = FALSE;
    BOOL m_bExpandable = FALSE;
    BOOL m_bExpanded = FALSE;
    DWORD m_defaultBackgroundColor = kSystemColor;
    DWORD m_defaultTextColor = kSystemColor;
    HWND m_hFocusWnd = nullptr;
    std::vector<CxSkinToolTipInfo*> m_tools;
    std::wstring m_shownText;  // what the tip shows now
};
