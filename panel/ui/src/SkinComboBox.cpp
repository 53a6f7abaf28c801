/*
 * Implements a skinned combo box drawn as a layer, made of a label area that shows the selected
 * text, an owned drop button and a separate drop-list window that holds every item. Item calls are
 * forwarded to the drop list, while the combo keeps its own copy of the selected text in
 * m_displayText for drawing and for the tooltip. A click on the label or on the button goes
 * through OnButtonClicked to ToggleDropDown, which sizes the list, places it below the control,
 * shows it and checks the button. The list reports back through OnComboSelChanged, which updates
 * the text, notifies the handler found in Create and restores the closed button look. Until Create
 * succeeds, the button is only an object owned by this combo.
 */
#include "ui/SkinComboBox.h"

#include <algorithm>

#include "base/Helpers.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinDropList.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinToolTip.h"

using namespace Gdiplus;

namespace {

// Width in pixels of each fixed end slice when the label image is drawn in three slices.
constexpr int kLabelSliceWidth = 15;
// Transparency passed to the label image drawing while the control is disabled.
constexpr int kDisabledTransparency = 60;

}  // namespace

// The drop list is owned from construction, but the drop button only becomes a window in Create.
CxSkinComboBox::CxSkinComboBox() : m_pDropList(std::make_unique<CxSkinDropList>())
{
    CxSkinCtrl::SetBackgroundColor(0xFFFFFFFF);
    CxSkinCtrl::SetTextColor(0xFF000000);
    // Registering as owner listener is what routes the list's results to OnComboSelChanged.
    m_pDropList->SetOwnerListener(this);
    m_pDropButton = new CxOwnedButton<CxSkinButton>(this);
}

CxSkinComboBox::~CxSkinComboBox()
{
    // The list window is destroyed before its object is freed, so the window cannot outlive the
    // object.
    if (m_pDropList->GetSafeHwnd() != nullptr) m_pDropList->DestroyWindow();
    m_pDropList.reset();
    m_labelImage.reset();
    // Once the button's Create has succeeded, the button is not deleted here; before that, or
    // after a failed Create, this combo still owns it.
    if (!m_bButtonCreated) delete m_pDropButton;
}

// --- items -------------------------------------------------------------------------------------

int CxSkinComboBox::GetCount() { return m_pDropList->GetCount(); }

int CxSkinComboBox::GetCurSel() { return m_pDropList->GetCurSel(); }

// Accepts -1 as well as valid indexes; anything else returns -1 and changes nothing. Only a
// non-negative index copies the item's text into m_displayText. Example: with 3 items,
// SetCurSel(3) returns -1 and SetCurSel(2) shows item 2.
int CxSkinComboBox::SetCurSel(int nIndex, BOOL bRedraw)
{
    if (nIndex < -1 || nIndex >= GetCount()) return -1;
    m_pDropList->SetCurSel(nIndex);
    if (nIndex >= 0) m_pDropList->GetItemText(nIndex, m_displayText);
    if (bRedraw) InvalidateRect(&m_label, FALSE);
    // The tooltip follows the displayed text whether or not a redraw was requested.
    SetToolTipTextOfTool(m_displayText);
    return nIndex;
}

// The list and the shown text are emptied together, so neither the label nor the tooltip keeps a
// removed item.
void CxSkinComboBox::ResetContent()
{
    m_pDropList->Clear();
    m_displayText.clear();
    InvalidateRect(&m_label, FALSE);
    SetToolTipTextOfTool(m_displayText);
}

int CxSkinComboBox::AddItem(const std::wstring& text) { return m_pDropList->AddItem(text); }

int CxSkinComboBox::DeleteItem(int nIndex)
{
    // Whether the removed item is the selected one is read before the delete, while the index
    // still names that item.
    const BOOL selected = nIndex >= 0 && nIndex == GetCurSel();
    const int count = m_pDropList->DeleteItem(nIndex);
    // A negative result from the list means the delete failed, and the displayed text is then left
    // alone.
    if (count < 0) return -1;
    if (selected) {
        m_displayText.clear();
        InvalidateRect(&m_label, FALSE);
        SetToolTipTextOfTool(m_displayText);
    }
    return count;
}

