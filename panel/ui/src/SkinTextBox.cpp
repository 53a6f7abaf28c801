/*
 * Implements a single-line, GDI+-drawn text box with its own buffer, caret, selection, horizontal
 * scrolling, clipboard, IME input, hint text and password masking. Keyboard input enters through
 * PreTranslateMessage, which tries the key-down handler and then the character handler; mouse
 * handlers move the caret through CaretToPoint. Every edit ends in SetCaretIndex, which clamps the
 * caret and recomputes m_nScroll from measured pixel positions. CaretXFromIndex also settles
 * m_drawAlign, and AlignedLeft, IndexFromX and Draw read it afterwards. Create must run before
 * measuring or drawing, since it takes the host DC, font, brush and shared format.
 */
#include "ui/SkinTextBox.h"

#include <imm.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "base/PanelClock.h"
#include "ui/ControlText.h"
#include "ui/ControlTimer.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinListeners.h"

using namespace Gdiplus;

IMPLEMENT_DYNAMIC(CxSkinTextBox, CxSkinCtrl)

namespace {

constexpr wchar_t kCtrlA = 1;
constexpr wchar_t kCtrlC = 3;
constexpr wchar_t kBackspace = 8;
constexpr wchar_t kReturn = 13;
constexpr wchar_t kCtrlV = 22;
constexpr wchar_t kCtrlX = 24;
constexpr wchar_t kFirstPrintable = 30;
// Both InsertText paths keep the buffer at or below this length.
constexpr int kSingleInsertLimit = CxSkinTextBox::kTextLimit - 1;  // 65,534
constexpr float kDisabledAlpha = 0.4f;
constexpr float kUnclippedWidth = 1.0e6f;

// Numeric filters used by FitsMode and the per-character checks in OnCharMessage.
BOOL IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
BOOL IsNumberChar(wchar_t c) { return IsDigit(c) || c == L'-' || c == L'.'; }
// The high bit of GetKeyState means the key is down at the time the current message was posted.
BOOL KeyHeld(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

// Characters a paste never brings in.
BOOL IsRefusedOnPaste(wchar_t c) { return std::wcschr(L"\t\n\r\a\b\f\v'\\", c) != nullptr || c == 0; }

// The process-wide format of every text box: the generic typographic one, one line, with
// trailing spaces measured. Never deleted: boxes may outlive the last use of GDI+.
StringFormat* SharedFormat()
{
    // Built once on first use. Every box points at the same object, so each caller sets the
    // alignment just before measuring or drawing, never relying on what an earlier caller left.
    static StringFormat* format = [] {
        StringFormat* f = StringFormat::GenericTypographic()->Clone();
        f->SetFormatFlags(f->GetFormatFlags() | StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces);
        return f;
    }();
    return format;
}

}  // namespace

CxSkinTextBox::CxSkinTextBox()
{
    ::InitializeCriticalSection(&m_lock);
    // GetCaretBlinkTime reports INFINITE when blinking is turned off. Zero and INFINITE both fall
    // back to 500 ms, so the blink comparison in Draw always has a finite period.
    m_nBlinkMs = ::GetCaretBlinkTime();
    if (m_nBlinkMs == 0 || m_nBlinkMs == INFINITE) m_nBlinkMs = 500;
    m_lastToggleTick = PanelClock().GetTickCount();
}

CxSkinTextBox::~CxSkinTextBox()
{
    // Cleared before the timer stops so that no late tick can ask the listener for a repaint of a
    // box that is being destroyed.
    m_bFocused = FALSE;
    StopCaretTimer();
    // The DC taken in Create stays held for the box's whole life and is released only here.
    if (m_hHostDC != nullptr) ::ReleaseDC(m_hHostWnd, m_hHostDC);
    m_hHostDC = nullptr;
    ::DeleteCriticalSection(&m_lock);
}

std::wstring CxSkinTextBox::DisplayText() const
{
    // Each character shows as kPasswordChar. While the hint is shown the text appears as written,
    // so the hint stays readable.
    if (m_nPassword && !m_nHintShown) return std::wstring(m_buffer.size(), kPasswordChar);
    return m_buffer;
}

BOOL CxSkinTextBox::FitsMode(const std::wstring& text) const
{
    // Any count and order of '-' and '.' passes, so "--.." fits number-only mode. Empty text fits
    // every mode.
    if (m_nNumberOnly && !std::all_of(text.begin(), text.end(), IsNumberChar)) return FALSE;
    if (m_nNatural && !std::all_of(text.begin(), text.end(), IsDigit)) return FALSE;
    return TRUE;
}

// --- IxSkinTextBox ---------------------------------------------------------------------------

BOOL CxSkinTextBox::RecreateFont(BOOL bItalic)
{
    // The old font is kept when creation fails, so the box never loses its font. The caller
    // decides whether to go on.
    std::unique_ptr<Font> font = CreateControlFont(*this, bItalic ? FontStyleItalic : 0);
    if (font == nullptr) return FALSE;
    m_font = std::move(font);
    return TRUE;
}

void CxSkinTextBox::SetText(const std::wstring& text, BOOL bRedraw)
{
    // Text of kSingleInsertLimit characters or more, or text that breaks the numeric mode, is
    // dropped whole and leaves the box unchanged.
    if (static_cast<int>(text.size()) >= kSingleInsertLimit) return;
    if (!FitsMode(text)) return;
    // Writing the hint itself switches to an italic font and flags the hint as shown. Writing
    // anything else while the hint is shown restores the upright font. If the font cannot be
    // recreated, the text is not written.
    if (!m_hint.empty() && text == m_hint) {
        if (!m_nHintShown && !RecreateFont(TRUE)) return;
        m_nHintShown = 1;
    } else if (m_nHintShown) {
        if (!RecreateFont(FALSE)) return;
        m_nHintShown = 0;
    }
    m_buffer = text;
    // Caret, anchor and scroll all go back to the start, which drops any selection.
    m_nScroll = m_nCaret = m_nAnchor = 0;
    // Commit compares this counter before and after calling the listener, to learn whether the
    // listener wrote the text back.
    ++m_nTextWrites;
    if (bRedraw) Invalidate(FALSE);
}

BOOL CxSkinTextBox::SetBackgroundImage(const std::wstring& path)
{
    // The previous image is dropped even when the new path is empty or fails to load.
    m_background.reset();
    if (path.empty()) return FALSE;
    m_background.reset(LoadImageFile(path));
    return m_background != nullptr;
}

BOOL CxSkinTextBox::SetReadOnly(int nOn)
{
    m_nReadOnly = nOn;
    // Read-only also hides the caret. Turning it off again only clears the flag; the timer
    // restarts on the next focus or input.
    m_bCaretDisabled = nOn != 0;
    if (m_bCaretDisabled) StopCaretTimer();
    return nOn != 0;
}

BOOL CxSkinTextBox::CanPaste() { return ::IsClipboardFormatAvailable(CF_UNICODETEXT); }

// A buffer that equals the hint counts as empty.
BOOL CxSkinTextBox::HasText() { return !m_buffer.empty() && (m_hint.empty() || m_buffer != m_hint); }

BOOL CxSkinTextBox::ExecuteCommand(const std::wstring& name)
{
    BOOL result = FALSE;
    if (name == L"TextBox_Cut") {
        result = HasSelection();
        // The selection is removed only when the copy reached the clipboard, so a password box,
        // where Copy refuses, keeps its text.
        if (result && Copy()) DeleteSelection();
    } else if (name == L"TextBox_Copy") {
        result = HasSelection();
        if (result) Copy();
    } else if (name == L"TextBox_Paste") {
        result = Paste();
    } else if (name == L"TextBox_Delete") {
        result = HasSelection();
        if (result) DeleteSelection();
    } else if (name == L"TextBox_SelectAll") {
        m_nAnchor = 0;
        SetCaretIndex(static_cast<int>(m_buffer.size()));
        result = TRUE;
    }
    // SetFocus would otherwise wipe the box when clear-on-focus is set, undoing the command that
    // has just run, such as a paste.
    m_bSuppressClear = TRUE;
    SetFocus();
    m_bSuppressClear = FALSE;
    ShowCaretNow();
    Invalidate(FALSE);
    return result;
}

// --- measurement ---------------------------------------------------------------------------------

RectF CxSkinTextBox::Measure(const std::wstring& text, int count, StringAlignment align)
{
    RectF bounds(m_rcTextF.X, m_rcTextF.Y, 0, 0);
    // Returns a zero-size rectangle at the text origin when there is nothing to measure against.
    // Callers then read a width of 0.
    if (m_hHostDC == nullptr || m_font == nullptr || count <= 0) return bounds;
    Graphics graphics(m_hHostDC);
    ApplyTransform(&graphics);
    // Measured as it is drawn (DrawTextViaBitmap): grid-fitted widths would put the caret
    // short of the text it follows.
    m_pFormat->SetAlignment(align);
    // Text laid out from the left may run past the box; measure it unclipped.
    RectF layout = LineLayout(graphics);
    // With a near alignment, a prefix measured inside the box width would be clipped, and every
    // index past the edge would get the same x.
    if (align == StringAlignmentNear) layout.Width = kUnclippedWidth;
    graphics.MeasureString(text.c_str(), count, m_font.get(), layout, m_pFormat, &bounds);
    return bounds;
}

RectF CxSkinTextBox::LineLayout(const Graphics& graphics) const
{
    // The one-line format drops a line that is not whole in its layout: a box lower than the
    // font's line (a tall script, a large font) would measure and draw nothing. The line is
    // laid out around the box's middle, at its full height.
    RectF layout = m_rcTextF;
    // Example: a 20-pixel box with a 26-pixel font line moves up by 3 and becomes 26 high, so the
    // line stays centred on the box.
    const REAL line = m_font != nullptr ? m_font->GetHeight(&graphics) : 0;
    if (line > layout.Height) {
        layout.Y -= (line - layout.Height) / 2;
        layout.Height = line;
    }
    return layout;
}

float CxSkinTextBox::CaretXFromIndex(int k)
{
    const std::wstring text = DisplayText();
    const int length = static_cast<int>(text.size());
    const StringAlignment own = ToStringAlignment(m_nTextHAlign);
    // An empty box puts the caret where the alignment would start text: the left edge, the centre,
    // or the right edge.
    if (length == 0) {
        m_drawAlign = own;
        if (own == StringAlignmentCenter) return static_cast<float>((m_rcText.left + m_rcText.right) / 2);
        return static_cast<float>(own == StringAlignmentFar ? m_rcText.right : m_rcText.left);
    }
    const RectF whole = Measure(text, length, own);
    // Text that does not fit is laid out from the left whatever the alignment says.
    m_drawAlign = whole.Width >= m_rcTextF.Width ? StringAlignmentNear : own;
    k = std::clamp(k, 0, length);
    if (m_drawAlign == StringAlignmentNear) {
        if (k == 0) return static_cast<float>(m_rcText.left);
        const RectF prefix = Measure(text, k, StringAlignmentNear);
        return prefix.X + prefix.Width;
    }
    // Example: centred text 40 pixels wide in a 100-pixel box begins at X+30. If its first k
    // characters are 10 pixels wide, the caret lands at X+40.
    const float prefixWidth = k > 0 ? Measure(text, k, StringAlignmentNear).Width : 0.0f;
    return AlignedLeft(whole) + prefixWidth;
}

float CxSkinTextBox::AlignedLeft(const RectF& whole) const
{
    // Placed from the text's width rather than taken from the measured origin: not every
    // GDI+ moves that origin for a centred or far layout, while drawing always aligns.
    switch (m_drawAlign) {
        // Example: X=5, width 100, text 40 gives 35 centred and 65 far.
        case StringAlignmentCenter:
            return m_rcTextF.X + (m_rcTextF.Width - whole.Width) / 2;
        case StringAlignmentFar:
            return m_rcTextF.X + m_rcTextF.Width - whole.Width;
        default:
            return m_rcTextF.X;
    }
}

void CxSkinTextBox::IndexFromX(float x, int& index, BOOL& trailing)
{
    const std::wstring text = DisplayText();
    const int length = static_cast<int>(text.size());
    // Defaults to after the last character, the answer for any x past the end of the text.
    index = length;
    trailing = FALSE;
    if (length == 0) {
        index = 0;
        return;
    }
    // Only called for its effect on m_drawAlign. The returned x is not used.
    CaretXFromIndex(length);  // settles the alignment in use
    float origin = static_cast<float>(m_rcText.left);
    if (m_drawAlign != StringAlignmentNear) {
        const RectF whole = Measure(text, length, ToStringAlignment(m_nTextHAlign));
        const float left = AlignedLeft(whole);
        // Left of centred or far text maps to index 0. Right of it keeps the default, the text
        // length.
        if (x < left) {
            index = 0;
            return;
        }
        if (x > left + whole.Width) return;
        origin = left;
    }
    float previous = origin;
    // Each prefix is measured in turn until its right edge reaches x. The time grows with the
    // square of the text length, since every prefix is measured from the start.
    for (int p = 1; p <= length; ++p) {
        const float right = origin + Measure(text, p, StringAlignmentNear).Width;
        if (right >= x) {
            index = p - 1;
            // Example: with 10-pixel characters, x at origin+14 gives index 1 and not trailing,
            // since the character's midpoint is 15. At origin+16 trailing is set, and CaretToPoint
            // places the caret at 2.
            trailing = x > (previous + right) / 2;
            return;
        }
        previous = right;
    }
}

void CxSkinTextBox::SetCaretIndex(int k)
{
    const int length = static_cast<int>(m_buffer.size());
    m_nCaret = std::clamp(k, 0, length);
    // The scroll index is clamped as well, because the buffer may have shrunk since it was last
    // set.
    m_nScroll = std::clamp(m_nScroll, 0, length);
    const float caretX = CaretXFromIndex(m_nCaret);
    const float scrollX = CaretXFromIndex(m_nScroll);
    const float width = m_rcTextF.Width;
    // A caret left of the visible start scrolls the view back so that the caret becomes the first
    // visible position.
    if (caretX < scrollX) {
        m_nScroll = m_nCaret;
    } else if (caretX > scrollX + width) {
        // Picks the smallest scroll index whose x is at least target. Example: 10-pixel
        // characters, 50-pixel box, caret at 8 (x = left+80) gives target left+30. The loop stops
        // at i=3, x(3) is not below target, so the scroll becomes 3 and the caret sits at the
        // right edge.
        const float target = caretX - width;
        int i = 0;
        while (i + 1 <= m_nCaret && CaretXFromIndex(i + 1) <= target)
            ++i;
        m_nScroll = CaretXFromIndex(i) < target ? i + 1 : i;
    }
}

void CxSkinTextBox::MoveCaretTo(int k, BOOL bExtend)
{
    SetCaretIndex(k);
    // Keeping the anchor while the caret moves grows or shrinks the selection from its fixed end.
    if (!bExtend) m_nAnchor = m_nCaret;
    // Resets the blink phase so the caret shows at once after it moves.
    ShowCaretNow();
}

// --- editing -----------------------------------------------------------------------------------------

void CxSkinTextBox::DeleteSelection()
{
    // Start and end give the same index when there is no selection. The erase then removes
    // nothing, and the call only sets the caret there, so callers may call it unconditionally.
    const int start = SelectionStart();
    const int end = SelectionEnd();
    m_buffer.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    SetCaretIndex(start);
    m_nAnchor = m_nCaret;
}

BOOL CxSkinTextBox::InsertText(const std::wstring& text)
{
    if (text.empty()) return FALSE;
    const size_t length = m_buffer.size();
    // Both branches keep the resulting length at most kTextLimit - 1. A single character needs the
    // buffer below kSingleInsertLimit, and longer text needs the total below kTextLimit. Refused
    // text leaves the buffer and caret untouched.
    if (text.size() == 1 ? length >= static_cast<size_t>(kSingleInsertLimit)
                         : length + text.size() >= static_cast<size_t>(kTextLimit)) {
        return FALSE;
    }
    m_buffer.insert(static_cast<size_t>(m_nCaret), text);
    // The caret goes after the inserted text, and the anchor joins it, so nothing is left
    // selected.
    SetCaretIndex(m_nCaret + static_cast<int>(text.size()));
    m_nAnchor = m_nCaret;
    return TRUE;
}

BOOL CxSkinTextBox::Copy()
{
    // A password box keeps its text to itself.
    if (!HasSelection() || m_nPassword) return FALSE;
    const std::wstring selected =
        m_buffer.substr(static_cast<size_t>(SelectionStart()), static_cast<size_t>(SelectionEnd() - SelectionStart()));
    // Opens the clipboard with no owner window. Emptying it first clears the previous contents
    // even when the allocation below fails.
    if (!::OpenClipboard(nullptr)) return FALSE;
    ::EmptyClipboard();
    BOOL placed = FALSE;
    // One extra unit holds the terminator that the clipboard text format needs.
    const size_t bytes = (selected.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (auto* data = static_cast<wchar_t*>(::GlobalLock(block))) {
            std::wmemcpy(data, selected.c_str(), selected.size() + 1);
            ::GlobalUnlock(block);
            placed = ::SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        }
        // The clipboard owns the block once it took it.
        if (!placed) ::GlobalFree(block);
    }
    ::CloseClipboard();
    return placed;
}

BOOL CxSkinTextBox::Paste()
{
    // The clipboard is read and closed before any check on the text, so it is never held open
    // while the box is being edited.
    if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !::OpenClipboard(nullptr)) return FALSE;
    std::wstring text;
    BOOL read = FALSE;
    if (HANDLE block = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* data = static_cast<const wchar_t*>(::GlobalLock(block))) {
            // The text ends at its terminator or at the end of the block, whichever comes first.
            const size_t units = ::GlobalSize(block) / sizeof(wchar_t);
            text.assign(data, ::wcsnlen(data, units));
            ::GlobalUnlock(block);
            read = TRUE;
        }
    }
    ::CloseClipboard();
    // A read-only box reads the clipboard but inserts nothing.
    if (!read || text.empty() || m_nReadOnly) return FALSE;
    if (std::any_of(text.begin(), text.end(), IsRefusedOnPaste) || !FitsMode(text)) return FALSE;
    // Too long a text is refused whole, not cut.
    if (m_buffer.size() + text.size() > static_cast<size_t>(std::max(m_nMaxLength, 0))) return FALSE;
    // The pasted text replaces the selection. With no selection it goes in at the caret.
    DeleteSelection();
    return InsertText(text);
}

