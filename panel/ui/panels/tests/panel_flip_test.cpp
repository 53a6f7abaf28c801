// The panel switch: the Direct3D flip when a device can be made (its 12 frames with the
// switch button on top), and the 2D fade when none can.
#include <cmath>

#include "panels/PanelFlipRenderer.h"
#include "panels/PanelSwitch.h"
#include "panels/SkinPanel.h"
#include "ui/SkinHelpers.h"
#include "uitest/skin_window_support.h"

using namespace uitest;

namespace {

IDirect3D9* WINAPI NoDirect3D(UINT) { return nullptr; }

// Under wine, Direct3D 9 renders through OpenGL, which Xvfb offers with Mesa's software
// renderer (the Xvfb package brings it): every test display has a device.
constexpr const char* kNeedsDirect3D = "no Direct3D 9 device: wine renders it on the display's OpenGL (Mesa on Xvfb)";

constexpr double kPi = 3.14159265358979;

bool Greenish(DWORD p) { return ((p >> 8) & 0xFF) > 100 && ((p >> 16) & 0xFF) < 60 && (p & 0xFF) < 60; }
bool Reddish(DWORD p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60; }

struct SwitchWindow : ::testing::Test {
    TestDialog dialog;
    Log log;
    LoggingCtrl* from = nullptr;
    LoggingCtrl* to = nullptr;
    LoggingCtrl* button = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(dialog.Open(300, 200));
        from = dialog.AddCtrl(&log, "from", CRect(0, 0, 300, 150));
        to = dialog.AddCtrl(&log, "to", CRect(0, 0, 300, 150));
        to->color = kGreen;
        to->SetVisible(FALSE, FALSE);
        button = dialog.AddCtrl(&log, "button", CRect(260, 160, 290, 190));
        button->color = kBlue;
        dialog.CLayerDialog::Invalidate(TRUE);
    }
    void TearDown() override { CPanelFlipRenderer::SetDirect3DCreate(nullptr); }
};

TEST(PanelFlip, AnglesOfBothDirections)
{
    const std::vector<float> forward = {3, 6, 9, 12, 22, 32, 42, 52, 62, 72, 82, 90};
    const std::vector<float> backward = {80, 70, 60, 50, 40, 30, 20, 10, 7, 4, 1, 0};
    EXPECT_EQ(CPanelFlipRenderer::FlipAngles(TRUE), forward);
    EXPECT_EQ(CPanelFlipRenderer::FlipAngles(FALSE), backward);
}

TEST_F(SwitchWindow, WithoutDirect3DTheSwitchFadesInTheOtherPanel)
{
    CPanelFlipRenderer::SetDirect3DCreate(NoDirect3D);
    CPanelFlipRenderer renderer;
    renderer.SetPanels(from, to);
    EXPECT_FALSE(renderer.Initialize());
    EXPECT_FALSE(renderer.RenderFrame(3));
    EXPECT_EQ(SwitchPanels(from, to, button, TRUE, TRUE), kSwitchedWithFade);
    EXPECT_FALSE(from->IsVisible());
    EXPECT_TRUE(to->IsVisible());
    EXPECT_FALSE(dialog.IsInputBlocked());
    EXPECT_EQ(dialog.Pixel(150, 75), kGreen);
    EXPECT_EQ(dialog.Pixel(275, 175), kBlue);
}

// One frame read back from the device and presented: half-way the coming panel, turned about
// its horizontal axis and shrunk, covers the middle rows and leaves the top and bottom rows to
// the flat panel behind it; flat at 0 degrees it covers the whole place.
TEST_F(SwitchWindow, AFrameShowsTheTurningPanelInFrontOfTheFlatOne)
{
    CPanelFlipRenderer renderer;
    renderer.SetPanels(from, to);
    renderer.SetSwitchButton(button);
    ASSERT_TRUE(renderer.Initialize()) << kNeedsDirect3D;
    ASSERT_TRUE(renderer.RenderFrame(42));
    // At 42 degrees and shrunk to 0.907 the panel spans rows 28 to 129 of 150 (its far edge
    // nearer the middle), across the whole width, lit at cos 42 degrees.
    struct Band {
        int from, to;
        bool (*colour)(DWORD);
    };
    for (const Band band : {Band{0, 25, Reddish}, Band{31, 126, Greenish}, Band{132, 149, Reddish}}) {
        for (int y = band.from; y <= band.to; ++y)
            ASSERT_TRUE(band.colour(dialog.Pixel(150, y))) << "row " << y << ": " << std::hex << dialog.Pixel(150, y);
    }
    for (int x : {0, 150, 299})
        EXPECT_TRUE(Greenish(dialog.Pixel(x, 75))) << x;
    EXPECT_NEAR(static_cast<int>((dialog.Pixel(150, 75) >> 8) & 0xFF), static_cast<int>(255 * std::cos(42 * kPi / 180)),
                12);
    ASSERT_TRUE(renderer.RenderFrame(0));
    for (int y = 0; y < 150; ++y)
        ASSERT_EQ(dialog.Pixel(150, y), kGreen) << "row " << y;
    EXPECT_EQ(dialog.Pixel(275, 175), kBlue);  // the switch button on top of every frame
    EXPECT_EQ(renderer.GetPresentedFrames(), 2);
    renderer.ReleaseDevice();
}

