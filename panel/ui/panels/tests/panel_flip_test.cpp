// The panel switch: the Direct3D flip when a device can be made (its 12 frames with the
// switch button on top), and the 2D fade when none can.
#include "panels/PanelFlipRenderer.h"
#include "panels/PanelSwitch.h"
#include "uitest/skin_window_support.h"

using namespace uitest;

namespace {

IDirect3D9* WINAPI NoDirect3D(UINT) { return nullptr; }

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

TEST_F(SwitchWindow, AnEmptyPanelCannotFlip)
{
    LoggingCtrl* empty = dialog.AddCtrl(&log, "empty", CRect(10, 10, 10, 40));
    CPanelFlipRenderer renderer;
    renderer.SetPanels(from, empty);
    EXPECT_FALSE(renderer.Initialize());
    CPanelFlipRenderer alone;
    EXPECT_FALSE(alone.Initialize());  // no panel at all
}

TEST_F(SwitchWindow, TheFlipRendersTwelveFramesWithTheButtonOnTopWhenADeviceExists)
{
    CPanelFlipRenderer renderer;
    renderer.SetPanels(from, to);
    renderer.SetSwitchButton(button);
    if (!renderer.Initialize()) {
        // No Direct3D 9 device on this display: the switch must still happen, in 2D.
        renderer.ReleaseDevice();
        std::printf("no Direct3D 9 device here: checking the fallback\n");
        EXPECT_EQ(SwitchPanels(from, to, button, TRUE, TRUE), kSwitchedWithFade);
        EXPECT_TRUE(to->IsVisible());
        EXPECT_EQ(dialog.Pixel(150, 75), kGreen);
        return;
    }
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
