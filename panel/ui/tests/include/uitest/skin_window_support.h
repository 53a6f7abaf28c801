#pragma once
// A modeless skinned dialog for tests, driven by posted input, and a control that logs.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "ui/SkinCtrl.h"
#include "ui/SkinDialog.h"
#include "uitest/logging_layer.h"
#include "uitest/ui_test_support.h"

namespace uitest {

using Log = std::vector<std::string>;

constexpr UINT kPopupTemplate = 201;

// Puts a skinned object on its parent at (left, top), width x height, before it is created.
template <typename Object>
void Place(Object* object, IxSkinObject* parent, int left, int top, int width, int height)
{
    object->SetParent(parent);
    object->SetLeft(left);
    object->SetTop(top);
    object->SetWidth(width);
    object->SetHeight(height);
}

class LoggingCtrl : public LoggingLayer<CxSkinCtrl> {
public:
    LoggingCtrl(Log* log, std::string name) : LoggingLayer(log, std::move(name)) {}

    LRESULT OnLayerMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        Note("layermsg" + std::to_string(message) + "/" + std::to_string(wParam));
        layerMessageThread = ::GetCurrentThreadId();
        return 0;
    }
    void Draw(CDC* pDC, const RECT*) override
    {
        Gdiplus::Graphics g(pDC->GetSafeHdc());
        Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
        g.FillRectangle(&brush, 0, 0, m_rect.Width(), m_rect.Height());
    }

    DWORD layerMessageThread = 0;
    Gdiplus::ARGB color = kRed;
};

// Records the system drag request instead of letting the system run its move loop.
class TestDialog : public CxSkinDialog {
public:
    TestDialog() : CxSkinDialog(kPopupTemplate, nullptr) {}

    // Creates the window with its layer part, sized width x height, shown.
    bool Open(int width, int height, int cornerRadius = 0, const std::wstring& background = L"")
    {
        // The real pointer rests in the corner, away from the centred window, so that only
        // the posted input reaches the window.
        ::SetCursorPos(0, 0);
        if (!CDialog::Create(kPopupTemplate, nullptr)) return false;
        SetBackgroundImage(background.c_str());
        SetSize(width, height);
        SetCornerRadius(cornerRadius);
        CxSkinDialog::Create();
        ShowWindow(SW_SHOW);
        PumpPending();
        CLayerDialog::Invalidate(TRUE);
        return true;
    }

    LoggingCtrl* AddCtrl(Log* log, const std::string& name, const RECT& rect)
    {
        auto* ctrl = new LoggingCtrl(log, name);
        uitest::Place(ctrl, this, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        ctrl->Create();
        return ctrl;
    }

    void Post(UINT message, WPARAM wParam, int x, int y) { ::PostMessageW(m_hWnd, message, wParam, MAKELPARAM(x, y)); }

    // Premultiplied ARGB of the back buffer at a point.
    DWORD Pixel(int x, int y) const
    {
        std::vector<DWORD> pixels;
        CSize size;
        if (!CopyBackBuffer(pixels, size) || x >= size.cx || y >= size.cy) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(y) * size.cx + x];
    }

    std::vector<LPARAM> dragRequests;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NCLBUTTONDOWN && wParam == HTCAPTION) {
            dragRequests.push_back(lParam);
            return 0;
        }
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            ::lstrcpynW(info->szText, (L"Tool " + std::to_wstring(info->hdr.idFrom)).c_str(), 80);
            return 0;
        }
        return CxSkinDialog::WindowProc(message, wParam, lParam);
    }
};

// A test dialog with the test's handler and one control of the test's, which the test places.
template <typename Handler, typename Control>
struct ControlWindow : ::testing::Test {
    TestDialog dialog;
    Handler* handler = new Handler;
    Control* control = new Control;

    // Opens the dialog, width x height, with the handler attached.
    void OpenWithHandler(int width, int height)
    {
        ASSERT_TRUE(dialog.Open(width, height));
        dialog.AttachHandler(handler);
    }
};

}  // namespace uitest
