/*
 * A skinned drop-down list popup drawn with GDI+: items are added with fonts and images shared
 * from two list-wide styles (normal and highlighted), then the window is shown, highlighted by
 * mouse or arrow keys, and hidden by a click, a key or lost focus. Each show runs Layout, which
 * fits the list area inside the margins and, when the items overflow it, places a vertical slider
 * and optional up/down repeat buttons as child layers. Scrolling is a pixel offset into the items;
 * the slider holds it inverted as overflow minus offset. Every paint of DrawBackBuffer assigns
 * each visible item its rectangle, and hover, click and tooltip handling read those rectangles
 * afterwards. On hide, the clicked index becomes the selection and the owner is told the result.
 */
#include "ui/SkinDropList.h"

#include <algorithm>

#include "base/Helpers.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinRepeatButton.h"
#include "ui/SkinSlider.h"

using namespace Gdiplus;

namespace {

// Default background of the highlighted style, set in the constructor.
constexpr ARGB kHighlightBackColor = 0xFF87CEFA;
// Width in pixels of the fixed left slice of the list background; DrawBackBuffer also adds it to
// the width of the fixed right slice.
constexpr int kSliceWidth = 15;
// Rows counted for the height of an empty list, so an empty popup still has some height.
constexpr int kEmptyListRows = 3;
// Most rows that GetDefaultMaxHeight makes room for; longer lists scroll.
constexpr int kDefaultVisibleRows = 8;

}  // namespace

// --- CDropListItem -------------------------------------------------------------------------------

int CDropListItem::MeasureWidth(Graphics* pGraphics) const
{
    // Both styles are measured because the highlighted font may be wider; the +1 rounds the
    // truncated width up, e.g. 42.3 becomes 43.
    REAL widest = 0;
    for (const DropListStyle& style : styles) {
        if (style.font == nullptr) continue;
        widest = std::max(widest, MeasureItemTextWidth(pGraphics, text, style.font));
    }
    return static_cast<int>(widest) + 1;
}

void CDropListItem::Draw(Graphics* pGraphics, BOOL bHighlighted)
{
    highlighted = bHighlighted;
    // Style 1 is the highlighted look, style 0 the normal one.
    const DropListStyle& style = styles[bHighlighted ? 1 : 0];
    if (style.image != nullptr) pGraphics->DrawImage(style.image, Rect(x, y, width, height));
    SolidBrush brush{Color(style.textColor)};
    StringFormat format;
    SetItemTextFormat(format);
    DrawTextViaBitmap(pGraphics, text.c_str(), GetRect(), style.font, &brush, &format, nullptr);
    // DrawBackBuffer reads this flag right after Draw to decide whether the item gets a tooltip
    // with its full text.
    truncated = MeasureItemTextWidth(pGraphics, text, style.font) > static_cast<REAL>(width);
}

// Returns TRUE only when the point has just entered the item; leaving clears the flag, and staying
// inside returns FALSE, so the caller repaints only on entry.
BOOL CDropListItem::TrackHover(POINT point)
{
    const RECT rect = GetRect();
    if (!::PtInRect(&rect, point)) {
        highlighted = FALSE;
        return FALSE;
    }
    if (highlighted) return FALSE;
    highlighted = TRUE;
    return TRUE;
}

// --- CxSkinDropList --------------------------------------------------------------------------------

CxSkinDropList::CxSkinDropList()
{
    // Fonts are not built here; AddItem creates them lazily from each style's face, size and
    // style.
    for (DropListStyle& style : m_styles)
        style.face = CxSkinCtrl::DefaultFontFace();
    m_styles[1].backColor = kHighlightBackColor;
    // The slider and buttons are only allocated here; Layout creates them as child layers, and
    // until then ReleaseResources deletes them itself.
    m_pScrollBar = new CxSkinSlider;
    m_pUpButton = new CxOwnedButton<CxSkinRepeatButton>(this);
    m_pDownButton = new CxOwnedButton<CxSkinRepeatButton>(this);
}

