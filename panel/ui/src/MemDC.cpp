/*
 * Buffers drawing off screen: the constructor selects a rect-sized bitmap into a DC compatible
 * with the target, and the destructor copies it onto rect and restores the old bitmap.
 */
#include "ui/MemDC.h"

CMemDC::CMemDC(CDC* pTarget, const RECT& rect) : m_pTarget(pTarget), m_rect(rect)
{
    if (m_pTarget == nullptr) return;
    CreateCompatibleDC(m_pTarget);
    m_bitmap.CreateCompatibleBitmap(m_pTarget, m_rect.Width(), m_rect.Height());
    m_hOldBitmap = SelectObject(m_bitmap.GetSafeHandle());
}

CMemDC::~CMemDC()
{
    if (m_pTarget == nullptr || GetSafeHdc() == nullptr) return;
    m_pTarget->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, 0, 0, SRCCOPY);
    SelectObject(m_hOldBitmap);
    m_bitmap.DeleteObject();
}
