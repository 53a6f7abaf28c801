/*
 * Keeps an off-screen memory DC with a compatible bitmap selected into it. Create releases any
 * earlier pair first, and Release puts the DC's original bitmap back before deleting both.
 */
#include "ui/LayerBuffer.h"

BOOL CLayerBuffer::Create(CDC* pDC, int nWidth, int nHeight)
{
    if (pDC == nullptr || pDC->GetSafeHdc() == nullptr) return FALSE;
    Release();
    m_dc.CreateCompatibleDC(pDC);
    m_bitmap.CreateCompatibleBitmap(pDC, nWidth, nHeight);
    m_hOldBitmap = m_dc.SelectObject(m_bitmap.GetSafeHandle());
    return TRUE;
}

BOOL CLayerBuffer::Release()
{
    if (m_dc.GetSafeHdc() != nullptr) {
        if (m_hOldBitmap != nullptr) m_dc.SelectObject(m_hOldBitmap);
        m_dc.DeleteDC();
    }
    m_hOldBitmap = nullptr;
    m_bitmap.DeleteObject();
    return TRUE;
}