void CxSkinTextBox::InsertCompositionResult(const wchar_t* data, LONG bytes)
{
    if (data == nullptr || bytes <= 0) return;
    // The byte count is capped at the size of the receiving array and then turned into characters.
    // The string stops at the first terminator inside that range.
    const size_t limit = std::min<size_t>(static_cast<size_t>(bytes), kCompositionBytes) / sizeof(wchar_t);
    std::wstring text(data, ::wcsnlen(data, limit));
    if (!FitsMode(text)) return;
    const int room = std::max(m_nMaxLength - static_cast<int>(m_buffer.size()), 0);
    // Unlike a paste, a composition result that is too long is cut to the room left. Example:
    // maximum 10, buffer 8, five composed characters gives the first 2 inserted.
    if (static_cast<int>(text.size()) > room) text.resize(static_cast<size_t>(room));
    if (text.empty() || m_nReadOnly) return;
    if (InsertText(text)) Invalidate(FALSE);
}

void CxSkinTextBox::Commit()
{
    std::wstring text = m_buffer;
    if (m_nNatural) {
        const size_t first = text.find_first_not_of(L'0');
        // Leading zeros are stripped for natural numbers, keeping one digit when all are zero.
        // Example: "007" becomes "7", "000" becomes "0", and "" stays "".
        text.erase(0, first == std::wstring::npos ? text.size() - std::min<size_t>(text.size(), 1) : first);
    }
    const unsigned writes = m_nTextWrites;
    // Callers call this only when m_pListener is set. The listener receives the stripped value,
    // while the buffer itself keeps what was typed.
    m_pListener->OnTextBoxCommit(GetName(), text);
    // A listener that answers with the value written back (formatted, or the device's own)
    // leaves the caret after that text, where the user's typing had it, not before its
    // first character.
    if (m_nTextWrites != writes) {
        SetCaretIndex(static_cast<int>(m_buffer.size()));
        m_nAnchor = m_nCaret;
    }
}

