// The control base: validating setters, geometry and transforms, the wedge clip, the
// handler search, CopyTo and the frozen flag.
#include <cmath>
#include <memory>

#include "base/Helpers.h"
#include "basetest/FakeClock.h"
#include "ui/SkinToolTip.h"
#include "uitest/fake_handler.h"
#include "uitest/recording_layer.h"
#include "uitest/skin_window_support.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinCtrl.h"
#include "uitest/ui_test_support.h"

using namespace uitest;
using Log = std::vector<std::string>;

namespace {

// A control that logs presses; with container set it plays a panel.
class TestCtrl : public CxSkinCtrl {
public:
    // With a null log the control records nothing; container defaults to FALSE, so only the dialog
    // and panel in HandlerIsFoundAboveAPanelWithoutOne act as containers.
    explicit TestCtrl(Log* log = nullptr, std::string name = "ctrl", BOOL container = FALSE)
        : m_log(log), m_logName(std::move(name)), m_container(container)
    {}
    // The entry is logged before the base handler runs, so the log shows which control the layer's
    // hit test sent the press to, even if the base handler goes on to do more.
    void OnLButtonDown(UINT f, CPoint p) override
    {
        if (m_log) m_log->push_back(m_logName + ":down");
        CxSkinCtrl::OnLButtonDown(f, p);
    }
    // Returns the constructor flag as given; FindHandler and FindHandlerScope are checked through
    // controls built with TRUE here.
    BOOL IsContainer() const override { return m_container; }

private:
    Log* m_log;
    std::string m_logName;
    BOOL m_container;
};

// A 400 by 300 recording layer that stands in for the top of the tree; tests read its
// invalidations list and lastErase to see which repaints a setter asked for.
struct Root {
    Log log;
    RecordingLayer layer{&log, "root", TRUE};
    Root() { layer.Create(CRect(0, 0, 400, 300), nullptr, 0); }
    // The tests never delete the controls MakeCtrl creates with new; they are left to the layer's
    // DestroyChildren when the Root goes out of scope.
    ~Root() { layer.DestroyChildren(); }
};

// Every control made here gets id 1. The size and position are set again after Create, so the
// preset rectangle matches the rect: for CRect(5, 6, 55, 26) it becomes width 50, height 20, left
// 5, top 6, as the CopyTo test expects.
TestCtrl* MakeCtrl(CLayerWnd* parent, const RECT& rect, Log* log = nullptr, std::string name = "ctrl")
{
    auto* ctrl = new TestCtrl(log, std::move(name));
    ctrl->Create(rect, parent, 1);
    ctrl->SetWidth(rect.right - rect.left);
    ctrl->SetHeight(rect.bottom - rect.top);
    ctrl->SetLeft(rect.left);
    ctrl->SetTop(rect.top);
    return ctrl;
}

TEST(SkinCtrl, FontSizeAboveTwoHundredIsRejected)
{
    TestCtrl ctrl;
    // 200 is the largest size accepted; the loop below shows that a rejected size throws and
    // leaves the 200 in place.
    ctrl.SetFontSize(200);
    EXPECT_EQ(ctrl.GetFontSize(), 200.0);
    for (int bad : {201, -1}) {
        try {
            ctrl.SetFontSize(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (CxSkinControlsException* e) {
            const std::wstring expected =
                FormatString(L"CxSkinCtrl::SetFontSize: font size is invalid (nFontSize=%d)!", bad);
            EXPECT_EQ(e->GetMessage(), expected);
            // GetErrorMessage fails when the buffer is too small or null. A buffer of exactly the
            // message length fails because the terminator needs one more character; length plus
            // one succeeds and holds the whole text.
            wchar_t small[8];
            EXPECT_FALSE(e->GetErrorMessage(small, 8));
            EXPECT_FALSE(e->GetErrorMessage(nullptr, 100));
            wchar_t exact[128];
            EXPECT_FALSE(e->GetErrorMessage(exact, static_cast<UINT>(expected.size())));  // no room for the terminator
            EXPECT_TRUE(e->GetErrorMessage(exact, static_cast<UINT>(expected.size() + 1)));
            EXPECT_EQ(std::wstring(exact), expected);
            // The exception is thrown as a pointer, so the catch frees it with Delete.
            e->Delete();
        }
        EXPECT_EQ(ctrl.GetFontSize(), 200.0);
    }
}

TEST(SkinCtrl, DefaultsAndTypeName)
{
    TestCtrl ctrl;
    EXPECT_EQ(ctrl.GetTypeName(), L"control");
    EXPECT_EQ(ctrl.GetFontFamily(), L"Tahoma");  // wine's substitute for "MS Shell Dlg 2"
    EXPECT_EQ(ctrl.GetTextColor(), 0xFFD3D3D3u);
    EXPECT_EQ(ctrl.GetSectorAngle(), 361);
    EXPECT_EQ(ctrl.GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_FALSE(ctrl.IsContainer());
    EXPECT_TRUE(ctrl.IsKindOf(RUNTIME_CLASS(CLayerWnd)));
    ctrl.SetBackgroundColor(0x11223344);
    EXPECT_TRUE(ctrl.HasBackgroundFill());
}

TEST(SkinCtrl, ScaleChangesOnlyBeyondTheTolerance)
{
    Root root;
    TestCtrl* ctrl = MakeCtrl(&root.layer, CRect(10, 10, 110, 30));
    // 1.0005 lies inside the tolerance, so the scale stays 1.0 and nothing is invalidated even
    // though repaint is TRUE.
    ctrl->SetScale(1.0005, 1.0005, TRUE);
    EXPECT_EQ(ctrl->GetScaleX(), 1.0);
    EXPECT_TRUE(root.layer.invalidations.empty());
    ctrl->SetScale(2, 3, FALSE);
    EXPECT_EQ(ctrl->GetScaleX(), 2.0);
    EXPECT_EQ(ctrl->GetScaleY(), 3.0);
    EXPECT_TRUE(root.layer.invalidations.empty());
    // The 100 by 20 control is centred on (60, 20). Scaled by 2 and 3 it becomes 200 by 60, so
    // left = 60 - 100 = -40 and top = 20 - 30 = -10.
    CRect rc;
    ctrl->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(-40, -10, 160, 50));  // 200 x 60 around the same centre
}

TEST(SkinCtrl, EnableWindowRepaintsOnlyOnAChange)
{
    Root root;
    TestCtrl* ctrl = MakeCtrl(&root.layer, CRect(10, 10, 50, 30));
    // Enabling a control that is already enabled asks for no repaint. The disable that follows
    // asks for exactly one, with erase.
    ctrl->EnableWindow(TRUE, TRUE);
    EXPECT_TRUE(root.layer.invalidations.empty());
    ctrl->EnableWindow(FALSE, TRUE);
    EXPECT_FALSE(ctrl->IsEnabled(FALSE));
    ASSERT_EQ(root.layer.invalidations.size(), 1u);
    EXPECT_TRUE(root.layer.lastErase);
}

TEST(SkinCtrl, RotationMakesTheLayerTheBoundingBox)
{
    Root root;
    Log log;
    TestCtrl* ctrl = MakeCtrl(&root.layer, CRect(0, 0, 100, 20), &log);
    // A 90 degree turn of a 100 by 20 control about its centre (50, 10) gives a 20 by 100 box,
    // (40, -40) to (60, 60).
    ctrl->SetRotateAngle(90, FALSE);
    EXPECT_TRUE(ctrl->IsTransformed());
    CRect rc;
    ctrl->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(40, -40, 60, 60));
    ctrl->GetDrawRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 100, 20));  // drawn from the preset rectangle
    // Clicks are tested against the rotated box.
    root.layer.OnLButtonDown(0, CPoint(50, 50));
    EXPECT_EQ(log, (Log{"ctrl:down"}));
    log.clear();
    // (90, 10) lies inside the unrotated rectangle but outside the rotated box, so no control is
    // hit.
    root.layer.OnLButtonDown(0, CPoint(90, 10));
    EXPECT_TRUE(log.empty());