int CxSkinComboBox::SetItemName(int nIndex, const std::wstring& name) { return m_pDropList->SetItemName(nIndex, name); }

std::wstring CxSkinComboBox::GetItemName(int nIndex) { return m_pDropList->GetItemName(nIndex); }

LONGLONG CxSkinComboBox::GetItemData(int nIndex) { return m_pDropList->GetItemData(nIndex); }

int CxSkinComboBox::SetItemData(int nIndex, LONGLONG data) { return m_pDropList->SetItemData(nIndex, data); }

void CxSkinComboBox::GetItemText(int nIndex, std::wstring& text) { m_pDropList->GetItemText(nIndex, text); }

// --- look ----------------------------------------------------------------------------------------

void CxSkinComboBox::SetLabelBkImage(const std::wstring& path)
{
    // On a failed load the previous label image has already been released by reset before the
    // throw.
    m_labelImage.reset(LoadImageFile(path));
    if (!m_labelImage) {
        // Exceptions are thrown as heap pointers, so whoever catches one owns the object.
        throw new CxSkinControlsException(FormatString(L"SetLabelBkImage: failed to load %s", path.c_str()));
    }
}

// Before Create only the stored rectangle changes; Create later applies it to the button.
void CxSkinComboBox::SetDropButtonRect(const RECT& rect)
{
    m_dropButtonRect = rect;
    if (m_bButtonCreated) m_pDropButton->MoveWindow(rect, FALSE);
}

void CxSkinComboBox::SetDropButtonLeft(int x)
{
    // MoveToXY keeps the stored size and moves only the position; the value is also pushed to the
    // button object even before it exists as a window.
    m_dropButtonRect.MoveToXY(x, m_dropButtonRect.top);
    m_pDropButton->SetLeft(x);
}

void CxSkinComboBox::SetDropButtonTop(int y)
{
    m_dropButtonRect.MoveToXY(m_dropButtonRect.left, y);
    m_pDropButton->SetTop(y);
}

void CxSkinComboBox::SetDropButtonWidth(int w)
{
    // Width and height keep the left and top edges and move only the right or bottom edge.
    m_dropButtonRect.right = m_dropButtonRect.left + w;
    m_pDropButton->SetWidth(w);
}

void CxSkinComboBox::SetDropButtonHeight(int h)
{
    m_dropButtonRect.bottom = m_dropButtonRect.top + h;
    m_pDropButton->SetHeight(h);
}

void CxSkinComboBox::SetDropButtonImageNormal(const std::wstring& path)
{
    // Only the normal image is required. Its path is kept so that ShowClosedButton can restore it
    // after the list closes.
    if (path.empty()) throw new CxSkinControlsException(L"Drop Buttom Normal: Empty");
    m_buttonNormalPath = path;
    m_pDropButton->SetContentSkin(path);
}

void CxSkinComboBox::SetDropButtonImageSelected(const std::wstring& path)
{
    // The path is kept because ToggleDropDown swaps it in as both the normal and the hover skin
    // while the list is open.
    m_buttonSelectedPath = path;
    m_pDropButton->SetContentDownSkin(path);
}

void CxSkinComboBox::SetDropButtonImageMouseOver(const std::wstring& path)
{
    // Kept so the hover image can be restored when the list closes.
    m_buttonOverPath = path;
    m_pDropButton->SetContentOverSkin(path);
}

void CxSkinComboBox::SetDropButtonImageDisable(const std::wstring& path) { m_pDropButton->SetContentDisableSkin(path); }

void CxSkinComboBox::SetItemHeight(int h) { m_pDropList->SetItemHeight(h); }

