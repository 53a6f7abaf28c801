#pragma once
// A square 32-bit top-down DIB selected into a memory DC: a target that draw code paints into
// and the test reads back pixel by pixel.
#include <afxwin.h>

namespace uitest {

class DibCanvas {
public:
    explicit DibCanvas(int side) : m_side(side)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        m_dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        if (m_dib != nullptr && m_dc.CreateCompatibleDC(nullptr)) m_old = m_dc.SelectObject(m_dib);
    }
    ~DibCanvas()
    {
        if (m_old != nullptr) m_dc.SelectObject(m_old);
        if (m_dib != nullptr) ::DeleteObject(m_dib);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    // The DIB exists and is selected into the DC.
    bool Ready() const { return m_old != nullptr; }
    CDC& Dc() { return m_dc; }
    // The pixel as the DIB holds it once GDI's queued drawing is done.
    DWORD Pixel(int x, int y) const
    {
        ::GdiFlush();
        return static_cast<const DWORD*>(m_bits)[y * m_side + x];
    }

private:
    int m_side;
    void* m_bits = nullptr;
    HBITMAP m_dib = nullptr;
    CDC m_dc;
    HGDIOBJ m_old = nullptr;
};

}  // namespace uitest