CxSkinDropList::~CxSkinDropList()
{
    // The window goes first so that created child layers are released with the layer tree before
    // the rest is freed.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
    ReleaseResources();
}

void CxSkinDropList::ReleaseResources()
{
    // Runs at most once while the flag is set; later calls return at once.
    if (!m_bResourcesPending) return;
    m_bResourcesPending = FALSE;
    // Items hold copies of the style font and image pointers, so they are removed before those
    // objects are deleted.
    Clear();
    m_scrollBackground.reset();
    m_thumb.reset();
    m_listBackground.reset();
    for (DropListStyle& style : m_styles) {
        delete style.font;
        delete style.image;
        style.font = nullptr;
        style.image = nullptr;
    }
    // Created layers go with the layer tree; the others are still ours.
    if (!m_bScrollBarCreated) delete m_pScrollBar;
    if (!m_bUpPlaced) delete m_pUpButton;
    if (!m_bDownPlaced) delete m_pDownButton;
    m_pScrollBar = nullptr;
    m_pUpButton = nullptr;
    m_pDownButton = nullptr;
}

// Any state other than 1 maps to the normal style.
DropListStyle& CxSkinDropList::Style(int nState) { return m_styles[nState == 1 ? 1 : 0]; }

// Creates the popup as a hidden top-level tool window at 0,0 with the given size; the caller is
// expected to position it.
BOOL CxSkinDropList::CreateListWindow(CWnd* pParent, int nWidth, int nHeight)
{
    // The window class is registered once, on the first call, with the default window procedure.
    static const wchar_t* const kClass = [] {
        static const wchar_t name[] = L"QyxSkinDropList";
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = name;
        ::RegisterClassW(&wc);
        return name;
    }();
    SetReleaseLayersLate(TRUE);
    return CWnd::CreateEx(WS_EX_TOOLWINDOW, kClass, L"", WS_POPUP, 0, 0, nWidth, nHeight,
                          pParent != nullptr ? pParent->GetSafeHwnd() : nullptr, nullptr);
}

int CxSkinDropList::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    AttachHost(this);
    // DrawBackBuffer checks the tooltip's window before adding tools, so painting still works if
    // this creation fails.
    m_toolTip.Create(this);
    m_toolTip.Activate(TRUE);
    return 0;
}

void CxSkinDropList::OnDestroy()
{
    CxSkinDialog::OnDestroy();
    m_bScrollBarCreated = m_bScrollBarCreated || m_pScrollBar == nullptr;
}

// --- items ---------------------------------------------------------------------------------------------

int CxSkinDropList::AddItem(const std::wstring& text)
{
    // Fonts are made once, on the first added item, for any style still lacking one; a face that
    // GDI+ cannot find falls back to the generic sans-serif family.
    for (DropListStyle& style : m_styles) {
        if (style.font != nullptr) continue;
        FontFamily family(style.face.c_str());
        const FontFamily* use = family.GetLastStatus() == Ok ? &family : FontFamily::GenericSansSerif();
        style.font = new Font(use, static_cast<REAL>(style.size), style.style, UnitPoint);
    }
    // Allocation failure returns -1 instead of throwing.
    auto* item = new (std::nothrow) CDropListItem;
    if (item == nullptr) return -1;
    item->text = text;
    // Items copy the style pointers, not the objects; the list keeps ownership and frees them in
    // ReleaseResources.
    item->styles[0].image = m_styles[0].image;
    item->styles[0].textColor = m_styles[0].textColor;
    item->styles[1].image = m_styles[1].image;
    item->styles[1].backColor = m_styles[1].backColor;
    item->styles[1].textColor = m_styles[1].textColor;
    item->styles[0].font = m_styles[0].font;
    item->styles[1].font = m_styles[1].font;
    m_items.push_back(item);
    // The new item is always appended, so its index is the last one.
    return GetCount() - 1;
}