void CxSkinTextBox::RequestContextMenu(POINT point)
{
    // Hint text is cleared before the menu opens, so menu commands act on an empty buffer and not
    // on the hint.
    if (IsTextMissingOrHint()) SetText(L"", FALSE);
    // While this flag is set, OnKillFocus keeps the caret, selection and empty buffer that the
    // menu's commands will act on.
    m_bMenuInProgress = TRUE;
    if (m_pListener != nullptr) {
        m_menuPoint = point;
        m_pListener->OnTextBoxContextMenu(GetName());
    }
    // The listener may destroy the box, so the flag is only reset when the box still exists.
    if (IsLiveLayer(this)) m_bMenuInProgress = FALSE;
}

// --- keyboard --------------------------------------------------------------------------------------------

BOOL CxSkinTextBox::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg == nullptr) return FALSE;
    // A read-only box swallows every message routed through it, so nothing reaches the character
    // handler.
    if (m_nReadOnly) return TRUE;
    // The timer stops during handling and restarts afterwards, so the blink period starts again
    // from a visible caret after each input.
    if (!m_bCaretDisabled) StopCaretTimer();
    if (OnKeyDownMessage(pMsg)) {
        // A handled key can lead the listener to destroy the box, for example through Commit, so
        // nothing more is done to it.
        if (!IsLiveLayer(this)) return TRUE;
        Invalidate(FALSE);
        ShowCaretNow();
        if (!m_bCaretDisabled) StartCaretTimer();
        return TRUE;
    }
    const BOOL handled = OnCharMessage(pMsg);
    if (!IsLiveLayer(this)) return TRUE;
    ShowCaretNow();
    if (!m_bCaretDisabled) StartCaretTimer();
    return handled;
}