    ctrl->SetRotateAngle(0, FALSE);
    EXPECT_FALSE(ctrl->IsTransformed());
    ctrl->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 100, 20));

    // A negative angle counts as no rotation.
    ctrl->SetRotateAngle(-30, FALSE);
    EXPECT_FALSE(ctrl->IsTransformed());
}

TEST(SkinCtrl, ApplyTransformRotatesAboutThePivot)
{
    Root root;
    TestCtrl* ctrl = MakeCtrl(&root.layer, CRect(0, 0, 100, 20));
    ctrl->SetRotateAngle(90, FALSE);
    auto canvas = MakeCanvas(10, 10);
    Gdiplus::Graphics g(canvas.get());
    // The pivot is the preset rectangle's centre (50, 10). The corner (0, 0) is (-50, -10) from
    // it. Turned 90 degrees with y pointing down, that offset becomes (10, -50), which puts the
    // corner at (60, -40).
    ctrl->ApplyTransform(&g);
    Gdiplus::PointF p(50, 10);  // the pivot stays
    g.TransformPoints(Gdiplus::CoordinateSpaceDevice, Gdiplus::CoordinateSpaceWorld, &p, 1);
    EXPECT_NEAR(p.X, 50, 0.01);
    EXPECT_NEAR(p.Y, 10, 0.01);
    Gdiplus::PointF corner(0, 0);
    g.TransformPoints(Gdiplus::CoordinateSpaceDevice, Gdiplus::CoordinateSpaceWorld, &corner, 1);
    EXPECT_NEAR(corner.X, 60, 0.01);
    EXPECT_NEAR(corner.Y, -40, 0.01);
    EXPECT_EQ(g.GetInterpolationMode(), Gdiplus::InterpolationModeHighQualityBicubic);
}