// Returns the remaining count, or -1 for a bad index. The selection follows the deletion: deleting
// the selected item clears it, and deleting an earlier one shifts it, e.g. selection 5 after
// deleting item 2 becomes 4.
int CxSkinDropList::DeleteItem(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount()) return -1;
    delete m_items[static_cast<size_t>(nIndex)];
    m_items.erase(m_items.begin() + nIndex);
    if (m_nSelected == nIndex) {
        m_nSelected = -1;
    } else if (m_nSelected > nIndex) {
        --m_nSelected;
    }
    return GetCount();
}

void CxSkinDropList::Clear()
{
    for (CDropListItem* item : m_items)
        delete item;
    m_items.clear();
    // Clearing also scrolls back to the top and drops the selection.
    m_nOffset = 0;
    m_nSelected = -1;
}

int CxSkinDropList::SetCurSel(int nIndex)
{
    // -1 is accepted and clears the selection; in that case the return value -1 is the same as the
    // out-of-range result.
    if (nIndex < -1 || nIndex >= GetCount()) return -1;
    m_nSelected = nIndex;
    return nIndex;
}

const CDropListItem* CxSkinDropList::GetItem(int nIndex) const
{
    // Yields null for any bad index; the getters below turn that into an empty name, data -1 or
    // FALSE.
    return nIndex >= 0 && nIndex < GetCount() ? m_items[static_cast<size_t>(nIndex)] : nullptr;
}

int CxSkinDropList::SetItemName(int nIndex, const std::wstring& name)
{
    if (nIndex < 0 || nIndex >= GetCount()) return -1;
    m_items[static_cast<size_t>(nIndex)]->name = name;
    return nIndex;
}

std::wstring CxSkinDropList::GetItemName(int nIndex) const
{
    const CDropListItem* item = GetItem(nIndex);
    return item != nullptr ? item->name : std::wstring();
}

LONGLONG CxSkinDropList::GetItemData(int nIndex) const
{
    const CDropListItem* item = GetItem(nIndex);
    // -1 is returned both for a missing item and for an item whose stored data is -1.
    return item != nullptr ? item->data : -1;
}

int CxSkinDropList::SetItemData(int nIndex, LONGLONG data)
{
    if (nIndex < 0 || nIndex >= GetCount()) return -1;
    m_items[static_cast<size_t>(nIndex)]->data = data;
    return nIndex;
}

BOOL CxSkinDropList::GetItemText(int nIndex, std::wstring& text) const
{
    const CDropListItem* item = GetItem(nIndex);
    if (item == nullptr) return FALSE;
    text = item->text;
    return TRUE;
}

// --- look ----------------------------------------------------------------------------------------------

void CxSkinDropList::SetListBackgroundImage(const std::wstring& path)
{
    // The path is kept even when loading fails; the failure leaves no background and throws a
    // heap-allocated exception that the catcher must Delete, as Layout does.
    m_backgroundPath = path;
    m_listBackground.reset(LoadImageFile(path));
    if (!m_listBackground) {
        throw new CxSkinControlsException(FormatString(L"DropList background: failed to load %s", path.c_str()));
    }
}

void CxSkinDropList::SetItemImage(int nState, const std::wstring& path)
{
    // An empty path leaves the current image in place; a failed load throws and also keeps it.
    if (path.empty()) return;
    Bitmap* image = LoadImageFile(path);
    if (image == nullptr) {
        throw new CxSkinControlsException(FormatString(L"DropList ItemNormal: failed to load %s", path.c_str()));
    }
    delete Style(nState).image;
    Style(nState).image = image;
}

void CxSkinDropList::SetScrollBackgroundImage(const std::wstring& path)
{
    m_scrollBackground.reset(LoadImageFile(path));
    if (!m_scrollBackground) {
        throw new CxSkinControlsException(FormatString(L"Scroll background: failed to load %s", path.c_str()));
    }
    // The slider loads its own image from the same path; the copy kept here supplies the bar width
    // used by Layout.
    if (m_pScrollBar != nullptr) m_pScrollBar->SetBarNormalImage(path);
}