BOOL CxSkinTextBox::OnKeyDownMessage(const MSG* pMsg)
{
    // Runs only for WM_KEYDOWN on a visible, enabled box. Anything else returns FALSE and goes on
    // to OnCharMessage.
    if (pMsg->message != WM_KEYDOWN || !IsActive()) return FALSE;
    const BOOL shift = KeyHeld(VK_SHIFT);
    const BOOL ctrl = KeyHeld(VK_CONTROL);
    const int length = static_cast<int>(m_buffer.size());
    switch (pMsg->wParam) {
        case VK_RETURN:
            // Without a listener, Return is left unhandled here and later reaches OnCharMessage as
            // a character, where it is also ignored.
            if (m_pListener == nullptr) return FALSE;
            Commit();
            return TRUE;
        case VK_UP:
        // Swallowed: a single-line box has nowhere to move up or down.
        case VK_DOWN:
            return TRUE;
        case VK_HOME:
            MoveCaretTo(0, shift);
            return TRUE;
        case VK_END:
            MoveCaretTo(length, shift);
            return TRUE;
        case VK_LEFT:
            // Ctrl with Left or Right jumps to an end of the text rather than moving by word.
            MoveCaretTo(ctrl ? 0 : std::max(m_nCaret - 1, 0), shift);
            return TRUE;
        case VK_RIGHT:
            MoveCaretTo(ctrl ? length : std::min(m_nCaret + 1, length), shift);
            return TRUE;
        case VK_DELETE:
            if (HasSelection()) {
                DeleteSelection();
            } else if (m_nCaret < length) {
                m_buffer.erase(static_cast<size_t>(m_nCaret), 1);
                // Keeps the first visible character in place after the text shortens.
                // SetCaretIndex re-clamps the index on the next draw.
                m_nScroll = std::max(m_nScroll - 1, 0);
            }
            ShowCaretNow();
            return TRUE;
        case VK_INSERT:
            if (ctrl) {
                Copy();
            } else if (shift) {
                Paste();
            }
            // Returns FALSE even after acting, so the message still goes on to OnCharMessage.
            return FALSE;
        case VK_APPS: {
            CRect client;
            GetClientRect(&client);
            // The menu is placed at the middle of the preset size, not at the mouse position.
            RequestContextMenu(POINT{m_nPresetWidth / 2, m_nPresetHeight / 2});
            return TRUE;
        }
        default:
            return FALSE;
    }
}