void CxSkinComboBox::SetDropListBackgroundImage(const std::wstring& path)
{
    // The image is loaded here only to check it and read its height; the list loads the path on
    // its own.
    std::unique_ptr<Bitmap> check(LoadImageFile(path));
    if (!check)
        throw new CxSkinControlsException(FormatString(L"DropList background: failed to load %s", path.c_str()));
    // An explicit list height wins, and the image height is used only while none is set. Example:
    // a 200-pixel-tall background and no height give a list at most 200 pixels tall.
    if (m_nDropListHeight == 0) m_nDropListHeight = static_cast<int>(check->GetHeight());
    m_pDropList->SetListBackgroundImage(path);
}

void CxSkinComboBox::SetDropListBottomHeight(int h) { m_pDropList->SetBottomHeight(h); }

void CxSkinComboBox::SetItemImage(int nState, const std::wstring& path) { m_pDropList->SetItemImage(nState, path); }

void CxSkinComboBox::SetDropListMargin(int left, int top, int right, int bottom)
{
    m_pDropList->SetMargins(left, top, right, bottom);
}

void CxSkinComboBox::SetItemBackColor(int nState, ARGB color) { m_pDropList->SetItemBackColor(nState, color); }

void CxSkinComboBox::SetItemTextColor(int nState, ARGB color) { m_pDropList->SetItemTextColor(nState, color); }

void CxSkinComboBox::SetItemFontName(int nState, const std::wstring& face)
{
    // Each font setter updates both the list items for that state and the combo's own label font,
    // so the last call for any state decides the label font.
    m_pDropList->SetItemFontName(nState, face);
    SetFontFamily(face);
}

void CxSkinComboBox::SetItemFontWeight(int nState, int nStyle)
{
    m_pDropList->SetItemFontWeight(nState, nStyle);
    SetFontStyle(nStyle);
}

void CxSkinComboBox::SetItemFontHeight(int nState, int nSize)
{
    m_pDropList->SetItemFontHeight(nState, nSize);
    SetFontSize(nSize);
}

void CxSkinComboBox::SetScrollBackgroundImage(const std::wstring& path) { m_pDropList->SetScrollBackgroundImage(path); }

void CxSkinComboBox::SetScrollThumbImage(const std::wstring& path) { m_pDropList->SetScrollThumbImage(path); }

void CxSkinComboBox::SetScrollButtonImage(const std::wstring& path, int nTop, int nState)
{
    m_pDropList->SetScrollButtonImage(path, nTop, nState);
}

// --- opening and closing ---------------------------------------------------------------------------------

BOOL CxSkinComboBox::IsDroppedDown() const { return m_bButtonCreated && m_pDropButton->GetCheck() != 0; }

void CxSkinComboBox::ShowClosedButton()
{
    // Restores the skins that were replaced while open, then unchecks the button, which is what
    // marks the list closed.
    if (!m_buttonNormalPath.empty()) m_pDropButton->SetContentSkin(m_buttonNormalPath);
    if (!m_buttonOverPath.empty()) m_pDropButton->SetContentOverSkin(m_buttonOverPath);
    m_pDropButton->SetCheck(FALSE, TRUE);
}

