// The layered host: background composition, back buffer contents after repaints (read
// through the host's own buffer, not the screen), presents, centring and hover tracking.
#include <memory>

#include "uitest/recording_layer.h"
#include "ui/LayerDialog.h"
#include "ui/SkinHelpers.h"
#include "uitest/ui_test_support.h"

using namespace uitest;
using Log = std::vector<std::string>;

namespace {

constexpr Gdiplus::ARGB kGrey = 0xFF808080;

struct HostWindow {
    CWnd wnd;
    CLayerDialog host;

    HostWindow(int width, int height, HWND owner = nullptr)
    {
        wnd.CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), L"host", WS_POPUP, 0, 0, width, height, owner, nullptr);
        host.AttachHost(&wnd);
        host.Create(CRect(0, 0, width, height), nullptr, 0);
    }
    ~HostWindow()
    {
        host.DestroyChildren();
        wnd.DestroyWindow();
    }

    // A layer drawn in one colour on the host, logging into the log.
    RecordingLayer* AddLayer(Log& log, const char* name, Gdiplus::ARGB colour, const CRect& rect, UINT id)
    {
        auto* layer = new RecordingLayer(&log, name, FALSE, colour);
        layer->Create(rect, &host, id);
        return layer;
    }

    DWORD Pixel(int x, int y) const
    {
        std::vector<DWORD> pixels;
        CSize size;
        if (!host.CopyBackBuffer(pixels, size) || x >= size.cx || y >= size.cy) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(y) * size.cx + x];
    }
};

TEST(LayerDialog, PlainBackgroundAndChildrenReachTheBackBuffer)
{
    HostWindow w(120, 80);
    Log log;
    w.AddLayer(log, "a", kRed, CRect(10, 10, 40, 40), 1);
    w.host.SetupWindow(120, 80, nullptr, 0, 0);
    EXPECT_EQ(w.host.GetBufferSize(), CSize(120, 80));
    EXPECT_EQ(w.Pixel(60, 60), kGrey);  // the back buffer starts as the composed background
    w.host.Invalidate(TRUE);
    EXPECT_EQ(w.Pixel(60, 60), kGrey);
    EXPECT_EQ(w.Pixel(20, 20), kRed);
    EXPECT_GE(w.host.GetPresentCount(), 1);

    // The PNG dump carries the same pixels.
    const std::wstring path = FixtureFolder() + L"backbuffer.png";
    ASSERT_TRUE(w.host.SaveBackBufferPng(path.c_str()));
    std::unique_ptr<Gdiplus::Bitmap> dumped(LoadImageFile(path));
    ASSERT_TRUE(dumped);
    EXPECT_EQ(PixelAt(dumped.get(), 20, 20), kRed);
    EXPECT_EQ(PixelAt(dumped.get(), 60, 60), kGrey);
    dumped.reset();
    DeleteFileW(path.c_str());
}

TEST(LayerDialog, NonErasingRepaintTouchesOnlyTheDirtyRectangle)
{
    HostWindow w(120, 80);
    Log log;
    auto* a = w.AddLayer(log, "a", kRed, CRect(10, 10, 40, 40), 1);
    auto* b = w.AddLayer(log, "b", kBlue, CRect(60, 10, 90, 40), 2);
    w.host.SetupWindow(120, 80, nullptr, 0, 0);
    w.host.Invalidate(TRUE);
    ASSERT_EQ(w.Pixel(70, 20), kBlue);

    a->SetColor(kGreen);
    b->SetColor(kYellow);
    const int bDraws = b->drawCount;
    const int presents = w.host.GetPresentCount();
    // Half of a: only that part changes; b is not even drawn.
    a->InvalidateRect(CRect(0, 0, 15, 30), FALSE);
    EXPECT_EQ(b->drawCount, bDraws);
    EXPECT_EQ(w.Pixel(15, 20), kGreen);
    EXPECT_EQ(w.Pixel(35, 20), kRed);
    EXPECT_EQ(w.Pixel(70, 20), kBlue);
    EXPECT_EQ(w.host.GetPresentCount(), presents + 1);
}

TEST(LayerDialog, ADirtyRectangleRepaintedBeforeTheWindowGrowsClipsNothingLater)
{
    // A panel filled while its window is still being built repaints at the first, small size.
    HostWindow w(120, 80);
    Log log;
    auto* a = w.AddLayer(log, "a", kRed, CRect(10, 10, 40, 40), 1);
    w.AddLayer(log, "b", kBlue, CRect(150, 100, 180, 130), 2);
    w.host.SetupWindow(60, 60, nullptr, 0, 0);
    a->Invalidate(FALSE);
    w.host.SetupWindow(200, 160, nullptr, 0, 0);
    w.host.Invalidate(TRUE);
    EXPECT_EQ(w.Pixel(20, 20), kRed);
    EXPECT_EQ(w.Pixel(160, 110), kBlue);
}

TEST(LayerDialog, InvalidationOfANestedLayerClimbsToTheHost)
{
    HostWindow w(120, 80);
    Log log;
    auto* panel = new RecordingLayer(&log, "panel", TRUE);
    panel->Create(CRect(50, 20, 110, 70), &w.host, 1);
    auto* leaf = new RecordingLayer(&log, "leaf", FALSE, kBlue);
    leaf->Create(CRect(5, 5, 25, 25), panel, 2);
    w.host.SetupWindow(120, 80, nullptr, 0, 0);
    const int presents = w.host.GetPresentCount();
    leaf->Invalidate(FALSE);
    EXPECT_EQ(w.host.GetPresentCount(), presents + 1);
    EXPECT_EQ(w.Pixel(60, 30), kBlue);
    EXPECT_EQ(w.Pixel(80, 60), kGrey);

    leaf->SetColor(kRed);
    leaf->Update(leaf);  // Present: that layer alone, at once
    EXPECT_EQ(w.Pixel(60, 30), kRed);
    EXPECT_EQ(w.host.GetPresentCount(), presents + 2);
}