void CxSkinDropList::SetScrollThumbImage(const std::wstring& path)
{
    m_thumb.reset(LoadImageFile(path));
    if (!m_thumb) throw new CxSkinControlsException(FormatString(L"Scroll Block: failed to load %s", path.c_str()));
    if (m_pScrollBar != nullptr) m_pScrollBar->SetThumbNormalImage(path);
}

void CxSkinDropList::SetScrollButtonImage(const std::wstring& path, int nTop, int nState)
{
    // A nonzero nTop picks the up button; states 0 to 3 are normal, hover, pressed and disabled,
    // and any other state is ignored.
    CxSkinRepeatButton* button = nTop != 0 ? m_pUpButton : m_pDownButton;
    if (button == nullptr) return;
    switch (nState) {
        case 0:
            button->SetNormalSkin(path);
            break;
        case 1:
            button->SetOverSkin(path);
            break;
        case 2:
            button->SetDownSkin(path);
            break;
        case 3:
            button->SetDisableSkin(path);
            break;
        default:
            break;
    }
}

int CxSkinDropList::GetScrollBarWidth() const
{
    // Without a scroll background image, Layout reserves no width for the bar.
    return m_scrollBackground ? static_cast<int>(m_scrollBackground->GetWidth()) : 0;
}

SIZE CxSkinDropList::GetPreferredSize()
{
    // Height is margins plus one item height per row, e.g. margins 4 and 4 with 10 items of 20
    // give 208. Width stays 0 until fonts exist and some item measures wider than 0.
    const int rows = m_items.empty() ? kEmptyListRows : GetCount();
    SIZE size{0, m_margins.top + m_margins.bottom + rows * m_nItemHeight};
    if (m_styles[0].font == nullptr) return size;
    // Text is measured against a screen device context because the popup may not have a window
    // yet.
    HDC screen = ::GetDC(nullptr);
    {
        Graphics graphics(screen);
        int widest = 0;
        for (const CDropListItem* item : m_items)
            widest = std::max(widest, item->MeasureWidth(&graphics));
        if (widest > 0) size.cx = widest + m_margins.left + m_margins.right;
    }
    ::ReleaseDC(nullptr, screen);
    return size;
}

int CxSkinDropList::GetDefaultMaxHeight() const
{
    // With 20 items of height 20 and margins 2 and 2, rows are capped at 8, giving 164.
    const int rows = std::min(m_items.empty() ? kEmptyListRows : GetCount(), kDefaultVisibleRows);
    return m_margins.top + m_margins.bottom + rows * m_nItemHeight;
}

// --- layout and scrolling ----------------------------------------------------------------------------------

int CxSkinDropList::Overflow() const { return GetCount() * m_nItemHeight - m_listArea.Height(); }

BOOL CxSkinDropList::IsScrollBarShown() const
{
    // The slider counts as shown only after its Create succeeded.
    return m_bScrollBarCreated && m_pScrollBar != nullptr && m_pScrollBar->IsVisible();
}

void CxSkinDropList::PlaceButton(CxSkinRepeatButton* pButton, const CRect& rect, const wchar_t* name, int nId,
                                 BOOL& bPlaced)
{
    if (pButton == nullptr) return;
    // The first call names, sizes and creates the button as a child layer, and bPlaced records
    // success so ReleaseResources will not delete it; later calls only move it.
    if (!bPlaced) {
        pButton->SetName(name);
        pButton->SetId(nId);
        pButton->SetLeft(rect.left);
        pButton->SetTop(rect.top);
        pButton->SetWidth(rect.Width());
        pButton->SetHeight(rect.Height());
        pButton->SetParent(static_cast<CxSkinObject*>(this));
        bPlaced = pButton->Create();
    } else {
        pButton->MoveWindow(rect, FALSE);
    }
}