TEST(SkinCtrl, SectorAngleRules)
{
    Root root;
    TestCtrl* ctrl = MakeCtrl(&root.layer, CRect(0, 0, 100, 100));
    ctrl->SetSectorAngle(90, FALSE);
    ASSERT_NE(ctrl->GetSectorClip(), nullptr);
    // 90 degrees in a square: d = tan(45) = 1, d*w == h, so the pentagon.
    EXPECT_EQ(ctrl->GetSectorClip()->GetPointCount(), 5);
    ctrl->SetSectorAngle(20, FALSE);
    EXPECT_EQ(ctrl->GetSectorClip()->GetPointCount(), 3);  // narrow: a triangle
    Gdiplus::GraphicsPath* path = ctrl->GetSectorClip();
    // A negative angle is stored as given, but the clip built for 20 degrees is kept. Because
    // repaint is TRUE, this is the single invalidation counted below.
    ctrl->SetSectorAngle(-5, TRUE);
    EXPECT_EQ(ctrl->GetSectorAngle(), -5);
    EXPECT_EQ(ctrl->GetSectorClip(), path);  // kept
    EXPECT_EQ(root.layer.invalidations.size(), 1u);
    // At 180 degrees no wedge clip is built.
    ctrl->SetSectorAngle(180, FALSE);
    EXPECT_EQ(ctrl->GetSectorClip(), nullptr);
}

TEST(SkinCtrl, MeasureTextOfNothingIsEmpty)
{
    TestCtrl ctrl;
    // A control with no text measures zero by zero.
    const SIZE size = ctrl.MeasureText();
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
}

TEST(SkinCtrl, FrozenControlIsNotHit)
{
    Root root;
    Log log;
    MakeCtrl(&root.layer, CRect(0, 0, 50, 50), &log, "below");
    TestCtrl* top = MakeCtrl(&root.layer, CRect(0, 0, 50, 50), &log, "top");
    // The frozen control was created last, over the other one, yet the press falls through to the
    // control below it. A point outside both controls hits nothing.
    top->SetFreeze(TRUE);
    root.layer.OnLButtonDown(0, CPoint(10, 10));
    EXPECT_EQ(log, (Log{"below:down"}));
    EXPECT_FALSE(root.layer.HitTestChildren(CPoint(60, 60), TRUE));
}

