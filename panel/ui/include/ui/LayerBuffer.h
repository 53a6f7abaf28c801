#pragma once
// An off-screen buffer: a memory DC with a compatible bitmap selected. Used as a control's
// background cache and as the host's copy of its composed background.
#include <afxwin.h>

class CLayerBuffer {
public:
    CLayerBuffer() = default;
    ~CLayerBuffer() { Release(); }
    CLayerBuffer(const CLayerBuffer&) = delete;
    CLayerBuffer& operator=(const CLayerBuffer&) = delete;

    // FALSE without a device context; replaces the current content.
    BOOL Create(CDC* pDC, int nWidth, int nHeight);
    // Safe when empty.
    BOOL Release();
    CDC* GetDC() { return m_dc.GetSafeHdc() != nullptr ? &m_dc : nullptr; }

private:
    CDC m_dc;
    CBitmap m_bitmap;
    HGDIOBJ m_hOldBitmap = nullptr;
};
