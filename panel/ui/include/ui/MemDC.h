#pragma once
// A memory DC for one rectangle of a target DC; its content is copied to the target when
// the object goes out of scope.
#include <afxwin.h>

class CMemDC : public CDC {
public:
    CMemDC(CDC* pTarget, const RECT& rect);
    ~CMemDC() override;
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

private:
    CBitmap m_bitmap;
    HGDIOBJ m_hOldBitmap = nullptr;
    CDC* m_pTarget;
    CRect m_rect;
};