TEST(SkinCtrl, HandlerIsFoundAboveAPanelWithoutOne)
{
    int releases = 0;
    auto* dialog = new TestCtrl(nullptr, "dialog", TRUE);  // stands for the dialog's layer
    dialog->Create(CRect(0, 0, 100, 100), nullptr, 0);
    // Each FakeHandler increments releases when it is released, so the count shows which owner let
    // go of its handler and when.
    auto* handler = new FakeHandler(&releases);
    dialog->AttachHandler(handler);
    auto* panel = new TestCtrl(nullptr, "panel", TRUE);
    panel->SetParent(dialog);
    panel->SetWidth(50);
    panel->SetHeight(50);
    // Create with no arguments uses the parent and size set just before; the leaf below is created
    // the same way with no size set.
    ASSERT_TRUE(panel->Create());
    auto* leaf = new TestCtrl;
    leaf->SetParent(panel);
    ASSERT_TRUE(leaf->Create());
    EXPECT_EQ(leaf->GetParent(), panel);
    // The panel has no handler of its own, so the search goes past it up to the dialog and reports
    // the dialog as the scope.
    EXPECT_EQ(leaf->FindHandler(), handler);
    EXPECT_EQ(leaf->FindHandlerScope(), dialog);

    auto* panelHandler = new FakeHandler(&releases);
    panel->AttachHandler(panelHandler);
    // Once the panel has a handler, the nearest one wins.
    EXPECT_EQ(leaf->FindHandler(), panelHandler);
    EXPECT_EQ(leaf->FindHandlerScope(), panel);

    dialog->DestroyChildren();  // the panel releases its handler
    EXPECT_EQ(releases, 1);
    // Deleting the dialog releases its own handler, the second release.
    delete dialog;
    EXPECT_EQ(releases, 2);

    TestCtrl alone;
    // With no parent and no handler attached, the search finds nothing.
    EXPECT_EQ(alone.FindHandler(), nullptr);
}

TEST(SkinCtrl, CopyToCopiesTextFontAndAlignmentOnly)
{
    Root root;
    TestCtrl* source = MakeCtrl(&root.layer, CRect(5, 6, 55, 26));
    source->SetText(L"Hello");
    source->SetTextColor(0xFF112233);
    source->SetFontSize(14);
    source->SetFontFamily(L"Arial");
    source->SetFontStyle(1);
    source->SetTextHAlign(2);
    source->SetTextVAlign(0);
    source->SetBackgroundColor(0xFF445566);
    source->SetToolTipText(L"tip");
    source->SetTag(L"tag");
    source->SetName(L"name");

    auto* copy = new TestCtrl;
    source->CopyTo(copy);
    // The test only requires that a null target is handled without failing.
    source->CopyTo(nullptr);
    // Parent, id and rectangle come across along with text, font, colour, alignment and preset
    // size. The background fill, tooltip text, tag and name do not.
    EXPECT_EQ(copy->GetParent(), &root.layer);
    EXPECT_EQ(copy->GetId(), 1);
    CRect rc;
    copy->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(5, 6, 55, 26));
    EXPECT_EQ(copy->GetText(), L"Hello");
    EXPECT_EQ(copy->GetTextColor(), 0xFF112233u);
    EXPECT_EQ(copy->GetFontSize(), 14.0);
    EXPECT_EQ(copy->GetFontFamily(), L"Arial");
    EXPECT_EQ(copy->GetFontStyle(), 1);
    EXPECT_EQ(copy->GetTextHAlign(), 2);
    EXPECT_EQ(copy->GetTextVAlign(), 0);
    EXPECT_EQ(copy->GetPresetRect().Size(), CSize(50, 20));
    EXPECT_FALSE(copy->HasBackgroundFill());
    EXPECT_TRUE(copy->GetToolTipText().empty());
    EXPECT_TRUE(copy->GetTag().empty());
    EXPECT_TRUE(copy->GetName().empty());
}

// Controls in a shown skinned dialog: what needs the host window's device context or the
// thread's cursor.
class SkinCtrlInWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dlg.Open(200, 120)); }
    // Tests change the thread's cursor, so the shared arrow is restored here. Pending messages are
    // pumped after the dialog is destroyed so none of them reach the next test.
    void TearDown() override
    {
        ::SetCursor(SharedArrowCursor());
        if (dlg.GetSafeHwnd() != nullptr) dlg.DestroyWindow();
        PumpPending();
    }
    FakeClock clock;  // the tooltip's delays pass only when a test steps it
    TestDialog dlg;
};