BOOL CxSkinTextBox::OnCharMessage(const MSG* pMsg)
{
    if (!IsActive()) return FALSE;
    switch (pMsg->message) {
        case WM_CHAR:
            break;
        // Composition start and end are left to the default handling. Only finished results are
        // taken.
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
            return FALSE;
        case WM_IME_COMPOSITION:
            // Only the committed result string is inserted. Text still being composed is not shown
            // in the box.
            if (pMsg->lParam & GCS_RESULTSTR) {
                if (HIMC context = ::ImmGetContext(m_hHostWnd)) {
                    wchar_t result[kCompositionBytes / sizeof(wchar_t)] = {};
                    const LONG bytes = ::ImmGetCompositionStringW(context, GCS_RESULTSTR, result, sizeof result);
                    ::ImmReleaseContext(m_hHostWnd, context);
                    InsertCompositionResult(result, bytes);
                }
            }
            return FALSE;
        default:
            return FALSE;
    }
    const auto code = static_cast<wchar_t>(pMsg->wParam);
    // Codes from kFirstPrintable up are typed as text. Lower codes fall to the control switch
    // below.
    if (code >= kFirstPrintable) {
        // A rejected character still returns TRUE, so it is consumed and not passed on.
        if (m_nNumberOnly && !IsNumberChar(code)) return TRUE;
        if (m_nNatural && !IsDigit(code)) return TRUE;
        if (m_nReadOnly) return TRUE;
        // Typing is refused once the buffer reaches m_nMaxLength, even when a selection would have
        // been replaced.
        if (static_cast<int>(m_buffer.size()) + 1 > m_nMaxLength) return TRUE;
        DeleteSelection();
        InsertText(std::wstring(1, code));
        ShowCaretNow();
        Invalidate(FALSE);
        return TRUE;
    }
    switch (code) {
        case kCtrlA:
            m_nAnchor = 0;
            SetCaretIndex(static_cast<int>(m_buffer.size()));
            break;
        case kCtrlC:
            Copy();
            break;
        case kCtrlX:
            if (Copy()) {
                DeleteSelection();
                Invalidate(FALSE);
            }
            break;
        case kBackspace:
            if (HasSelection()) {
                DeleteSelection();
                Invalidate(FALSE);
            } else if (m_nCaret > 0) {
                // The caret moves back before the erase, so the character removed is the one just
                // before the old caret.
                SetCaretIndex(m_nCaret - 1);
                m_nAnchor = m_nCaret;
                m_buffer.erase(static_cast<size_t>(m_nCaret), 1);
                m_nScroll = std::max(m_nScroll - 1, 0);
                Invalidate(FALSE);
            }
            ShowCaretNow();
            break;
        case kReturn:
            if (m_pListener != nullptr) Commit();
            break;
        case kCtrlV:
            if (Paste()) Invalidate(FALSE);
            break;
        default:
            break;
    }
    // Every WM_CHAR counts as handled, whether or not its control code is known.
    return TRUE;
}

