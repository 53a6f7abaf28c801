/*
 * Declares the combo box, which takes part in three conversations at once. Handlers and markup
 * drive it through the item and styling interface. Its own drop list reports back through the
 * combo box listener methods, and its drop button through the button listener methods. The label
 * and drop-button rectangles and the drop-list size are plain fields that the markup setters fill
 * in. The combo box holds the drop list by unique_ptr and the button only by raw pointer, next to
 * a flag recording whether that button layer has been created.
 */
#pragma once
// The drop-down selection control: a windowless label that shows the selected item's text
// over a background image, a drop button as its child layer, and a drop list (a separate
// popup window below it) that it owns and configures. When the list closes the combo box
// takes its result, updates the label and tells the nearest handler.
#include <memory>
#include <string>

#include "ui/SkinCtrl.h"
#include "ui/SkinListeners.h"

// Forward declarations are enough here because the header holds these classes only through
// pointers.
class CxSkinButton;
class CxSkinDropList;

class IxSkinComboBox {
public:
    virtual int GetCount() = 0;
    virtual int GetCurSel() = 0;
    virtual int SetCurSel(int nIndex, BOOL bRedraw) = 0;
    virtual void ResetContent() = 0;
    virtual int AddItem(const std::wstring& text) = 0;
    virtual int DeleteItem(int nIndex) = 0;
    virtual int SetItemName(int nIndex, const std::wstring& name) = 0;
    virtual std::wstring GetItemName(int nIndex) = 0;
    virtual LONGLONG GetItemData(int nIndex) = 0;
    virtual int SetItemData(int nIndex, LONGLONG data) = 0;
    virtual void GetItemText(int nIndex, std::wstring& text) = 0;
    virtual void SetLabelBkImage(const std::wstring& path) = 0;
    virtual void SetBackColor(Gdiplus::ARGB color) = 0;
    virtual void SetTextColor(Gdiplus::ARGB color) = 0;
    virtual void SetLabelRect(int x, int y, int w, int h) = 0;
    virtual void SetLabelLeft(int x) = 0;
    virtual void SetLabelTop(int y) = 0;
    virtual void SetLabelWidth(int w) = 0;
    virtual void SetLabelHeight(int h) = 0;
    virtual void SetDropButtonRect(const RECT& rect) = 0;
    virtual void SetDropButtonLeft(int x) = 0;
    virtual void SetDropButtonTop(int y) = 0;
    virtual void SetDropButtonWidth(int w) = 0;
    virtual void SetDropButtonHeight(int h) = 0;
    virtual void SetDropButtonImageNormal(const std::wstring& path) = 0;
    virtual void SetDropButtonImageSelected(const std::wstring& path) = 0;
    virtual void SetDropButtonImageMouseOver(const std::wstring& path) = 0;
    virtual void SetDropButtonImageDisable(const std::wstring& path) = 0;
    virtual void SetDropListWidth(int w) = 0;
    virtual void SetDropListDynamicWidth(int nOn) = 0;
    virtual void SetDropListHeight(int h) = 0;
    virtual void SetItemHeight(int h) = 0;
    virtual void SetDropListBackgroundImage(const std::wstring& path) = 0;
    virtual void SetDropListBottomHeight(int h) = 0;
    virtual void SetItemImage(int nState, const std::wstring& path) = 0;
    virtual void SetDropListMargin(int left, int top, int right, int bottom) = 0;
    virtual void SetItemBackColor(int nState, Gdiplus::ARGB color) = 0;
    virtual void SetItemTextColor(int nState, Gdiplus::ARGB color) = 0;
    virtual void SetItemFontName(int nState, const std::wstring& face) = 0;
    virtual void SetItemFontWeight(int nState, int nStyle) = 0;
    virtual void SetItemFontHeight(int nState, int nSize) = 0;
    virtual void SetScrollBackgroundImage(const std::wstring& path) = 0;
    virtual void SetScrollThumbImage(const std::wstring& path) = 0;
    virtual void SetScrollButtonImage(const std::wstring& path, int nTop, int nState) = 0;

protected:
    ~IxSkinComboBox() = default;
};