TEST_F(SkinCtrlInWindow, ShowCursorShowsTheControlsCursorAndTheArrowWhenHidden)
{
    const HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND);
    const HCURSOR cross = ::LoadCursorW(nullptr, IDC_CROSS);
    LoggingCtrl* linked = dlg.AddCtrl(nullptr, "link", CRect(10, 10, 50, 50));
    linked->SetCursor(IDC_HAND, TRUE);
    EXPECT_EQ(linked->GetCursor(), hand);
    linked->ShowCursor(TRUE);
    EXPECT_EQ(::GetCursor(), hand);
    linked->ShowCursor(FALSE);
    // Hiding the cursor shows the shared arrow, not the cursor that was there before.
    EXPECT_EQ(::GetCursor(), SharedArrowCursor());

    // Disabling a control whose cursor shows puts the arrow back.
    linked->ShowCursor(TRUE);
    // Disabling alone restores the arrow, with no ShowCursor(FALSE) call.
    linked->EnableWindow(FALSE, FALSE);
    EXPECT_EQ(::GetCursor(), SharedArrowCursor());

    // A control with the arrow leaves whatever cursor shows alone; IDC_ARROW is the shared one.
    LoggingCtrl* plain = dlg.AddCtrl(nullptr, "plain", CRect(60, 10, 90, 50));
    ::SetCursor(cross);
    plain->ShowCursor(TRUE);
    plain->ShowCursor(FALSE);
    EXPECT_EQ(::GetCursor(), cross);
    linked->SetCursor(IDC_ARROW, TRUE);
    EXPECT_EQ(linked->GetCursor(), SharedArrowCursor());
    // A cursor the program does not have keeps the arrow rather than none.
    linked->SetCursor(MAKEINTRESOURCEW(4242), FALSE);
    EXPECT_EQ(linked->GetCursor(), SharedArrowCursor());
}

TEST_F(SkinCtrlInWindow, SizeToContentTakesTheTextsSizeAtTheSameCorner)
{
    // The label starts at 4 by 4 so that the resize below is plainly visible.
    LoggingCtrl* label = dlg.AddCtrl(nullptr, "label", CRect(10, 10, 14, 14));
    label->SetText(L"Wider words");
    const SIZE measured = label->MeasureText();
    ASSERT_GT(measured.cx, 30);
    ASSERT_GT(measured.cy, 8);
    {
        // The text's own extent in the control's font, in points, and five pixels more in width.
        Gdiplus::FontFamily family(label->GetFontFamily().c_str());
        Gdiplus::Font font(&family, static_cast<Gdiplus::REAL>(label->GetFontSize()), 0, Gdiplus::UnitPoint);
        CDC* dc = dlg.GetDC();
        Gdiplus::Graphics graphics(dc->GetSafeHdc());
        Gdiplus::RectF bounds;
        graphics.MeasureString(L"Wider words", -1, &font, Gdiplus::PointF(0, 0), &bounds);
        dlg.ReleaseDC(dc);
        // MeasureText is the GDI+ bounds in the control's font, truncated to whole pixels, with
        // five pixels added to the width.
        EXPECT_EQ(measured.cx, static_cast<LONG>(bounds.Width + 5));
        EXPECT_EQ(measured.cy, static_cast<LONG>(bounds.Height));
        label->SetFontStyle(1);
        EXPECT_GT(label->MeasureText().cx, measured.cx);  // bold is wider
        label->SetFontStyle(0);
    }
    dlg.CLayerDialog::Invalidate(TRUE);
    label->SizeToContent();
    CRect rect;
    label->GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(10, 10, 10 + measured.cx, 10 + measured.cy));
    EXPECT_EQ(label->GetPresetRect(), rect);
    EXPECT_EQ(dlg.Pixel(20, 12), 0xFF808080u);  // not repainted by the resize itself
    dlg.CLayerDialog::Invalidate(TRUE);
    // After a repaint the control fills out to its new bottom-right pixel, and the pixels just to
    // its right and just below it still show the dialog's grey.
    EXPECT_EQ(dlg.Pixel(10 + measured.cx - 1, 10 + measured.cy - 1), kRed);
    EXPECT_EQ(dlg.Pixel(10 + measured.cx, 12), 0xFF808080u);
    EXPECT_EQ(dlg.Pixel(12, 10 + measured.cy), 0xFF808080u);
}