void CxSkinDropList::Layout()
{
    CRect client;
    // Called on every show, so the list area and scroll state follow the current window size and
    // item count.
    CWnd::GetClientRect(&client);
    m_listArea = CRect(client.left + m_margins.left, client.top + m_margins.top, client.right - m_margins.right,
                       client.bottom - m_margins.bottom);
    // The offset restarts at 0 and is raised below only as far as needed to show the highlighted
    // item.
    m_nOffset = 0;
    // Overflow is the pixel height of all items minus the list area height, e.g. 12 items of 20 in
    // a 160-pixel area give 80; zero or less means no scrolling.
    const int overflow = Overflow();
    if (overflow <= 0) {
        if (IsScrollBarShown()) m_pScrollBar->SetVisible(FALSE, FALSE);
        m_nItemWidth = m_listArea.Width();
        return;
    }
    // Each button's height comes from its normal image; a button without one has height 0, is
    // never placed, and the bar then takes its space.
    const int upHeight = m_pUpButton != nullptr ? m_pUpButton->GetNormalImageSize().cy : 0;
    const int downHeight = m_pDownButton != nullptr ? m_pDownButton->GetNormalImageSize().cy : 0;
    const int barWidth = GetScrollBarWidth();
    // The bar fills the right strip of the list area between the two buttons, and the list area is
    // narrowed so items do not draw under it.
    const CRect bar(m_listArea.right - barWidth, m_listArea.top + upHeight, m_listArea.right,
                    m_listArea.bottom - downHeight);
    m_listArea.right -= barWidth;
    if (m_pScrollBar != nullptr) {
        if (!m_bScrollBarCreated) {
            m_pScrollBar->SetOrientation(0);
            m_pScrollBar->ShowValueTip(0);
            m_pScrollBar->SetParent(static_cast<CxSkinObject*>(this));
            m_pScrollBar->SetLeft(bar.left);
            m_pScrollBar->SetTop(bar.top);
            m_pScrollBar->SetWidth(bar.Width());
            m_pScrollBar->SetHeight(bar.Height());
            try {
                // Create can throw when the slider's images are missing.
                m_bScrollBarCreated = m_pScrollBar->Create();
            } catch (CxSkinControlsException* e) {
                // A scroll bar without images still scrolls through wheel, keys and buttons.
                e->Delete();
                m_bScrollBarCreated = m_pScrollBar->IsCreated();
            }
            m_pScrollBar->SetListener(this);
        } else {
            m_pScrollBar->MoveWindow(bar, FALSE);
        }
        // The slider position is inverted: offset 0 (top) is position overflow, e.g. 80 with
        // overflow 80.
        m_pScrollBar->SetRange(0, overflow);
        // Scrolls just far enough that the highlighted item's bottom meets the area's bottom, e.g.
        // highlight 9, item height 20, area 160: 200 - 160 = 40 becomes the offset.
        if ((m_nHighlight + 1) * m_nItemHeight - m_listArea.Height() > m_nOffset) {
            m_nOffset = (m_nHighlight + 1) * m_nItemHeight - m_listArea.Height();
        }
        m_pScrollBar->SetPos(static_cast<float>(overflow - m_nOffset), FALSE);
        m_pScrollBar->SetVisible(TRUE, FALSE);
    }
    if (upHeight >= 1) {
        PlaceButton(m_pUpButton, CRect(bar.left, m_listArea.top, bar.right, bar.top), L"Button_Scroll_Up", kUpButtonId,
                    m_bUpPlaced);
    }
    if (downHeight >= 1) {
        PlaceButton(m_pDownButton, CRect(bar.left, bar.bottom, bar.right, m_listArea.bottom), L"Button_Scroll_Down",
                    kDownButtonId, m_bDownPlaced);
    }
    // Set after the bar has narrowed the area, so items end where the bar begins.
    m_nItemWidth = m_listArea.Width();
}

// No erase is needed because DrawBackBuffer paints every pixel from its buffer.
void CxSkinDropList::RepaintListArea() { CLayerDialog::InvalidateRect(&m_listArea, FALSE); }

void CxSkinDropList::SetScrollOffset(int nOffset)
{
    // An unchanged offset causes no repaint.
    if (nOffset == m_nOffset) return;
    m_nOffset = nOffset;
    RepaintListArea();
}

