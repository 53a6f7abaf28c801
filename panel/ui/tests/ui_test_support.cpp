/*
 * Shared helpers for the UI tests. A global test environment starts GDI+ before the first test and
 * shuts it down after the last, so the bitmap helpers can build, save and read ARGB bitmaps.
 * PumpPending empties the thread's message queue, giving the class library's pre-translation the
 * first look at each message, and PumpUntil repeats that until a predicate holds or a timeout
 * passes. The second group walks a layer tree to find skin controls by name or text, counts
 * back-buffer pixels that pass a test, and sends synthetic clicks to a layer's centre.
 */
#include "uitest/ui_test_support.h"

#include <afxwin.h>

#include "ui/SkinHelpers.h"
#include "uitest/window_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Gdiplus;

namespace uitest {
namespace {

class GdiplusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        GdiplusStartupInput input;
        // The token is kept for TearDown; if startup fails, the environment's setup is reported as
        // a fatal failure.
        ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
    }
    void TearDown() override { GdiplusShutdown(token_); }

private:
    ULONG_PTR token_ = 0;
};

// Registering during static initialisation hands the environment to gtest, which runs its SetUp
// before any test; the returned pointer is never read.
[[maybe_unused]] ::testing::Environment* const g_gdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace

std::unique_ptr<Bitmap> MakeBitmap(int width, int height, const std::function<ARGB(int, int)>& fill)
{
    auto bitmap = std::make_unique<Bitmap>(width, height, PixelFormat32bppARGB);
    // fill is called once per pixel, row by row, with x as the column and y as the row.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixel(x, y, Color(fill(x, y)));
    return bitmap;
}

std::unique_ptr<Bitmap> MakeCanvas(int width, int height)
{
    return MakeBitmap(width, height, [](int, int) { return kClear; });
}

bool SavePng(Bitmap* bitmap, const std::wstring& path) { return SavePngFile(bitmap, path.c_str()) != FALSE; }

std::wstring FixtureFolder()
{
    wchar_t temp[MAX_PATH];
    // The process id in the folder name keeps parallel test processes apart. A CreateDirectoryW
    // failure because the folder already exists is ignored, so repeated calls return the same
    // path.
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"qyx-ui-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

ARGB PixelAt(Bitmap* bitmap, int x, int y)
{
    Color c;
    bitmap->GetPixel(x, y, &c);
    return c.GetValue();
}

::testing::AssertionResult ArgbNear(ARGB actual, ARGB expected, int tolerance)
{
    // Each 8-bit channel is compared on its own, from blue at shift 0 up to alpha at shift 24, and
    // the first channel over the tolerance ends the check. For example, 0xFF9A98FF against
    // 0xFF9999FF with tolerance 3 passes, because no channel differs by more than 1.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > tolerance || e - a > tolerance) {
            char text[80];
            snprintf(text, sizeof text, "pixel 0x%08lX is not near 0x%08lX (tolerance %d)", actual, expected,
                     tolerance);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

void PumpPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // As the class library's message loops do: the target window may filter first.
        if (AfxPreTranslateMessage(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!pred()) {
        // On timeout the predicate gets one last check, so a condition met during the final pump
        // still counts. Unsigned subtraction keeps the elapsed time correct across a GetTickCount
        // wrap.
        if (GetTickCount() - start > timeoutMs) return pred();
        // Sleeps up to 10 ms, or less if messages or input arrive, and then drains the queue.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpPending();
    }
    return true;
}

}  // namespace uitest

namespace uitest {

CxSkinCtrl* FindNamed(CLayerWnd* parent, const std::wstring& name)
{
    // Depth-first in pre-order: a child is tested before its own descendants are searched, and the
    // first match is returned.
    for (CLayerWnd* child = parent->GetFirstChild(); child != nullptr; child = parent->GetNextChild(child)) {
        if (auto* control = dynamic_cast<CxSkinCtrl*>(child); control != nullptr && control->GetName() == name)
            return control;
        if (CxSkinCtrl* found = FindNamed(child, name)) return found;
    }
    return nullptr;
}

void CollectWithText(CLayerWnd* parent, const std::wstring& text, std::vector<CxSkinCtrl*>& found)
{
    for (CLayerWnd* child = parent->GetFirstChild(); child != nullptr; child = parent->GetNextChild(child)) {
        if (auto* control = dynamic_cast<CxSkinCtrl*>(child); control != nullptr && control->GetText() == text)
            found.push_back(control);
        // Recurses into every child whether or not it matched, so nested matches are also
        // collected, in pre-order.
        CollectWithText(child, text, found);
    }
}

int CountPixels(const CLayerDialog& window, const RECT& rect, const PixelTest& test)
{
    std::vector<DWORD> pixels;
    CSize size;
    if (!window.CopyBackBuffer(pixels, size)) return -1;
    int count = 0;
    // The rectangle is clipped to the back buffer, so any part outside it counts nothing; -1 means
    // the buffer could not be copied. Pixels are row-major with a stride of size.cx, and the test
    // receives red from bits 16–23, green from 8–15 and blue from 0–7.
    for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, size.cy); ++y)
        for (int x = std::max<int>(rect.left, 0); x < std::min<int>(rect.right, size.cx); ++x) {
            const DWORD p = pixels[static_cast<size_t>(y) * size.cx + x];
            count += test((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) ? 1 : 0;
        }
    return count;
}

bool NearColour(int r, int g, int b, int er, int eg, int eb, int tolerance)
{
    return std::abs(r - er) <= tolerance && std::abs(g - eg) <= tolerance && std::abs(b - eb) <= tolerance;
}

bool LightText(int r, int g, int b) { return r > 150 && g > 150 && b > 150; }

LPARAM CentreInHost(const CLayerWnd& layer)
{
    RECT rect{};
    layer.GetRectInHost(&rect);
    // MAKELPARAM puts x in the low word and y in the high word, in host coordinates, as mouse
    // messages expect; a rect of (10, 20)-(30, 60) gives (20, 40).
    return MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

void SendClick(CWnd& host, const CLayerWnd& layer)
{
    const LPARAM at = CentreInHost(layer);
    // SendMessage is synchronous, so both button messages are handled before this returns. The up
    // message carries a wParam of 0 because no button is still down.
    host.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    host.SendMessage(WM_LBUTTONUP, 0, at);
}

int TakeQueued(HWND window, UINT message)
{
    int count = 0;
    MSG msg;
    // Setting the message range's minimum and maximum to the same value removes only that message
    // for that window; the count is how many were queued.
    while (::PeekMessageW(&msg, window, message, message, PM_REMOVE))
        ++count;
    return count;
}

}  // namespace uitest