TEST_F(SkinCtrlInWindow, PressesGiveTheFocusAndTheLeftButtonAlsoTheCapture)
{
    LoggingCtrl* first = dlg.AddCtrl(nullptr, "first", CRect(10, 10, 50, 50));
    LoggingCtrl* second = dlg.AddCtrl(nullptr, "second", CRect(60, 10, 100, 50));
    // A right press moves the focus but takes no capture. A left press takes both, and its release
    // gives up the capture while keeping the focus.
    dlg.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(dlg.GetFocusLayer(), first);
    EXPECT_EQ(dlg.GetCaptureLayer(), nullptr);
    dlg.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    dlg.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(70, 20));
    EXPECT_EQ(dlg.GetFocusLayer(), second);
    EXPECT_EQ(dlg.GetCaptureLayer(), second);
    dlg.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(70, 20));
    EXPECT_EQ(dlg.GetCaptureLayer(), nullptr);
    EXPECT_EQ(dlg.GetFocusLayer(), second);
}

TEST_F(SkinCtrlInWindow, ATooltipJoinsAtCreationTakesNewTextAndLeavesWithTheControl)
{
    CxSkinToolTip* tip = dlg.GetToolTip();
    ASSERT_NE(tip, nullptr);
    // The tooltip may already hold tools for other controls, so counts are taken relative to this
    // starting number.
    const size_t before = tip->GetToolCount();
    auto* ctrl = new LoggingCtrl(nullptr, "tipped");
    uitest::Place(ctrl, &dlg, 20, 20, 80, 40);
    ctrl->SetToolTipText(L"Volume");
    ASSERT_TRUE(ctrl->Create());
    EXPECT_EQ(tip->GetToolCount(), before + 1);

    // This replaces the text of the tool registered at Create, not only the stored text; hovering
    // for the tooltip delay then shows "Balance".
    ctrl->SetToolTipTextOfTool(L"Balance");
    POINT screen{40, 30};
    ::ClientToScreen(dlg.GetSafeHwnd(), &screen);
    ::SetCursorPos(screen.x, screen.y);
    dlg.Post(WM_MOUSEMOVE, 0, 40, 30);
    PumpPending();
    clock.Advance(500);
    EXPECT_TRUE(::IsWindowVisible(tip->GetSafeHwnd()));
    EXPECT_EQ(tip->GetShownText(), L"Balance");

    // Removing the control from the dialog and deleting it takes its tool out, so the count
    // returns to the starting number.
    dlg.RemoveChild(ctrl);
    delete ctrl;
    EXPECT_EQ(tip->GetToolCount(), before);
    ::SetCursorPos(0, 0);
}

TEST_F(SkinCtrlInWindow, SaveBackgroundKeepsWhatLiesUnderTheControl)
{
    LoggingCtrl* ctrl = dlg.AddCtrl(nullptr, "c", CRect(30, 20, 50, 30));
    CDC* window = dlg.GetDC();
    ASSERT_NE(window, nullptr);
    CDC source;
    ASSERT_TRUE(source.CreateCompatibleDC(window));
    HBITMAP bitmap = ::CreateCompatibleBitmap(window->GetSafeHdc(), 100, 60);
    const HGDIOBJ previous = ::SelectObject(source.GetSafeHdc(), bitmap);
    dlg.ReleaseDC(window);
    source.FillSolidRect(0, 0, 100, 60, RGB(0, 0, 255));
    source.FillSolidRect(30, 20, 1, 1, RGB(0, 255, 0));  // the control's first pixel
    source.FillSolidRect(49, 29, 1, 1, RGB(255, 0, 0));  // and its last
    // The control's rectangle, (30, 20) to (50, 30), is copied from the source into the cache's
    // origin. Source (30, 20) lands at cache (0, 0), and source (49, 29) at (19, 9).
    EXPECT_TRUE(ctrl->SaveBackground(&source));
    CDC* cache = ctrl->GetBackgroundCache().GetDC();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetPixel(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(cache->GetPixel(19, 9), RGB(255, 0, 0));
    // (10, 5) in the cache comes from source (40, 25), which keeps the blue fill.
    EXPECT_EQ(cache->GetPixel(10, 5), RGB(0, 0, 255));
    ::SelectObject(source.GetSafeHdc(), previous);
    ::DeleteObject(bitmap);
}

}  // namespace
