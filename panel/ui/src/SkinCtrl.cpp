/*
 * Implements the base skinned control, a layer window that holds the text, font, colour, cursor,
 * tooltip and background-cache state that derived controls share. Most layer operations are passed
 * on to CLayerWnd. The default font face is read once from the system's font substitutes and falls
 * back to Tahoma. Creation builds the window from the preset position fields and registers the
 * tooltip afterwards. The destructor removes the tooltip tool, frees the transform and the sector
 * clip, and gives up focus and capture.
 */
#include "ui/SkinCtrl.h"

#include "base/Helpers.h"
#include "ui/SkinDialog.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinToolTip.h"

using namespace Gdiplus;

IMPLEMENT_DYNAMIC(CxSkinCtrl, CLayerWnd)

namespace {

// Reads what the dialog shell font maps to on this system; any failure keeps Tahoma.
std::wstring ReadDefaultFontFace()
{
    std::wstring face = L"Tahoma";
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", 0,
                        KEY_READ, &key) != ERROR_SUCCESS) {
        return face;
    }
    wchar_t buffer[50] = {};  // 100 bytes
    // bytes goes in as the buffer size in bytes and comes back as the number of bytes actually
    // read.
    DWORD bytes = sizeof buffer;
    DWORD type = 0;
    if (::RegQueryValueExW(key, L"MS Shell Dlg 2", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        // The stored value need not be terminated; bound it by what was read.
        const size_t length = wcsnlen(buffer, bytes / sizeof(wchar_t));
        // An empty value is ignored, and so is one that fills all 50 characters, because it may
        // have been cut off.
        if (length > 0 && length < 50) face.assign(buffer, length);
    }
    ::RegCloseKey(key);
    return face;
}

}  // namespace

// A function-local static, so the registry is read once, on first use, and every control shares
// the result.
const std::wstring& CxSkinCtrl::DefaultFontFace()
{
    static const std::wstring face = ReadDefaultFontFace();
    return face;
}

// Each control starts with the shared arrow cursor and the default face, and is its own owner
// layer.
CxSkinCtrl::CxSkinCtrl() : m_hCursor(SharedArrowCursor()), m_fontFamily(DefaultFontFace()) { SetOwnerLayer(this); }

CxSkinCtrl::~CxSkinCtrl()
{
    delete m_pSectorClip;
    // The tool is removed only when text was set, because UpdateToolTip registers it only in that
    // case.
    if (!m_toolTipText.empty()) {
        if (CxSkinToolTip* tip = GetHostToolTip()) tip->RemoveTool(this, 0);
    }
    m_backgroundCache.Release();
    // Cursors come from LoadCursorW and are shared by the system: nothing to destroy.
    delete m_pTransform;
    // Focus and capture are released in case this control still holds them.
    KillFocus();
    ReleaseCapture();
}

// --- layer operations ------------------------------------------------------------------

BOOL CxSkinCtrl::Create(const RECT& rect, CLayerWnd* pParent, int nId) { return CLayerWnd::Create(rect, pParent, nId); }

void CxSkinCtrl::Draw(CDC*, const RECT*) {}

void CxSkinCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    CLayerWnd::SetFocus();
    CLayerWnd::SetCapture();
    CLayerWnd::OnLButtonDown(nFlags, point);
}

void CxSkinCtrl::OnRButtonDown(UINT nFlags, CPoint point)
{
    CLayerWnd::SetFocus();
    CLayerWnd::OnRButtonDown(nFlags, point);
}

// A frozen control never reports a hit.
BOOL CxSkinCtrl::HitTest(CPoint point) const { return !m_bFrozen && CLayerWnd::HitTest(point); }

BOOL CxSkinCtrl::IsContainer() const { return FALSE; }

// --- added operations ------------------------------------------------------------------

void CxSkinCtrl::Invalidate(BOOL bErase) { CLayerWnd::Invalidate(bErase); }

// The base control cannot clone itself and returns null; CopyTo copies the common fields into
// another control.
CxSkinCtrl* CxSkinCtrl::Clone() { return nullptr; }

void CxSkinCtrl::CopyTo(CxSkinCtrl* pOther)
{
    if (pOther == nullptr) return;
    // The copy is created with id 1, in this control's rectangle and parent, before its text and
    // font fields are set.
    pOther->Create(m_rect, GetParent(), 1);
    pOther->SetText(m_text);
    pOther->SetTextKey(m_textKey);
    pOther->SetTextColor(m_textColor);
    // The size is truncated to an int and passes through SetFontSize, so a size above 200 throws.
    pOther->SetFontSize(static_cast<int>(m_dFontSize));
    pOther->SetFontFamily(m_fontFamily);
    pOther->SetFontStyle(m_nFontStyle);
    pOther->SetTextHAlign(m_nTextHAlign);
    pOther->SetTextVAlign(m_nTextVAlign);
    pOther->SetWidth(m_nPresetWidth);
    pOther->SetHeight(m_nPresetHeight);
}

void CxSkinCtrl::PreDraw(CDC*, const RECT*) {}

void CxSkinCtrl::ShowCursor(BOOL bShow)
{
    // Controls still on the shared arrow never change the system cursor here.
    if (m_hCursor == SharedArrowCursor()) return;
    ::SetCursor(bShow ? m_hCursor : SharedArrowCursor());
    m_bCursorShown = bShow;
}

// --- IxSkinCtrl ----------------------------------------------------------------------------