// --- mouse -------------------------------------------------------------------------------------------------

void CxSkinTextBox::CaretToPoint(CPoint point)
{
    // Turns a client x into the unscrolled text coordinates that IndexFromX expects, by adding how
    // far the view has scrolled. Example: a click at left+5 with the scroll at x = left+30 looks
    // up left+35.
    const float x = point.x + CaretXFromIndex(m_nScroll) - m_rcText.left;
    int index = 0;
    BOOL trailing = FALSE;
    IndexFromX(x, index, trailing);
    const int length = static_cast<int>(m_buffer.size());
    SetCaretIndex(trailing && index < length ? index + 1 : index);
}

void CxSkinTextBox::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_nReadOnly) return;
    ShowCursor(TRUE);
    StopCaretTimer();
    SetFocus();
    m_bDragging = TRUE;
    CaretToPoint(point);
    // The anchor starts where the press lands. Later mouse moves shift only the caret, which
    // builds the selection.
    m_nAnchor = m_nCaret;
    Invalidate(FALSE);
    ShowCaretNow();
    StartCaretTimer();
    CxSkinCtrl::OnLButtonDown(nFlags, point);
}

void CxSkinTextBox::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_nReadOnly) return;
    ShowCursor(TRUE);
    if (m_bDragging) {
        StopCaretTimer();
        CaretToPoint(point);
        Invalidate(FALSE);
        ShowCaretNow();
        StartCaretTimer();
    }
    // Calls the layer's own handler, passing over CxSkinCtrl's mouse-move handling.
    CLayerWnd::OnMouseMove(nFlags, point);
}

void CxSkinTextBox::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_nReadOnly) return;
    ShowCursor(TRUE);
    m_bDragging = FALSE;
    CLayerWnd::OnLButtonUp(nFlags, point);
}

void CxSkinTextBox::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (m_nReadOnly) return;
    StopCaretTimer();
    // A double click selects the whole buffer rather than a word.
    m_nAnchor = 0;
    SetCaretIndex(static_cast<int>(m_buffer.size()));
    Invalidate(FALSE);
    ShowCaretNow();
    StartCaretTimer();
    CLayerWnd::OnLButtonDblClk(nFlags, point);
}

void CxSkinTextBox::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (m_nReadOnly) return;
    // Set before focus changes, so the coming right-button menu does not cause OnKillFocus to
    // reset the caret and selection.
    m_bMenuInProgress = TRUE;
    SetFocus();
    CxSkinCtrl::OnRButtonDown(nFlags, point);
}

void CxSkinTextBox::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (m_nReadOnly) return;
    if (IsTextMissingOrHint()) {
        SetText(L"", FALSE);
        Invalidate(FALSE);
    }
    RequestContextMenu(point);
    // The menu's listener may have destroyed the box.
    if (!IsLiveLayer(this)) return;
    CLayerWnd::OnRButtonUp(nFlags, point);
}