void CxSkinComboBox::ToggleDropDown()
{
    // A toggle while open only restores the closed look; the list window is not hidden here.
    if (IsDroppedDown()) {
        ShowClosedButton();
        return;
    }
    // Opening clears any pending click suppression left by an earlier dismissal.
    m_bSuppressNextClick = FALSE;
    CWnd* host = GetHostWnd();
    // The list window is created once and reused on later openings.
    if (m_pDropList->GetSafeHwnd() == nullptr) {
        if (!m_pDropList->CreateListWindow(host, m_nDropListWidth, m_nDropListHeight)) return;
    }
    const SIZE preferred = m_pDropList->GetPreferredSize();
    // Markup without a list height (and without a background image that gives one) would
    // open an empty window: the items decide the height then.
    const int maxHeight = m_nDropListHeight > 0 ? m_nDropListHeight : m_pDropList->GetDefaultMaxHeight();
    CRect rect;
    GetRectInHost(&rect);
    if (host != nullptr) host->ClientToScreen(&rect);
    // When no width was set, the first opening fixes the list width to the control's width.
    if (m_nDropListWidth == 0) m_nDropListWidth = rect.Width();
    int width = m_nDropListWidth;
    // With dynamic width the list takes its items' preferred width, adds a scroll bar when they
    // are taller than the limit, and is clamped between the base width and twice that width.
    // Example: base 100, preferred 80 by 300, limit 200 and a 17-pixel bar give 97, which is
    // raised to 100; a preferred width of 250 gives 267, which is capped at 200.
    if (m_nDynamicWidth) {
        width = preferred.cx;
        if (preferred.cy > maxHeight) width += m_pDropList->GetScrollBarWidth();
        if (width < m_nDropListWidth) width = m_nDropListWidth;
        if (width > 2 * m_nDropListWidth) width = 2 * m_nDropListWidth;
    }
    // The list is never taller than its items need or than the limit.
    const int height = std::min<int>(preferred.cy, maxHeight);
    m_pDropList->SetSize(width, height);
    // The list's skin-dialog setup runs on every opening, after SetSize.
    m_pDropList->CxSkinDialog::Create();
    // The list takes on the hosting dialog's transparency.
    if (auto* dialog = dynamic_cast<CxSkinDialog*>(GetHostLayer())) {
        m_pDropList->SetTransparency(dialog->GetTransparency(), FALSE);
    }
    // The rectangle is in screen coordinates here, so the list opens directly below the control
    // and lines up with its left edge.
    m_pDropList->MoveWindow(rect.left, rect.bottom, width, height, TRUE);
    m_pDropList->ShowWindow(SW_SHOW);
    if (!m_buttonSelectedPath.empty()) {
        m_pDropButton->SetContentSkin(m_buttonSelectedPath);
        m_pDropButton->SetContentOverSkin(m_buttonSelectedPath);
    }
    m_pDropButton->SetCheck(TRUE, TRUE);
}

// A non-negative result is the chosen item. For kResultNone, when the cursor is over the combo,
// the next click is marked for suppression so that a press which dismissed the list does not
// reopen it.
void CxSkinComboBox::OnComboSelChanged(const std::wstring&, int nResult)
{
    if (nResult >= 0) {
        m_pDropList->GetItemText(nResult, m_displayText);
        InvalidateRect(&m_label, FALSE);
        // Only a choice made in the list notifies the handler; SetCurSel does not.
        if (m_pHandlerListener != nullptr) m_pHandlerListener->OnComboSelChanged(GetName(), nResult);
        SetToolTipTextOfTool(m_displayText);
    } else if (nResult == CxSkinDropList::kResultNone) {
        POINT cursor;
        ::GetCursorPos(&cursor);
        CRect rect;
        GetRectInHost(&rect);
        if (CWnd* host = GetHostWnd()) host->ClientToScreen(&rect);
        if (rect.PtInRect(cursor)) m_bSuppressNextClick = TRUE;
    }
    // In every case the button goes back to its closed look.
    if (IsDroppedDown()) ShowClosedButton();
}

int CxSkinComboBox::OnButtonClicked(const std::wstring&)
{
    // A suppressed click is used up without toggling.
    if (m_bSuppressNextClick) {
        m_bSuppressNextClick = FALSE;
        return TRUE;
    }
    ToggleDropDown();
    return TRUE;
}

int CxSkinComboBox::OnButtonRClicked(const std::wstring&)
{
    // Right clicks and double clicks drop a pending suppression, so it cannot swallow a later left
    // click.
    m_bSuppressNextClick = FALSE;
    return TRUE;
}

int CxSkinComboBox::OnButtonDblClicked(const std::wstring&)
{
    m_bSuppressNextClick = FALSE;
    return TRUE;
}