BOOL CxSkinCtrl::SaveBackground(CDC* pDC)
{
    if (!m_backgroundCache.Create(pDC, m_rect.Width(), m_rect.Height())) return FALSE;
    m_backgroundCache.GetDC()->BitBlt(0, 0, m_rect.Width(), m_rect.Height(), pDC, m_rect.left, m_rect.top, SRCCOPY);
    return TRUE;
}

void CxSkinCtrl::UpdateToolTip()
{
    if (IsTransformed()) RebuildTransform(FALSE);
    if (m_toolTipText.empty()) return;
    if (CxSkinToolTip* tip = GetHostToolTip()) tip->AddTool(this, m_toolTipText.c_str(), nullptr, 0);
}

void CxSkinCtrl::SetRotateAngle(double dDegrees, BOOL bRedraw)
{
    // The comparison is exact, so only a changed angle rebuilds the transform.
    if (dDegrees == m_dRotation) return;
    m_dRotation = dDegrees;
    RebuildTransform(bRedraw);
}

void CxSkinCtrl::SetScale(double dScaleX, double dScaleY, BOOL bRedraw)
{
    // Changes under 0.001 on both axes are ignored. Example: going from 1.0 to 1.0005 is skipped,
    // while 1.0 to 1.01 rebuilds.
    if (!(std::abs(dScaleX - m_dScaleX) > 0.001 || std::abs(dScaleY - m_dScaleY) > 0.001)) return;
    m_dScaleX = dScaleX;
    m_dScaleY = dScaleY;
    RebuildTransform(bRedraw);
}

void CxSkinCtrl::SetBackgroundColor(ARGB color)
{
    m_backgroundColor = color;
    // Setting any colour also turns background filling on.
    m_bBackgroundFill = TRUE;
}

void CxSkinCtrl::SetFontSize(int nFontSize)
{
    // The unsigned cast rejects negatives and values above 200 in one test, because -1 becomes a
    // huge value and throws.
    if (static_cast<unsigned>(nFontSize) > 200) {
        throw new CxSkinControlsException(
            FormatString(L"CxSkinCtrl::SetFontSize: font size is invalid (nFontSize=%d)!", nFontSize));
    }
    m_dFontSize = nFontSize;
}

void CxSkinCtrl::SetCursor(LPCWSTR lpszCursorId, BOOL bSystemCursor)
{
    // IDC_ARROW is a MAKEINTRESOURCE value, so it is compared as a pointer.
    if (lpszCursorId == IDC_ARROW) {
        m_hCursor = SharedArrowCursor();
        return;
    }
    // System cursors load from a null module, and the others from the application's resource
    // module.
    HCURSOR cursor = ::LoadCursorW(bSystemCursor ? nullptr : AfxGetResourceHandle(), lpszCursorId);
    // A cursor that cannot be loaded keeps the arrow rather than showing none.
    m_hCursor = cursor != nullptr ? cursor : SharedArrowCursor();
}

void CxSkinCtrl::EnableWindow(BOOL bEnable, BOOL bRedraw)
{
    // The values are compared as booleans, so any non-zero bEnable matches an enabled control and
    // returns early.
    if (!IsEnabled(FALSE) == !bEnable) return;
    SetEnabledFlag(bEnable);
    if (bRedraw) Invalidate(TRUE);
    // Disabling puts the arrow cursor back.
    if (!bEnable) ShowCursor(FALSE);
}

// --- IxSkinObject ----------------------------------------------------------------------------

BOOL CxSkinCtrl::Create()
{
    // Builds the layer rectangle from the preset position and size, then registers the tooltip;
    // UpdateToolTip also applies any pending transform.
    const CRect rect(m_nPresetLeft, m_nPresetTop, m_nPresetLeft + m_nPresetWidth, m_nPresetTop + m_nPresetHeight);
    const BOOL created = Create(rect, GetParent(), m_nPresetId);
    if (created) UpdateToolTip();
    return created;
}

void CxSkinCtrl::SetParent(IxSkinObject* pParent)
{
    // A null parent is ignored, and the old parent stays.
    if (pParent == nullptr) return;
    SetParentSkinObject(pParent);
    // A dialog's skin object leads to its layer part, a control's to the control itself.
    m_pParent = dynamic_cast<CLayerWnd*>(pParent);
}

// --- other ---------------------------------------------------------------------------------

CRect CxSkinCtrl::GetPresetRect() const
{
    return CRect(m_nPresetLeft, m_nPresetTop, m_nPresetLeft + m_nPresetWidth, m_nPresetTop + m_nPresetHeight);
}

CxSkinToolTip* CxSkinCtrl::GetHostToolTip() const
{
    auto* dialog = dynamic_cast<CxSkinDialog*>(GetHostLayer());
    return dialog != nullptr ? dialog->GetToolTip() : nullptr;
}

void CxSkinCtrl::SetToolTipTextOfTool(const std::wstring& text)
{
    if (CxSkinToolTip* tip = GetHostToolTip()) tip->SetToolText(this, text.c_str());
}

void CxSkinCtrl::SizeToContent()
{
    // Sets both the preset size and the current rectangle from the measured text, keeping the
    // top-left corner; the window itself is not moved.
    const SIZE size = MeasureText();
    m_nPresetWidth = size.cx;
    m_nPresetHeight = size.cy;
    m_rect.right = m_rect.left + size.cx;
    m_rect.bottom = m_rect.top + size.cy;
}