LRESULT CxSkinTextBox::OnMouseLeave()
{
    ShowCursor(FALSE);
    return CLayerWnd::OnMouseLeave();
}

// --- focus and caret ------------------------------------------------------------------------------------------

void CxSkinTextBox::SetFocus()
{
    // Repeated calls while focused change nothing, so clear-on-focus runs only once per focus.
    if (m_bFocused) return;
    CLayerWnd::SetFocus();
    m_bFocused = TRUE;
    if (!m_bSuppressClear && m_nClearOnFocus) SetText(L"", FALSE);
    // A shown hint is removed on focus so typing starts in an empty box.
    if (!m_hint.empty() && IsTextMissingOrHint()) SetText(L"", FALSE);
    if (!m_bCaretDisabled) {
        ShowCaretNow();
        StartCaretTimer();
    }
}

void CxSkinTextBox::OnKillFocus(CLayerWnd*)
{
    StopCaretTimer();
    m_bCaretPhase = FALSE;
    m_bFocused = FALSE;
    // While a context menu is open, focus loss keeps the caret, the selection and the empty
    // buffer.
    if (!m_bMenuInProgress) {
        m_nCaret = m_nAnchor = 0;
        // An empty box shows its hint again once focus has gone.
        if (!m_hint.empty() && m_buffer.empty()) SetText(m_hint, FALSE);
    }
    if (m_pListener != nullptr) {
        // The listener sees the buffer as it is after the hint has been restored, and may destroy
        // the box before it returns.
        m_pListener->ValidateText(GetName(), m_buffer);
        if (!IsLiveLayer(this)) return;
    }
    Invalidate(FALSE);
}

// Unlike OnKillFocus, this resets no caret, restores no hint and calls no listener.
void CxSkinTextBox::KillFocus()
{
    StopCaretTimer();
    m_bCaretPhase = FALSE;
    m_bFocused = FALSE;
    Invalidate(FALSE);
}

void CxSkinTextBox::ShowCaretNow()
{
    m_bCaretPhase = TRUE;
    m_lastToggleTick = PanelClock().GetTickCount();
}

void CxSkinTextBox::StartCaretTimer()
{
    if (m_bCaretDisabled || m_nTimerId != 0) return;
    // At most one timer runs per box. Its ticks come back as kCaretTickMessage through
    // OnLayerMessage.
    m_nTimerId = ControlTimers().StartTimer(m_nBlinkMs, GetHostHwnd(), this, kCaretTickMessage);
}

void CxSkinTextBox::StopCaretTimer()
{
    if (m_nTimerId == 0) return;
    ControlTimers().StopTimer(m_nTimerId);
    m_nTimerId = 0;
}

LRESULT CxSkinTextBox::OnLayerMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A tick is taken only when it carries the id of this box's running timer. Ticks from a
    // stopped timer, whose id was reset to 0, go to the base class.
    if (message != kCaretTickMessage || wParam == 0 || wParam != m_nTimerId) {
        return CxSkinCtrl::OnLayerMessage(message, wParam, lParam);
    }
    // The handler asks for the repaint that lets the caret blink.
    if (m_bFocused && m_pListener != nullptr) m_pListener->OnTextBoxCaretTimer(GetName());
    return 0;
}

BOOL CxSkinTextBox::IsActive() { return IsVisible() && IsEnabled(TRUE); }

// --- creation and drawing ----------------------------------------------------------------------------------------

void CxSkinTextBox::UpdateTextRect()
{
    GetClientRect(&m_rcText);
    // Example: a 100x30 client with border 1 and margin 2 gives a text rectangle from (3,3) to
    // (97,27), 94 by 24.
    m_rcText.DeflateRect(m_nBorder + m_nMargin, m_nBorder + m_nMargin);
    m_rcTextF = RectF(static_cast<REAL>(m_rcText.left), static_cast<REAL>(m_rcText.top),
                      static_cast<REAL>(m_rcText.Width()), static_cast<REAL>(m_rcText.Height()));
}

BOOL CxSkinTextBox::Create()
{
    // A missing preset size is taken from the background image, so the box matches its skin.
    if ((m_nPresetWidth == 0 || m_nPresetHeight == 0) && m_background != nullptr) {
        m_nPresetWidth = static_cast<int>(m_background->GetWidth());
        m_nPresetHeight = static_cast<int>(m_background->GetHeight());
    }
    const CRect rect(m_nPresetLeft, m_nPresetTop, m_nPresetLeft + m_nPresetWidth, m_nPresetTop + m_nPresetHeight);
    // The text rectangle, DC, font, brush and format are all set up even when window creation
    // fails. Only the listener and tooltip depend on success.
    const BOOL created = Create(rect, GetParent(), m_nPresetId);
    UpdateTextRect();
    if (m_hHostDC == nullptr) {
        m_hHostWnd = GetHostHwnd();
        if (m_hHostWnd != nullptr) m_hHostDC = ::GetDC(m_hHostWnd);
    }
    SetTextColor(m_textColor);
    if (m_font == nullptr) RecreateFont(FALSE);
    if (m_textBrush == nullptr) {
        // The brush colour is fixed here. Draw uses it in preference to a colour chosen from the
        // enabled state at draw time.
        m_textBrush = std::make_unique<SolidBrush>(Color(IsEnabled(TRUE) ? m_textColor : m_disabledTextColor));
    }
    if (m_pFormat == nullptr) m_pFormat = SharedFormat();
    m_pFormat->SetAlignment(ToStringAlignment(m_nTextHAlign));
    m_pFormat->SetLineAlignment(ToStringAlignment(m_nTextVAlign));
    // The hint is shown from the start, in italic through SetText.
    if (!m_hint.empty()) SetText(m_hint, FALSE);
    if (!created) return FALSE;
    m_pListener = FindHandler();
    UpdateToolTip();
    return TRUE;
}

