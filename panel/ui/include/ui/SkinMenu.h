#pragma once
// The popup menu of the skinned user interface: a skinned dialog that lists menu items, draws
// itself into its layered back buffer with an outline that may carry a small pointer toward
// the point it was opened at, highlights the item under the mouse with a fade-in, opens
// submenus beside their items, and tells its listener which item was chosen when it hides.
#include <memory>
#include <string>
#include <vector>

#include "ui/SkinDialog.h"
#include "ui/SkinMenuItem.h"

class IxSkinMenuListener;

enum MenuTrackingAlign { kAlignRight = 0, kAlignAbove = 1, kAlignBelow = 2 };

class IxSkinMenu {
public:
    virtual void AddItem(CxSkinMenuItem* pItem) = 0;
    virtual IxSkinMenuItem* GetItem(int nIndex) = 0;
    virtual void RemoveItem(int nIndex) = 0;
    virtual void EnableItem(const std::wstring& name, BOOL bEnable) = 0;
    virtual void SetMenuBackgroundColor(Gdiplus::ARGB color) = 0;
    virtual void SetMenuBackgroundImage(const std::wstring& path) = 0;
    virtual void SetTrackingOffset(int dx, int dy) = 0;
    virtual void SetBackgroundMargin(int left, int top, int right, int bottom) = 0;
    virtual void SetItemMargin(int left, int top, int right, int bottom) = 0;
    virtual void SetMaxWidth(int nWidth) = 0;
    virtual void SetDynamicWidth(int nOn) = 0;
    virtual void SetMenuName(const std::wstring& name) = 0;
    virtual void SetTrackingAlign(int nAlign) = 0;
    // 1 when shown, 0 for a menu without items.
    virtual int TrackPopup(int x, int y) = 0;

protected:
    ~IxSkinMenu() = default;
};

class CxSkinMenu : public CxSkinDialog, public IxSkinMenu {
public:
    static constexpr UINT_PTR kFadeTimer = 10;
    static constexpr UINT kFadeStepMs = 50;
    static constexpr int kFadeSteps = 10;
    static constexpr int kPointerLength = 12;

    CxSkinMenu();
    // Deletes the items (and with them their submenus).
    ~CxSkinMenu() override;

    // --- IxSkinMenu --------------------------------------------------------------------------------
    void AddItem(CxSkinMenuItem* pItem) override;
    IxSkinMenuItem* GetItem(int nIndex) override;
    void RemoveItem(int nIndex) override;
    void EnableItem(const std::wstring& name, BOOL bEnable) override;
    void SetMenuBackgroundColor(Gdiplus::ARGB color) override { m_backgroundColor = color; }
    void SetMenuBackgroundImage(const std::wstring& path) override { SetBackgroundImage(path.c_str()); }
    void SetTrackingOffset(int dx, int dy) override { m_trackingOffset = CPoint(dx, dy); }
    void SetBackgroundMargin(int left, int top, int right, int bottom) override;
    void SetItemMargin(int left, int top, int right, int bottom) override;
    void SetMaxWidth(int nWidth) override { m_nMaxWidth = nWidth; }
    void SetDynamicWidth(int nOn) override { m_nDynamicWidth = nOn; }
    void SetMenuName(const std::wstring& name) override { m_menuName = name; }
    void SetTrackingAlign(int nAlign) override;
    int TrackPopup(int x, int y) override;

    // --- own operations --------------------------------------------------------------------------------
    void SetBorderWidth(int nWidth) { m_nBorderWidth = nWidth; }
    void SetBorderColor(Gdiplus::ARGB color) { m_borderColor = color; }
    void SetListener(IxSkinMenuListener* pListener) { m_pListener = pListener; }
    // Used when no handler is attached to the menu itself.
    IxSkinMenuListener* GetListener() const { return m_pListener; }
    // The handler of another menu reports this menu's events too (a submenu's owner).
    void ShareHandlerOf(CxSkinMenu* pOwner) { m_pSharedHandlerMenu = pOwner; }
    // Builds the background bitmap with the outline and border; the back buffer takes its size.
    void CreateBackground(int nWidth, int nHeight, const POINT* pOutline, int nBorderWidth, Gdiplus::ARGB borderColor);
    void DrawMenu(CDC* pDC, const RECT* pClip);
    void DrawBackBuffer(CDC* pDC, const RECT* pClip) override { DrawMenu(pDC, pClip); }