void CxSkinDropList::ScrollOneItem(BOOL bDown)
{
    m_dwLastScrollThread = ::GetCurrentThreadId();
    const int max = Overflow();
    // Moves one item height per step, clamped between 0 and Overflow.
    const int offset = bDown ? std::min(m_nOffset + m_nItemHeight, max) : std::max(m_nOffset - m_nItemHeight, 0);
    SetScrollOffset(offset);
    // The list is shown and focused again, since losing focus hides it through OnKillFocus.
    ShowWindow(SW_SHOW);
    CWnd::SetFocus();
    if (IsScrollBarShown()) m_pScrollBar->SetPos(static_cast<float>(max - offset), TRUE);
}

int CxSkinDropList::OnButtonClicked(const std::wstring& name)
{
    // Buttons can report by name or, through OnCommand, by id; both routes scroll one item.
    if (name == L"Button_Scroll_Up") ScrollOneItem(FALSE);
    if (name == L"Button_Scroll_Down") ScrollOneItem(TRUE);
    return TRUE;
}

BOOL CxSkinDropList::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kUpButtonId) {
        ScrollOneItem(FALSE);
        return TRUE;
    }
    if (LOWORD(wParam) == kDownButtonId) {
        ScrollOneItem(TRUE);
        return TRUE;
    }
    return CxSkinDialog::OnCommand(wParam, lParam);
}

int CxSkinDropList::OnSliderChanged(const std::wstring&, float fPosition, int)
{
    // Converts the inverted position back to an offset, e.g. overflow 80 at position 30 gives
    // offset 50; changes arriving while the list is hidden are ignored.
    if (IsWindowVisible()) SetScrollOffset(static_cast<int>(static_cast<float>(Overflow()) - fPosition));
    return TRUE;
}

BOOL CxSkinDropList::OnMouseWheel(UINT nFlags, short zDelta, CPoint point)
{
    if (IsScrollBarShown()) {
        // The slider maximum is the overflow set by Layout. Each wheel message moves one item
        // whatever the size of zDelta, and a negative delta scrolls down.
        const int max = m_pScrollBar->GetMaximum();
        int offset = m_nOffset;
        if (zDelta < 0 && offset < max) offset = std::min(offset + m_nItemHeight, max);
        if (zDelta > 0 && offset > 0) offset = std::max(offset - m_nItemHeight, 0);
        if (offset != m_nOffset) {
            m_nOffset = offset;
            m_pScrollBar->SetPos(static_cast<float>(max - offset), FALSE);
            CLayerDialog::Invalidate(TRUE);
        }
    }
    return CxSkinDialog::OnMouseWheel(nFlags, zDelta, point);
}

void CxSkinDropList::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Taken before the highlight moves, for converting the new offset into a slider position.
    const int max = Overflow();
    if (nChar == VK_UP) {
        if (m_nHighlight > 0) {
            --m_nHighlight;
            // Moving up past the top of the view aligns the new item's top with it, e.g. highlight
            // 3 to 2 with height 20 and offset 50 gives offset 40.
            if (m_nOffset > m_nHighlight * m_nItemHeight) {
                m_nOffset = m_nHighlight * m_nItemHeight;
                if (IsScrollBarShown()) m_pScrollBar->SetPos(static_cast<float>(max - m_nOffset), TRUE);
            }
            RepaintListArea();
        }
    } else if (nChar == VK_DOWN) {
        if (m_nHighlight < GetCount() - 1) {
            ++m_nHighlight;
            // Moving down past the bottom uses the same rule as Layout, aligning the item's bottom
            // with the area's bottom.
            const int bottom = (m_nHighlight + 1) * m_nItemHeight - m_listArea.Height();
            if (bottom > m_nOffset) {
                m_nOffset = bottom;
                if (IsScrollBarShown()) m_pScrollBar->SetPos(static_cast<float>(max - m_nOffset), TRUE);
            }
            RepaintListArea();
        }
    } else {
        // Every key other than the two arrows cancels: nothing is highlighted, the result is
        // cancelled and the list hides.
        m_nHighlight = -1;
        m_nResult = kResultCancelled;
        Hide();
    }
    CxSkinDialog::OnKeyDown(nChar, nRepCnt, nFlags);
}