void CxSkinTextBox::Draw(CDC* pDC, const RECT*)
{
    if (pDC == nullptr || !IsVisible() || m_font == nullptr) return;
    ::EnterCriticalSection(&m_lock);
    Graphics graphics(pDC->GetSafeHdc());
    ApplyTransform(&graphics);
    graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
    const BOOL enabled = IsEnabled(TRUE);

    if (m_background != nullptr) {
        const Rect dest(0, 0, m_nPresetWidth, m_nPresetHeight);
        const int iw = static_cast<int>(m_background->GetWidth());
        const int ih = static_cast<int>(m_background->GetHeight());
        if (enabled && m_nTransparency == 0) {
            graphics.DrawImage(m_background.get(), dest, 0, 0, iw, ih, UnitPixel, nullptr);
        } else {
            // Example: disabled with transparency 25 gives an alpha of 0.4 × 0.75 = 0.3.
            float alpha = enabled ? 1.0f : kDisabledAlpha;
            if (m_nTransparency > 0) alpha *= (100 - m_nTransparency) / 100.0f;
            ColorMatrix matrix = {
                {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, alpha, 0}, {0, 0, 0, 0, 1}}};
            ImageAttributes attributes;
            attributes.SetColorMatrix(&matrix, ColorMatrixFlagsDefault, ColorAdjustTypeDefault);
            graphics.DrawImage(m_background.get(), dest, 0, 0, iw, ih, UnitPixel, &attributes);
        }
    }

    // Re-clamps the caret and scroll against the current buffer and box width before any positions
    // are used.
    SetCaretIndex(m_nCaret);
    const float f = CaretXFromIndex(m_nScroll);
    const float c = CaretXFromIndex(m_nCaret);
    const BOOL fromLeft = m_drawAlign == StringAlignmentNear;
    if (HasSelection()) {
        const float a = CaretXFromIndex(m_nAnchor);
        // Text near-aligned is drawn from the scroll index, so every x moves left by the scrolled
        // distance f - left.
        const float shift = fromLeft ? m_rcText.left - f : -1.0f;
        RectF selection(std::min(a, c) + shift, m_rcTextF.Y, std::fabs(a - c), m_rcTextF.Height);
        RectF::Intersect(selection, selection, m_rcTextF);
        SolidBrush brush{Color(m_selectionColor)};
        graphics.FillRectangle(&brush, selection);
    }

    // Only text from the scroll index on is drawn. For centred or far text the scroll stays 0,
    // because such text fits the box.
    const std::wstring shown = DisplayText().substr(static_cast<size_t>(std::min<int>(m_nScroll, m_buffer.size())));
    if (!shown.empty()) {
        m_pFormat->SetAlignment(m_drawAlign);
        SolidBrush brush{Color(enabled ? m_textColor : m_disabledTextColor)};
        const RectF line = LineLayout(graphics);
        // The drawing rectangle spans the whole line from LineLayout, rounded outward, so a line
        // taller than the box is not cut off.
        const RECT textRect{m_rcText.left, static_cast<LONG>(std::floor(line.Y)), m_rcText.right,
                            static_cast<LONG>(std::ceil(line.Y + line.Height))};
        DrawTextViaBitmap(&graphics, shown.c_str(), textRect, m_font.get(), m_textBrush ? m_textBrush.get() : &brush,
                          m_pFormat, nullptr);
    }

    if (m_nTimerId != 0) {
        const DWORD now = PanelClock().GetTickCount();
        // Unsigned subtraction keeps the interval right across tick-count wraparound. The phase
        // flips only when a draw comes after a full blink period.
        if (now - m_lastToggleTick >= m_nBlinkMs) {
            m_bCaretPhase = !m_bCaretPhase;
            m_lastToggleTick = now;
        }
    }
    if (m_bFocused && m_bCaretPhase && !m_bCaretDisabled) {
        // A 1-pixel bar is centred on the caret position by moving it half a pixel left.
        const float x = fromLeft ? m_rcText.left - f + c - 0.5f : c - 0.5f;
        SolidBrush caret{Color(m_caretColor)};
        graphics.FillRectangle(&caret, RectF(x, m_rcTextF.Y, 1.0f, m_rcTextF.Height));
    }
    graphics.ResetTransform();
    ::LeaveCriticalSection(&m_lock);
}
