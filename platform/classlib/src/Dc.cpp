/*
 * Wraps GDI device contexts, bitmaps, fonts and brushes around raw handles held in one slot per
 * object, which Attach fills and Detach empties. Unknown handles resolve through per-thread maps
 * to temporary wrappers that DeleteTempMap discards without releasing the handle. SelectObject
 * returns the previous selection as such a wrapper.
 */
#include "classlib/Dc.h"

#include "HandleMap.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)

namespace {
// Fonts and bitmaps have maps separate from the general GDI map, so one handle can have a
// temporary wrapper of each type; all three key on the base m_hObject member.
thread_local CHandleMap<CDC, HDC, &CDC::m_hDC> t_dcMap;
thread_local CHandleMap<CGdiObject, HGDIOBJ, &CGdiObject::m_hObject> t_gdiMap;
thread_local CHandleMap<CFont, HGDIOBJ, &CGdiObject::m_hObject> t_fontMap;
thread_local CHandleMap<CBitmap, HGDIOBJ, &CGdiObject::m_hObject> t_bitmapMap;
}  // namespace

// --- GDI objects ---------------------------------------------------------------------------

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject) { return t_gdiMap.FromHandle(hObject); }

// CDC's own map is cleared separately by CDC::DeleteTempMap.
void CGdiObject::DeleteTempMap()
{
    t_gdiMap.DeleteTemp();
    t_fontMap.DeleteTemp();
    t_bitmapMap.DeleteTemp();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) { return TakeHandle(m_hObject, hObject) ? TRUE : FALSE; }

HGDIOBJ CGdiObject::Detach() { return ReleaseHandle(m_hObject); }

// Detach empties the slot before GDI deletes the handle, so Attach can reuse the object. With no
// handle, FALSE comes back and GDI is not called.
BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr) {
        return FALSE;
    }
    return ::DeleteObject(Detach());
}

CBitmap* CBitmap::FromHandle(HBITMAP hBitmap) { return t_bitmapMap.FromHandle(hBitmap); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return Attach(::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

CFont* CFont::FromHandle(HFONT hFont) { return t_fontMap.FromHandle(hFont); }

BOOL CFont::CreateFontIndirect(const LOGFONTW* lpLogFont) { return Attach(::CreateFontIndirectW(lpLogFont)); }

// --- device contexts -----------------------------------------------------------------------

CDC::~CDC()
{
    // Only an owned DC reaches DeleteDC. Temporary wrappers arrive here with m_hDC already null,
    // because DeleteTemp clears it before destroying them.
    if (m_hDC != nullptr) {
        ::DeleteDC(Detach());
    }
}

CDC* CDC::FromHandle(HDC hDC) { return t_dcMap.FromHandle(hDC); }

void CDC::DeleteTempMap() { t_dcMap.DeleteTemp(); }

BOOL CDC::Attach(HDC hDC) { return TakeHandle(m_hDC, hDC) ? TRUE : FALSE; }

HDC CDC::Detach() { return ReleaseHandle(m_hDC); }

BOOL CDC::CreateDC(LPCWSTR lpszDriverName, LPCWSTR lpszDeviceName, LPCWSTR lpszOutput, const DEVMODEW* lpInitData)
{
    return Attach(::CreateDCW(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(pDC != nullptr ? pDC->m_hDC : nullptr)); }

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr) {
        return FALSE;
    }
    return ::DeleteDC(Detach());
}

// The previous selection is looked up through the matching map, so it is usually a temporary
// wrapper that is gone after idle time. The result is nullptr when the selection fails.
CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject->m_hObject));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap->m_hObject)));
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, pFont->m_hObject)));
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT previous{};
    ::SetViewportOrgEx(m_hDC, x, y, &previous);
    return previous;
}

CPoint CDC::GetViewportOrg() const
{
    POINT origin{};
    ::GetViewportOrgEx(m_hDC, &origin);
    return origin;
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    // An ExtTextOut with no text and ETO_OPAQUE fills the rectangle with the background colour.
    // The old colour is restored afterwards so that later text drawing keeps its own background.
    const COLORREF previous = ::SetBkColor(m_hDC, clr);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, previous);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    // Width and height become exclusive edges: (2,3,10,4) fills from (2,3) up to, but not
    // including, (12,7).
    const RECT rect{x, y, x + cx, y + cy};
    FillSolidRect(&rect, clr);
}

int CDC::DrawText(const std::wstring& text, LPRECT lpRect, UINT nFormat)
{
    return ::DrawTextW(m_hDC, text.c_str(), static_cast<int>(text.size()), lpRect, nFormat);
}

CSize CDC::GetTextExtent(const std::wstring& text) const
{
    SIZE size{};
    ::GetTextExtentPoint32W(m_hDC, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}