    // --- skin object -----------------------------------------------------------------------------------------
    std::wstring GetTypeName() override { return L"SkinMenu"; }
    void SetId(int) override {}
    void SetParent(IxSkinObject* pParent) override;

    // --- state, for tests ------------------------------------------------------------------------------------
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int GetHoverIndex() const { return m_nHover; }
    int GetFadeStep() const { return m_nFadeStep; }
    CRect GetItemsArea() const { return m_itemsArea; }
    CSize GetMenuSize() const { return m_menuSize; }
    int GetItemWidth() const { return m_nItemWidth; }
    CRect GetItemMargin() const { return m_itemMargin; }
    int GetTrackingAlign() const { return m_nTrackingAlign; }
    int GetMaxWidth() const { return m_nMaxWidth; }
    int GetDynamicWidth() const { return m_nDynamicWidth; }
    Gdiplus::ARGB GetMenuBackgroundColor() const { return m_backgroundColor; }
    CPoint GetTrackingOffset() const { return m_trackingOffset; }
    CRect GetBackgroundMargin() const { return m_backgroundMargin; }
    int GetBorderWidth() const { return m_nBorderWidth; }
    Gdiplus::ARGB GetBorderColor() const { return m_borderColor; }
    const std::vector<POINT>& GetOutline() const { return m_outline; }
    CxSkinMenu* GetOpenSubMenu() const { return m_pOpenSubMenu; }
    CxSkinMenu* GetParentMenu() const { return m_pParentMenu; }
    // One tick of the fade-in (what timer 10 runs).
    void FadeTick();

protected:
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    BOOL OnSetCursor(CWnd*, UINT, UINT) override { return TRUE; }
    void OnClose() override {}
    void OnPaint() override;

private:
    IxSkinMenuListener* CurrentListener() const;
    void HideMenu();
    void DrawItems(CDC* pDC, BOOL bForFade);
    // The background and the items; a fade frame keeps the tooltip's tools as they are.
    void DrawFrame(CDC* pDC, const RECT* pClip, BOOL bForFade);
    void PresentFrame();

    std::wstring m_menuName;
    IxSkinMenuListener* m_pListener = nullptr;
    CxSkinMenu* m_pSharedHandlerMenu = nullptr;
    int m_nTrackingAlign = kAlignRight;
    Gdiplus::ARGB m_backgroundColor = 0xFFFFFFFF;
    CPoint m_trackingOffset{0, 0};
    CRect m_itemMargin{0, 0, 0, 0};
    CRect m_savedItemMargin{0, 0, 0, 0};
    CRect m_backgroundMargin{0, 0, 0, 0};
    // Menus are expected to set their own limit; one that does not may use the work area.
    int m_nMaxWidth = 0;
    int m_nDynamicWidth = 1;
    int m_nToolCount = 0;
    CRect m_itemsArea{0, 0, 0, 0};
    CSize m_menuSize{0, 0};
    int m_nItemWidth = 0;
    CxSkinMenu* m_pParentMenu = nullptr;
    CxSkinMenu* m_pOpenSubMenu = nullptr;
    int m_nHover = -1;
    int m_nFadeStep = 0;
    int m_nBorderWidth = 2;
    Gdiplus::ARGB m_borderColor = 0xFFD3D3D3;
    CxSkinMenuItem* m_pChosen = nullptr;
    std::vector<CxSkinMenuItem*> m_items;
    std::vector<POINT> m_outline;
};