// --- mouse, focus, showing --------------------------------------------------------------------------------

void CxSkinDropList::OnMouseMove(UINT nFlags, CPoint point)
{
    // Hover is checked only inside the list area. Items not drawn on the last paint have height 0,
    // so their empty rectangles never match.
    if (m_listArea.PtInRect(point)) {
        const int previous = m_nHighlight;
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (!m_items[i]->TrackHover(point)) continue;
            // The item just entered becomes the highlight and is repainted; the old one is
            // repainted below to drop its highlight.
            m_nHighlight = static_cast<int>(i);
            const RECT rect = m_items[i]->GetRect();
            CLayerDialog::InvalidateRect(&rect, FALSE);
        }
        // The previous index is range-checked because it may point past the current items.
        if (previous >= 0 && previous < GetCount() && previous != m_nHighlight) {
            const RECT rect = m_items[static_cast<size_t>(previous)]->GetRect();
            CLayerDialog::InvalidateRect(&rect, FALSE);
        }
    }
    CxSkinDialog::OnMouseMove(nFlags, point);
}

void CxSkinDropList::OnLButtonDown(UINT nFlags, CPoint point)
{
    CLayerWnd::OnLButtonDown(nFlags, point);
    // Capture makes the matching button-up arrive here even when the mouse is released outside the
    // window.
    CWnd::SetCapture();
    Default();
}

void CxSkinDropList::OnLButtonUp(UINT nFlags, CPoint point)
{
    // A release in the list area takes the first drawn item under the point as the result and
    // hides the list, even when no item was hit, in which case the result stays kResultNone.
    if (m_listArea.PtInRect(point)) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            const RECT rect = m_items[i]->GetRect();
            if (m_items[i]->height > 0 && ::PtInRect(&rect, point)) {
                m_nResult = static_cast<int>(i);
                break;
            }
        }
        CxSkinDialog::OnLButtonUp(nFlags, point);
        Hide();
        return;
    }
    // A release outside the list area, such as on the margins, the bar or a scroll button, keeps
    // the list open.
    CxSkinDialog::OnLButtonUp(nFlags, point);
}

void CxSkinDropList::OnKillFocus(CWnd* pNewWnd)
{
    CWnd::OnKillFocus(pNewWnd);
    // Losing focus closes the list, which reports to the owner through OnShowWindow.
    Hide();
}

void CxSkinDropList::Hide()
{
    // Hiding only a visible window keeps the hide-time notification to one per closing.
    if (m_hWnd != nullptr && IsWindowVisible()) ShowWindow(SW_HIDE);
}

void CxSkinDropList::OnShowWindow(BOOL bShow, UINT nStatus)
{
    // Each show starts with no result, the highlight on the current selection, a fresh layout and
    // a full repaint.
    if (bShow) {
        CWnd::OnShowWindow(bShow, nStatus);
        CWnd::SetFocus();
        m_nResult = kResultNone;
        m_nHighlight = m_nSelected;
        Layout();
        CLayerDialog::Invalidate(TRUE);
        return;
    }
    // Only a click on an item changes the selection; a cancelled or lost list keeps it.
    if (m_nResult >= 0) m_nSelected = m_nResult;
    // The owner is told on every hide, also when the result is kResultCancelled or kResultNone.
    if (m_pOwner != nullptr) m_pOwner->OnComboSelChanged(L"", m_nResult);
    CWnd::OnShowWindow(bShow, nStatus);
}

// --- drawing ---------------------------------------------------------------------------------------------