// A combo box is also a listener for its own parts, so the drop list and the drop button can
// report straight back to it without a separate adapter object.
class CxSkinComboBox : public CxSkinCtrl,
                       public IxSkinComboBox,
                       public IxSkinComboBoxListener,
                       public IxSkinButtonListener {
public:
    // A fixed id, the same in every combo box.
    static constexpr int kDropButtonId = 100;

    CxSkinComboBox();
    // Declared here and defined out of line so that the unique_ptr<CxSkinDropList> member is
    // destroyed where CxSkinDropList is a complete type. An inline default destructor would not
    // compile with only the forward declaration.
    ~CxSkinComboBox() override;

    // --- IxSkinComboBox ---------------------------------------------------------------------------
    int GetCount() override;
    int GetCurSel() override;
    int SetCurSel(int nIndex, BOOL bRedraw) override;
    void ResetContent() override;
    int AddItem(const std::wstring& text) override;
    int DeleteItem(int nIndex) override;
    int SetItemName(int nIndex, const std::wstring& name) override;
    std::wstring GetItemName(int nIndex) override;
    LONGLONG GetItemData(int nIndex) override;
    int SetItemData(int nIndex, LONGLONG data) override;
    void GetItemText(int nIndex, std::wstring& text) override;
    void SetLabelBkImage(const std::wstring& path) override;
    // The calls are qualified on purpose. An unqualified SetTextColor in this body would resolve
    // to this same override and recurse, while CxSkinCtrl's version stores the colour in the
    // shared control attributes.
    void SetBackColor(Gdiplus::ARGB color) override { CxSkinCtrl::SetBackgroundColor(color); }
    void SetTextColor(Gdiplus::ARGB color) override { CxSkinCtrl::SetTextColor(color); }
    // Takes a width and height, not a right and bottom. For example, (10, 5, 100, 20) gives the
    // rectangle left 10, top 5, right 110, bottom 25.
    void SetLabelRect(int x, int y, int w, int h) override { m_label = CRect(x, y, x + w, y + h); }
    // MoveToXY shifts the rectangle and keeps its size. A label of 100 by 20 at left 10 moved to
    // left 40 ends at right 140, so left and size may be set in either order.
    void SetLabelLeft(int x) override { m_label.MoveToXY(x, m_label.top); }
    void SetLabelTop(int y) override { m_label.MoveToXY(m_label.left, y); }
    // Measured from the current left and top edges, so the matching move setters keep this size
    // afterwards.
    void SetLabelWidth(int w) override { m_label.right = m_label.left + w; }
    void SetLabelHeight(int h) override { m_label.bottom = m_label.top + h; }
    void SetDropButtonRect(const RECT& rect) override;
    void SetDropButtonLeft(int x) override;
    void SetDropButtonTop(int y) override;
    void SetDropButtonWidth(int w) override;
    void SetDropButtonHeight(int h) override;
    void SetDropButtonImageNormal(const std::wstring& path) override;
    void SetDropButtonImageSelected(const std::wstring& path) override;
    void SetDropButtonImageMouseOver(const std::wstring& path) override;
    void SetDropButtonImageDisable(const std::wstring& path) override;
    void SetDropListWidth(int w) override { m_nDropListWidth = w; }
    // On by default.
    void SetDropListDynamicWidth(int nOn) override { m_nDynamicWidth = nOn; }
    void SetDropListHeight(int h) override { m_nDropListHeight = h; }
    void SetItemHeight(int h) override;
    void SetDropListBackgroundImage(const std::wstring& path) override;
    void SetDropListBottomHeight(int h) override;
    void SetItemImage(int nState, const std::wstring& path) override;
    void SetDropListMargin(int left, int top, int right, int bottom) override;
    void SetItemBackColor(int nState, Gdiplus::ARGB color) override;
    void SetItemTextColor(int nState, Gdiplus::ARGB color) override;
    void SetItemFontName(int nState, const std::wstring& face) override;
    void SetItemFontWeight(int nState, int nStyle) override;
    void SetItemFontHeight(int nState, int nSize) override;
    void SetScrollBackgroundImage(const std::wstring& path) override;
    void SetScrollThumbImage(const std::wstring& path) override;
    void SetScrollButtonImage(const std::wstring& path, int nTop, int nState) override;

    // --- its own listeners -------------------------------------------------------------------------
    // The drop list reports its result here when it hides.
    void OnComboSelChanged(const std::wstring& name, int nResult) override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnButtonRClicked(const std::wstring& name) override;
    int OnButtonDblClicked(const std::wstring& name) override;
    // Hovering over the drop button is ignored and reported as not handled.
    int OnButtonHover(const std::wstring&) override { return FALSE; }

    // --- layer and skin object ------------------------------------------------------------------------
    using CxSkinCtrl::Create;
    BOOL Create() override;
    void Draw(CDC* pDC, const RECT* pClip) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void ToggleDropDown();

    // --- state, for tests ----------------------------------------------------------------------------------
    const std::wstring& GetDisplayText() const { return m_displayText; }
    CRect GetLabelRect() const { return m_label; }
    CRect GetDropButtonRect() const { return m_dropButtonRect; }
    int GetDropListWidth() const { return m_nDropListWidth; }
    int GetDropListHeight() const { return m_nDropListHeight; }
    int GetDynamicWidth() const { return m_nDynamicWidth; }
    BOOL IsSuppressingNextClick() const { return m_bSuppressNextClick; }
    // A non-owning view: the drop list stays owned by the combo box and is destroyed with it, so
    // callers must not keep this pointer longer.
    CxSkinDropList* GetDropList() const { return m_pDropList.get(); }
    CxSkinButton* GetDropButton() const { return m_pDropButton; }
    BOOL IsDroppedDown() const;

private:
    void ShowClosedButton();

    IxSkinComboBoxListener* m_pHandlerListener = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> m_labelImage;
    // Both rectangles stay empty at the origin until the markup setters give them a position and
    // size.
    CRect m_label{0, 0, 0, 0};
    CRect m_dropButtonRect{0, 0, 0, 0};
    // Zero until the markup sets a size.
    int m_nDropListWidth = 0;
    int m_nDropListHeight = 0;
    int m_nDynamicWidth = 1;
    std::wstring m_displayText;
    // The only owning link to the drop list; the popup lives exactly as long as this member.
    std::unique_ptr<CxSkinDropList> m_pDropList;
    // Image paths kept as strings for the normal, selected and mouse-over looks of the drop
    // button.
    std::wstring m_buttonNormalPath;
    std::wstring m_buttonSelectedPath;
    std::wstring m_buttonOverPath;
    CxSkinButton* m_pDropButton = nullptr;
    // Records whether the drop-button layer has been created.
    BOOL m_bButtonCreated = FALSE;
    BOOL m_bSuppressNextClick = FALSE;
};