TEST_F(SwitchWindow, AnEmptyPanelCannotFlip)
{
    LoggingCtrl* empty = dialog.AddCtrl(&log, "empty", CRect(10, 10, 10, 40));
    CPanelFlipRenderer renderer;
    renderer.SetPanels(from, empty);
    EXPECT_FALSE(renderer.Initialize());
    CPanelFlipRenderer alone;
    EXPECT_FALSE(alone.Initialize());  // no panel at all
}

TEST_F(SwitchWindow, TheFlipRendersTwelveFramesWithTheButtonOnTop)
{
    CPanelFlipRenderer renderer;
    renderer.SetPanels(from, to);
    renderer.SetSwitchButton(button);
    ASSERT_TRUE(renderer.Initialize()) << kNeedsDirect3D;
    const int presentsBefore = dialog.GetPresentCount();
    ASSERT_TRUE(renderer.Flip(TRUE));
    EXPECT_EQ(renderer.GetRenderedAngles(), CPanelFlipRenderer::FlipAngles(TRUE));
    EXPECT_EQ(renderer.GetPresentedFrames(), 12);
    EXPECT_EQ(dialog.GetPresentCount(), presentsBefore + 12);
    EXPECT_EQ(dialog.Pixel(275, 175), kBlue);  // the switch button stays on top
    // Edge-on at 90 degrees the turning panel covers almost nothing: the flat panel shows.
    EXPECT_TRUE(ArgbNear(dialog.Pixel(150, 10), kRed, 40));
    ASSERT_TRUE(renderer.Flip(FALSE));
    EXPECT_EQ(renderer.GetPresentedFrames(), 24);
    // Flat again at 0 degrees: the turning panel covers the middle.
    EXPECT_TRUE(ArgbNear(dialog.Pixel(150, 75), kGreen, 40));
    renderer.ReleaseDevice();
    EXPECT_FALSE(renderer.IsInitialised());
    EXPECT_EQ(SwitchPanels(from, to, button, TRUE, TRUE), kSwitchedWithFlip);
    EXPECT_TRUE(to->IsVisible());
    EXPECT_FALSE(from->IsVisible());
}

}  // namespace

namespace {

// As in the main window: the two pages lie in a container away from the window's corner. After
// a switch either way the window shows the new page where it belongs and nothing of the pages
// anywhere else, whether the flip or the fade did it.
TEST(PanelSwitchPlacement, ASwitchLeavesNothingOutsideThePage)
{
    TestDialog dialog;
    ASSERT_TRUE(dialog.Open(300, 200, 0));
    Log log;
    auto* content = new CxSkinPanel;
    uitest::Place(content, &dialog, 100, 80, 200, 120);
    content->SetStretchMode(kStretchFill);
    content->SetBackgroundImage(MakeBitmap(200, 120, [](int, int) { return kYellow; }).release());
    ASSERT_TRUE(content->Create());
    const auto inContent = [&](const char* name, const CRect& rect, Gdiplus::ARGB colour) {
        auto* ctrl = new LoggingCtrl(&log, name);
        ctrl->color = colour;
        uitest::Place(ctrl, content, rect.left, rect.top, rect.Width(), rect.Height());
        ctrl->Create();
        return ctrl;
    };
    LoggingCtrl* from = inContent("from", CRect(20, 10, 180, 90), kRed);
    LoggingCtrl* to = inContent("to", CRect(20, 10, 180, 90), kGreen);
    to->SetVisible(FALSE, FALSE);
    LoggingCtrl* button = inContent("button", CRect(170, 95, 190, 115), kBlue);
    dialog.CLayerDialog::Invalidate(TRUE);
    const DWORD corner = dialog.Pixel(30, 30);  // the window's own background
    const POINT outside[] = {{30, 30}, {60, 50}, {150, 40}, {40, 150}};
    {
        // The flip's own frames: drawn over the page's place in the window, never elsewhere.
        CPanelFlipRenderer renderer;
        renderer.SetPanels(from, to);
        renderer.SetSwitchButton(button);
        ASSERT_TRUE(renderer.Initialize()) << kNeedsDirect3D;
        ASSERT_TRUE(renderer.Flip(FALSE));  // ends flat: the coming page covers the place
        EXPECT_TRUE(ArgbNear(dialog.Pixel(200, 130), kGreen, 40));
        EXPECT_EQ(dialog.Pixel(280, 185), kBlue);
        for (const POINT p : outside)
            EXPECT_EQ(dialog.Pixel(p.x, p.y), corner) << p.x << "," << p.y;
        renderer.ReleaseDevice();
        dialog.CLayerDialog::Invalidate(TRUE);
    }
    for (BOOL forward : {TRUE, FALSE}) {
        SCOPED_TRACE(forward);
        SwitchPanels(forward ? from : to, forward ? to : from, button, forward, TRUE);
        // The page is drawn in the content, at its place there.
        EXPECT_EQ(dialog.Pixel(200, 130), forward ? kGreen : kRed);
        EXPECT_EQ(dialog.Pixel(280, 185), kBlue);
        // Nothing of it in the window's corner or elsewhere outside the content.
        for (const POINT p : outside)
            EXPECT_EQ(dialog.Pixel(p.x, p.y), corner) << p.x << "," << p.y;
        EXPECT_EQ(dialog.Pixel(110, 85), kYellow);  // the content's own margin
    }
}

}  // namespace