void CxSkinDropList::DrawBackBuffer(CDC* pDC, const RECT* pClip)
{
    if (pDC == nullptr) return;
    // Everything is painted into an ARGB bitmap the size of the window, then copied to the device
    // context.
    const int w = m_size.cx, h = m_size.cy;
    if (w <= 0 || h <= 0) return;
    Bitmap buffer(w, h, PixelFormat32bppARGB);
    {
        Graphics g(&buffer);
        if (m_listBackground) {
            const int iw = static_cast<int>(m_listBackground->GetWidth());
            const int ih = static_cast<int>(m_listBackground->GetHeight());
            // The background is drawn as three columns: a fixed left slice, a stretched middle and
            // a fixed right slice as wide as the strip right of the list area plus kSliceWidth.
            // For w 200 and list right 180, right is 35: columns 0-15, 15-165 and 165-200 take
            // source 0-15, 15-(iw-35) and (iw-35)-iw.
            const int right = w - m_listArea.right + kSliceWidth;
            // The bottom m_nBottomHeight rows come unstretched from the image's bottom; the rest
            // of the window is stretched from the rows above them.
            const int topRows = std::min(ih, h) - m_nBottomHeight;
            const int columns[3][4] = {{0, kSliceWidth, 0, kSliceWidth},
                                       {kSliceWidth, w - right, kSliceWidth, iw - right},
                                       {w - right, w, iw - right, iw}};
            for (const auto& c : columns) {
                g.DrawImage(m_listBackground.get(), Rect(c[0], 0, c[1] - c[0], h - m_nBottomHeight), c[2], 0,
                            c[3] - c[2], topRows, UnitPixel);
                if (m_nBottomHeight > 0) {
                    g.DrawImage(m_listBackground.get(), Rect(c[0], h - m_nBottomHeight, c[1] - c[0], m_nBottomHeight),
                                c[2], ih - m_nBottomHeight, c[3] - c[2], m_nBottomHeight, UnitPixel);
                }
            }
        } else {
            // With no background image the buffer is filled with the normal style's back colour.
            g.Clear(Color(m_styles[0].backColor));
        }
        g.SetTextRenderingHint(TextRenderingHintAntiAlias);
        // Tooltips are rebuilt on each paint: the previous ids 1 to the last count are removed,
        // then one is added per truncated visible item.
        for (int id = m_nToolCount; id >= 1; --id)
            m_toolTip.DelTool(this, static_cast<UINT_PTR>(id));
        m_nToolCount = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            CDropListItem* item = m_items[i];
            const int y = m_listArea.top - m_nOffset + static_cast<int>(i) * m_nItemHeight;
            // An item is drawn when any part of it is inside the area, e.g. top 4, height 20,
            // offset 30: item 1 at y -6 is drawn (above -16), item 0 at -26 is not.
            if (m_listArea.top - m_nItemHeight < y && y < m_listArea.bottom) {
                item->x = m_listArea.left;
                item->y = y;
                item->width = m_nItemWidth;
                item->height = m_nItemHeight;
                item->Draw(&g, static_cast<int>(i) == m_nHighlight);
                if (item->truncated && m_toolTip.GetSafeHwnd() != nullptr) {
                    const RECT rect = item->GetRect();
                    m_toolTip.AddTool(this, item->text.c_str(), &rect, static_cast<UINT_PTR>(++m_nToolCount));
                }
            } else {
                // Height 0 marks the item as not drawn, so hover and click tests skip it.
                item->height = 0;
            }
        }
    }
    Graphics target(pDC->GetSafeHdc());
    // Source copy replaces the destination pixels, alpha included, instead of blending with what
    // is there.
    target.SetCompositingMode(CompositingModeSourceCopy);
    if (pClip != nullptr) {
        target.SetClip(Rect(pClip->left, pClip->top, pClip->right - pClip->left, pClip->bottom - pClip->top));
    }
    target.DrawImage(&buffer, 0, 0, w, h);
    target.ResetClip();
    target.SetCompositingMode(CompositingModeSourceOver);
    // The child layers, such as the slider and buttons, are drawn over the buffer with normal
    // blending.
    CLayerWnd::Draw(pDC, pClip);
    // The list area again on top of the child layers' edges.
    target.SetCompositingMode(CompositingModeSourceCopy);
    target.DrawImage(&buffer, Rect(m_listArea.left, m_listArea.top, m_listArea.Width(), m_listArea.Height()),
                     m_listArea.left, m_listArea.top, m_listArea.Width(), m_listArea.Height(), UnitPixel);
}