void CxSkinComboBox::OnLButtonUp(UINT nFlags, CPoint point)
{
    // A release on the drop button reaches the button, which reports the click itself.
    if (!m_dropButtonRect.PtInRect(point) || !m_bButtonCreated) OnButtonClicked(L"");
    CLayerWnd::OnLButtonUp(nFlags, point);
}

void CxSkinComboBox::OnRButtonUp(UINT nFlags, CPoint point)
{
    m_bSuppressNextClick = FALSE;
    CLayerWnd::OnRButtonUp(nFlags, point);
}

// --- creation and drawing -----------------------------------------------------------------------------------

BOOL CxSkinComboBox::Create()
{
    // The combo window is created first because the button is created as its child, from the
    // stored rectangle.
    const BOOL created = CxSkinCtrl::Create(GetPresetRect(), GetParent(), m_nPresetId);
    if (!created) return created;
    m_pDropButton->SetParent(static_cast<CxSkinObject*>(this));
    m_pDropButton->SetLeft(m_dropButtonRect.left);
    m_pDropButton->SetTop(m_dropButtonRect.top);
    m_pDropButton->SetWidth(m_dropButtonRect.Width());
    m_pDropButton->SetHeight(m_dropButtonRect.Height());
    m_pDropButton->SetId(kDropButtonId);
    // The destructor reads this flag to decide whether it still owns the button.
    m_bButtonCreated = m_pDropButton->Create();
    // The selection handler is looked up only here, so before Create no handler is notified.
    m_pHandlerListener = FindHandler();
    if (CxSkinToolTip* tip = GetHostToolTip()) {
        // A non-empty member text lets the base destructor remove this tool; the tool itself
        // starts with empty text, which later selections replace.
        SetToolTipText(L"combo");
        tip->AddTool(this, L"", nullptr, 0);
    }
    return created;
}

void CxSkinComboBox::Draw(CDC* pDC, const RECT* pClip)
{
    if (pDC == nullptr) return;
    {
        // The Graphics object lives in an inner scope and is destroyed before the button layer
        // draws on the same DC.
        Graphics graphics(pDC->GetSafeHdc());
        ApplyTransform(&graphics);
        const BOOL disabled = !IsEnabled(TRUE);
        CRect client;
        GetClientRect(&client);
        if (m_labelImage) {
            // The right slice runs from one slice-width before the button's left edge to the
            // control's right edge. Example: with a client width of 120 and the button at 100, it
            // is 120 - 100 + 15 = 35 pixels.
            const int right = client.Width() - m_dropButtonRect.left + kLabelSliceWidth;
            DrawImageThreeSlice(&graphics, m_labelImage.get(), client, disabled ? kDisabledTransparency : 0, FALSE,
                                TRUE, kLabelSliceWidth, right);
        }
        if (!m_displayText.empty()) {
            FontFamily family(GetFontFamily().c_str());
            // An unknown font family name falls back to the generic sans-serif family.
            const FontFamily* use = family.GetLastStatus() == Ok ? &family : FontFamily::GenericSansSerif();
            Font font(use, static_cast<REAL>(GetFontSize()), GetFontStyle(), UnitPoint);
            SolidBrush brush{Color(disabled ? GetDisabledTextColor() : GetTextColor())};
            StringFormat format;
            SetItemTextFormat(format);
            // Text is drawn inside the label rectangle, not across the whole client area.
            DrawTextViaBitmap(&graphics, m_displayText.c_str(), m_label, &font, &brush, &format, nullptr);
        }
        graphics.ResetTransform();
    }
    if (m_bButtonCreated && m_pDropButton->IsVisible()) {
        CRect button;
        m_pDropButton->GetWindowRect(&button);
        // The button is a layer drawn into the combo's DC at its window rectangle.
        DrawLayerAt(pDC, m_pDropButton, button);
    }
    (void)pClip;
}
