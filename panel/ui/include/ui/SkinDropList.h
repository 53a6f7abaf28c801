#pragma once
// The popup list of a combo box: a skinned tool window below the combo box that holds the
// items, draws them over a sliced background image, scrolls them with a vertical slider and
// two auto-repeat buttons when they do not fit, follows the mouse and the Up and Down keys
// with a highlight, and closes on a click in the list, on losing the focus or on any other
// key, reporting the clicked index (or none) to the combo box.
#include <afxcmn.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/SkinDialog.h"
#include "ui/SkinListeners.h"

class CxSkinSlider;
class CxSkinRepeatButton;

// The look of one item state (0 normal, 1 highlighted).
struct DropListStyle {
    std::wstring face;
    int style = 0;  // 1 bold, 2 italic
    int size = 10;  // points
    Gdiplus::ARGB backColor = 0xFF000000;
    Gdiplus::ARGB textColor = 0xFF000000;
    Gdiplus::Font* font = nullptr;     // owned by the list
    Gdiplus::Bitmap* image = nullptr;  // owned by the list
};

class CDropListItem {
public:
    // The text in both state fonts, unwrapped; the wider, plus one.
    int MeasureWidth(Gdiplus::Graphics* pGraphics) const;
    void Draw(Gdiplus::Graphics* pGraphics, BOOL bHighlighted);
    // TRUE when the point has just entered the item (which is then marked); a point outside
    // clears the mark.
    BOOL TrackHover(POINT point);
    RECT GetRect() const { return RECT{x, y, x + width, y + height}; }

    int x = 0, y = 0, width = 0, height = 0;
    std::wstring text;
    std::wstring name;
    LONGLONG data = 0;
    BOOL highlighted = FALSE;
    BOOL truncated = FALSE;
    DropListStyle styles[2];
};

class CxSkinDropList : public CxSkinDialog, public IxSkinSliderListener, public IxSkinButtonListener {
public:
    static constexpr int kUpButtonId = 1000;
    static constexpr int kDownButtonId = 1001;
    static constexpr int kResultNone = -1;
    static constexpr int kResultCancelled = -2;

    CxSkinDropList();
    ~CxSkinDropList() override;

    void SetOwnerListener(IxSkinComboBoxListener* pListener) { m_pOwner = pListener; }
    // Creates the popup window (no template) owned by the host window.
    BOOL CreateListWindow(CWnd* pParent, int nWidth, int nHeight);

    // --- items ----------------------------------------------------------------------------------
    int AddItem(const std::wstring& text);
    int DeleteItem(int nIndex);
    void Clear();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    int GetCurSel() const { return m_nSelected; }
    int SetCurSel(int nIndex);
    int SetItemName(int nIndex, const std::wstring& name);
    std::wstring GetItemName(int nIndex) const;
    LONGLONG GetItemData(int nIndex) const;
    int SetItemData(int nIndex, LONGLONG data);
    BOOL GetItemText(int nIndex, std::wstring& text) const;

    // --- look --------------------------------------------------------------------------------------
    void SetListBackgroundImage(const std::wstring& path);
    void SetItemImage(int nState, const std::wstring& path);
    void SetScrollBackgroundImage(const std::wstring& path);
    void SetScrollThumbImage(const std::wstring& path);
    void SetScrollButtonImage(const std::wstring& path, int nTop, int nState);
    void SetMargins(int left, int top, int right, int bottom) { m_margins = CRect(left, top, right, bottom); }
    void SetItemHeight(int nHeight) { m_nItemHeight = nHeight; }
    void SetBottomHeight(int nHeight) { m_nBottomHeight = nHeight; }
    void SetItemBackColor(int nState, Gdiplus::ARGB color) { Style(nState).backColor = color; }
    void SetItemTextColor(int nState, Gdiplus::ARGB color) { Style(nState).textColor = color; }
    void SetItemFontName(int nState, const std::wstring& face) { Style(nState).face = face; }
    void SetItemFontWeight(int nState, int nBits) { Style(nState).style = nBits; }
    void SetItemFontHeight(int nState, int nSize) { Style(nState).size = nSize; }
    int GetScrollBarWidth() const;
    SIZE GetPreferredSize();
    // The list height to open with when the markup names no maximum: every row up to a
    // screenful of rows, so that a short list shows whole and a long one scrolls.
    int GetDefaultMaxHeight() const;

    // --- listeners of its scroll bar and buttons ----------------------------------------------------------
    int OnSliderChanged(const std::wstring& name, float fPosition, int nFinal) override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnButtonRClicked(const std::wstring&) override { return TRUE; }
    int OnButtonDblClicked(const std::wstring&) override { return TRUE; }
    int OnButtonHover(const std::wstring&) override { return FALSE; }

    void DrawBackBuffer(CDC* pDC, const RECT* pClip) override;

    // --- state, for the combo box and tests ------------------------------------------------------------------
    int GetScrollOffset() const { return m_nOffset; }
    int GetHighlight() const { return m_nHighlight; }
    int GetResult() const { return m_nResult; }
    CRect GetListArea() const { return m_listArea; }
    CxSkinSlider* GetScrollBar() const { return m_pScrollBar; }
    BOOL IsScrollBarShown() const;
    const DropListStyle& GetStyle(int nState) const { return m_styles[nState == 1 ? 1 : 0]; }
    const CDropListItem* GetItem(int nIndex) const;
    int GetToolCount() const { return m_nToolCount; }
    // The thread that ran the last scroll (the UI thread: button repeats arrive as layer messages).
    DWORD GetLastScrollThread() const { return m_dwLastScrollThread; }
    void ScrollOneItem(BOOL bDown);
    void SetScrollOffset(int nOffset);

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnClose() override {}
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    DropListStyle& Style(int nState);
    void Layout();
    int Overflow() const;
    void RepaintListArea();
    void Hide();
    void ReleaseResources();
    void PlaceButton(CxSkinRepeatButton* pButton, const CRect& rect, const wchar_t* name, int nId, BOOL& bPlaced);

    IxSkinComboBoxListener* m_pOwner = nullptr;
    std::wstring m_backgroundPath;
    std::unique_ptr<Gdiplus::Bitmap> m_listBackground;
    std::unique_ptr<Gdiplus::Bitmap> m_scrollBackground;
    std::unique_ptr<Gdiplus::Bitmap> m_thumb;
    CxSkinRepeatButton* m_pUpButton = nullptr;
    CxSkinRepeatButton* m_pDownButton = nullptr;
    BOOL m_bUpPlaced = FALSE;
    BOOL m_bDownPlaced = FALSE;
    int m_nBottomHeight = 0;
    DropListStyle m_styles[2];
    CToolTipCtrl m_toolTip;
    int m_nToolCount = 0;
    CxSkinSlider* m_pScrollBar = nullptr;
    BOOL m_bScrollBarCreated = FALSE;
    CRect m_margins{0, 0, 0, 0};
    CRect m_listArea{0, 0, 0, 0};
    int m_nItemWidth = 0;
    int m_nItemHeight = 0;
    int m_nOffset = 0;
    int m_nSelected = -1;
    int m_nResult = kResultNone;
    int m_nHighlight = -1;
    std::vector<CDropListItem*> m_items;
    BOOL m_bResourcesPending = TRUE;
    DWORD m_dwLastScrollThread = 0;
};