TEST(LayerDialog, TransparencyGivesTheConstantAlpha)
{
    struct Case {
        int percent;
        BYTE alpha;
    } cases[] = {{0, 255}, {50, 127}, {100, 0}, {25, 191}, {-20, 255}, {140, 0}};
    HostWindow w(40, 40);
    w.host.SetupWindow(40, 40, nullptr, 0, 0);
    for (const auto& c : cases) {
        EXPECT_EQ(CLayerDialog::ConstantAlphaFor(c.percent), c.alpha) << c.percent;
        w.host.SetTransparencyValue(c.percent);
        EXPECT_EQ(w.host.GetTransparencyValue(), c.percent);
        w.host.Invalidate(TRUE);
        EXPECT_EQ(w.host.GetLastPresentedAlpha(), c.alpha) << c.percent;
    }
}

TEST(LayerDialog, BackgroundImageOutlineAndBorder)
{
    const std::wstring folder = FixtureFolder();
    const std::wstring path = folder + L"background.png";
    auto image = MakeBitmap(100, 60, [](int x, int) { return x < 50 ? kBlue : kGreen; });
    ASSERT_TRUE(SavePng(image.get(), path));

    HostWindow w(10, 10);
    w.host.SetBackgroundImage(path.c_str());
    w.host.SetBackgroundImage(L"");  // keeps the image
    Gdiplus::GraphicsPath outline;
    outline.AddRectangle(Gdiplus::Rect(10, 10, 80, 40));
    w.host.SetupWindow(0, 0, &outline, 2, 0xFFFFFFFF);  // size from the image
    EXPECT_EQ(w.host.GetBufferSize(), CSize(100, 60));
    EXPECT_EQ(w.Pixel(3, 3), 0u);  // clipped away: fully transparent
    EXPECT_TRUE(ArgbNear(w.Pixel(30, 30), kBlue, 4));
    EXPECT_TRUE(ArgbNear(w.Pixel(70, 30), kGreen, 4));
    EXPECT_TRUE(ArgbNear(w.Pixel(30, 10), 0xFFFFFFFF, 4));  // the border on the outline

    HostWindow missing(10, 10);
    missing.host.SetBackgroundImage((folder + L"nothing.png").c_str());
    missing.host.SetupWindow(30, 20, nullptr, 2, 0xFFFFFFFF);
    EXPECT_EQ(missing.Pixel(15, 10), kGrey);
    DeleteFileW(path.c_str());
}

TEST(LayerDialog, SetupCentresOnTheScreenOrTheParent)
{
    HostWindow w(100, 60);
    w.host.SetupWindow(100, 60, nullptr, 0, 0);
    RECT rc;
    w.wnd.GetWindowRect(&rc);
    EXPECT_EQ(rc.left, GetSystemMetrics(SM_CXSCREEN) / 2 - 50);
    EXPECT_EQ(rc.top, GetSystemMetrics(SM_CYSCREEN) / 2 - 30);
    EXPECT_EQ(rc.right - rc.left, 100);

    CWnd owner;
    owner.CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), L"owner", WS_POPUP, 100, 200, 300, 100, nullptr, nullptr);
    HostWindow child(40, 20, owner.GetSafeHwnd());
    child.host.SetupWindow(40, 20, nullptr, 0, 0);
    child.wnd.GetWindowRect(&rc);
    EXPECT_EQ(rc.left, 250 - 20);
    EXPECT_EQ(rc.top, 250 - 10);
    child.wnd.DestroyWindow();
    owner.DestroyWindow();
}

TEST(LayerDialog, HoverTrackingPicksOnlyTheLayerUnderThePointer)
{
    HostWindow w(200, 100);
    Log log;
    auto* a = new RecordingLayer(&log, "a");
    a->Create(CRect(0, 0, 50, 50), &w.host, 1);
    auto* b = new RecordingLayer(&log, "b");  // overlaps a, above it
    b->Create(CRect(25, 0, 75, 50), &w.host, 2);
    auto* off = new RecordingLayer(&log, "off");
    off->Create(CRect(100, 0, 150, 50), &w.host, 3);
    off->SetEnabledFlag(FALSE);

    w.host.OnMouseMove(0, CPoint(30, 10));
    EXPECT_EQ(log, (Log{"b:move@5,10"}));
    EXPECT_EQ(w.host.GetHoveredLayer(), b);
    log.clear();

    // Onto the background: one leave, and the cursor becomes the arrow at the next move.
    w.host.OnMouseMove(0, CPoint(90, 80));
    EXPECT_EQ(log, (Log{"b:leave"}));
    ::SetCursor(nullptr);
    w.host.OnMouseMove(0, CPoint(91, 80));
    EXPECT_EQ(log, (Log{"b:leave"}));
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
    log.clear();

    // Onto a disabled layer: it gets nothing, the old hovered layer is told to leave (again
    // at every move, as it stays recorded).
    w.host.OnMouseMove(0, CPoint(10, 10));
    w.host.OnMouseMove(0, CPoint(110, 10));
    w.host.OnMouseMove(0, CPoint(111, 10));
    EXPECT_EQ(log, (Log{"a:move@10,10", "a:leave", "a:leave"}));
    EXPECT_EQ(w.host.GetHoveredLayer(), a);

    // A hovered layer that goes away is forgotten.
    w.host.RemoveChild(a);
    delete a;
    EXPECT_EQ(w.host.GetHoveredLayer(), nullptr);
}

}  // namespace
