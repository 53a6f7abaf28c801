// The markup controller with its element classes: panels built from files, embedded files,
// include cycles, failures inside a load, and the common attributes.
#include "markup/NmlController.h"

#include <map>

#include "base/Resource.h"
#include "markup/MarkupHost.h"
#include "markup/NmlCanvas.h"
#include "markup/NmlWindow.h"
#include "ui/SkinDialog.h"
#include "markup_test_support.h"
#include "panels/SkinPanel.h"
#include "ui/SkinButton.h"
#include "ui/SkinHelpers.h"
#include "uitest/controls_test_support.h"

using markuptest::Write;

namespace {

// The program as far as the markup sees it: a skin folder, no handlers, texts as written.
struct TestMarkupHost : IMarkupHost {
    // Filled by the fixture's constructor before each test opens the target.
    std::wstring skinFolder;
    // No handlers at all, so no control loaded with this host gets one.
    IHandler* CreateHandler(const std::wstring&) override { return nullptr; }
    std::wstring GetSkinFolder() const override { return skinFolder; }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
};
// A single host shared by every fixture in this file; each fixture resets its folder.
TestMarkupHost g_host;

struct ControllerFixture : ::testing::Test, markuptest::MarkupTarget {
    ControllerFixture()
    {
        g_host.skinFolder = markuptest::Folder();
        // The dictionary merges CanvasStyle.nml. That file gives every Canvas a height of 11, and
        // the keyed style "Tall" a height of 99 and width of 98.
        Write(L"DesignDictResource.nml", R"(<ResourceDictionary.MergedDictionaries>
              <ResourceDictionary Source="CanvasStyle.nml"/></ResourceDictionary.MergedDictionaries>)");
        Write(L"CanvasStyle.nml", R"(<CanvasStyle><Setter Property="Height" Value="11"/>
              <Style Key="Tall"><Setter Property="Height" Value="99"/><Setter Property="Width" Value="98"/></Style>
              </CanvasStyle>)");
        Open(g_host);
    }
    // The markup DPI is global state, and one test lowers it to 40, so it is put back for the
    // tests that follow.
    ~ControllerFixture() override { SetMarkupScreenDpi(96); }

    // Writes the file into the test folder, then loads it into the owner panel. The result is the
    // load's success.
    BOOL Load(const wchar_t* name, const std::string& text)
    {
        return controller->CreateWindowFromFile(Write(name, text), static_cast<CxSkinObject*>(owner), nullptr);
    }
    // Null when the child is not a skin control.
    CxSkinCtrl* Child(CLayerWnd* parent, int index) const { return dynamic_cast<CxSkinCtrl*>(parent->GetChild(index)); }
};

}  // namespace

TEST_F(ControllerFixture, PanelsTakeStylesAttributesAndFreshIds)
{
    ASSERT_TRUE(controller->HasParser());
    // The root tag's own name is not checked; its attributes configure the owner, which here takes
    // the name "Owner".
    ASSERT_TRUE(Load(L"Panels.nml", R"(<Anything Name="Owner">
        <Canvas Name="A" Left="5" Top="6" Width="50"/>
        <Canvas Name="B" Style="Tall" Width="7"><Panel Name="C"/></Canvas></Anything>)"));
    ASSERT_EQ(owner->GetChildCount(), 2);
    CxSkinCtrl* a = Child(owner, 0);
    CxSkinCtrl* b = Child(owner, 1);
    EXPECT_EQ(owner->GetName(), L"Owner");
    EXPECT_EQ(a->GetName(), L"A");
    CRect rect;
    a->GetWindowRect(&rect);
    // A sets Left, Top and Width but no height, so the default style's 11 applies: the rectangle
    // runs from 5,6 to 5+50 = 55 and 6+11 = 17.
    EXPECT_EQ(rect, CRect(5, 6, 55, 17));
    b->GetWindowRect(&rect);
    // The Tall style gives 99 high and 98 wide, but the tag's own Width of 7 overrides the style's
    // width.
    EXPECT_EQ(rect.Size(), CSize(7, 99));
    EXPECT_EQ(Child(b, 0)->GetName(), L"C");
    Child(b, 0)->GetWindowRect(&rect);
    EXPECT_EQ(rect.Height(), 0);  // a Panel tag takes no Canvas styles
    // Ids are handed out above 10000, one after another in document order.
    EXPECT_GT(a->GetId(), 10000);
    EXPECT_EQ(b->GetId(), a->GetId() + 1);
}

TEST_F(ControllerFixture, EmbeddedFilesNestAndPlaceTheirRootsInTheParent)
{
    // An Embed's Name names the file to include: "Leaf" loads Leaf.nml.
    Write(
        L"Inner.nml",
        R"(<Canvas Name="InnerRoot" Left="5" Top="1"><Embed Name="Leaf" Left="2" Top="3" Width="4" Height="5"/></Canvas>)");
    Write(L"Leaf.nml", R"(<Panel Name="LeafRoot"/>)");
    ASSERT_TRUE(Load(L"Outer.nml", R"(<Canvas><Canvas Name="Host">
        <Embed Name="Inner" Left="10" Top="20" Width="30" Height="40" Visibility="Hidden"/></Canvas></Canvas>)"));
    CxSkinCtrl* host = Child(owner, 0);
    ASSERT_EQ(host->GetChildCount(), 1);
    CxSkinCtrl* inner = Child(host, 0);
    EXPECT_EQ(inner->GetName(), L"InnerRoot");
    EXPECT_FALSE(inner->IsVisible());
    CRect rect;
    inner->GetWindowRect(&rect);
    // The included root sits in the Embed's rectangle, shifted by its own Left and Top: 10+5 = 15,
    // 20+1 = 21, 15+30 = 45, 21+40 = 61. The Embed's Hidden carries over to it.
    EXPECT_EQ(rect, CRect(15, 21, 45, 61));
    ASSERT_EQ(inner->GetChildCount(), 1);
    Child(inner, 0)->GetWindowRect(&rect);
    // The leaf root has no offsets of its own, so it takes the Embed rectangle 2,3 to 2+4,3+5 as
    // it is.
    EXPECT_EQ(rect, CRect(2, 3, 6, 8));
    EXPECT_EQ(Child(inner, 0)->GetName(), L"LeafRoot");
}

TEST_F(ControllerFixture, AnEmbedWithoutASizeIncludesIntoAnEmptyRectangleAtItsCorner)
{
    Write(L"Unsized.nml", R"(<Panel Name="UnsizedRoot"/>)");
    ASSERT_TRUE(Load(L"Sizeless.nml", R"(<Canvas><Embed Name="Unsized" Left="7" Top="9"/></Canvas>)"));
    ASSERT_EQ(owner->GetChildCount(), 1);
    CRect rect;
    Child(owner, 0)->GetWindowRect(&rect);
    // With no Width and Height, the included root gets a zero-sized rectangle at Left 7, Top 9.
    EXPECT_EQ(rect, CRect(7, 9, 7, 9));
}

TEST_F(ControllerFixture, IncludeCyclesAreRefused)
{
    // Root includes A, A includes B, and B tries to include A and then itself. Both of B's
    // includes are already being loaded and are refused.
    Write(L"CycleA.nml", R"(<Canvas Name="A"><Embed Name="CycleB"/></Canvas>)");
    Write(L"CycleB.nml", R"(<Canvas Name="B"><Embed Name="CycleA"/><Embed Name="CycleB"/></Canvas>)");
    ASSERT_TRUE(Load(L"CycleRoot.nml", R"(<Canvas><Embed Name="CycleA"/></Canvas>)"));
    CxSkinCtrl* a = Child(owner, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetChildCount(), 1);
    EXPECT_EQ(Child(a, 0)->GetName(), L"B");
    // B holds nothing, because both of its includes were refused.
    EXPECT_EQ(Child(a, 0)->GetChildCount(), 0);
}

TEST_F(ControllerFixture, AFailureInsideALoadLeavesNoControlsBehind)
{
    SetMarkupScreenDpi(40);  // font size 100 becomes 240: the control refuses it
    Write(L"Bad.nml", R"(<Canvas Name="BadRoot"><Canvas FontSize="100"/></Canvas>)");
    // "Late" fails after "Early" and its child were already made, and the whole load returns
    // false.
    EXPECT_FALSE(Load(L"Failing.nml", R"(<Canvas><Canvas Name="Early"><Canvas/></Canvas>
        <Canvas Name="Late" FontSize="100"/></Canvas>)"));
    // The failed load took the controls it had already made with it, so none are left.
    EXPECT_EQ(owner->GetChildCount(), 0);

    // A failing include is dropped on its own; the including file goes on.
    ASSERT_TRUE(Load(L"Including.nml", R"(<Canvas><Canvas Name="Host"><Embed Name="Bad"/></Canvas></Canvas>)"));
    ASSERT_EQ(owner->GetChildCount(), 1);
    EXPECT_EQ(Child(owner, 0)->GetChildCount(), 0);
}

TEST_F(ControllerFixture, UnknownRootsMakeNothingUnderARectangleButStillConfigureAWrapper)
{
    // The wrapper stands for a Canvas under the owner; ParseInto is given a 10 by 10 rectangle to
    // fill.
    CNmlCanvas* wrapper = CNmlCanvas::CreateInstance(static_cast<CxSkinObject*>(owner));
    const RECT rect{0, 0, 10, 10};
    // A Grid root parsed into a rectangle yields nothing, and its Canvas child is not made.
    EXPECT_EQ(controller->ParseInto(Write(L"Grid.nml", R"(<Grid><Canvas/></Grid>)"), wrapper, &rect), nullptr);
    wrapper->Release();
    EXPECT_EQ(owner->GetChildCount(), 0);
    // Through CreateWindowFromFile the same kind of root still names the owner and makes its
    // child.
    EXPECT_TRUE(Load(L"GridRoot.nml", R"(<Grid Name="Configured"><Canvas/></Grid>)"));
    EXPECT_EQ(owner->GetName(), L"Configured");
    EXPECT_EQ(owner->GetChildCount(), 1);
}

TEST_F(ControllerFixture, CommonAttributesFollowTheirClampsAndWords)
{
    ASSERT_TRUE(Load(L"Common.nml", R"(<Canvas>
        <Canvas Width="20" Opacity="0.3" ScaleX="0.05" ScaleY="25" FontSize="12" FontWeight="bold" Visibility="hidden"/>
        <Canvas Width="-4" Opacity="1.5" FontWeight="Bold" FontItalic="True" FontSize="x"/>
        <Canvas Opacity="-1" Animate.Style="D3D"/><Canvas Animate.Style="d3d"/></Canvas>)"));
    ASSERT_EQ(owner->GetChildCount(), 4);
    CxSkinCtrl* first = Child(owner, 0);
    // An Opacity of 0.3 is stored as a transparency of 100 - 30 = 70.
    EXPECT_EQ(first->GetTransparency(), 70);
    // ScaleX 0.05 reads back as 1.0 and ScaleY 25 as 10.0.
    EXPECT_DOUBLE_EQ(first->GetScaleX(), 1.0);
    EXPECT_DOUBLE_EQ(first->GetScaleY(), 10.0);
    EXPECT_DOUBLE_EQ(first->GetFontSize(), 12.0);
    // The lower-case "bold" sets no style bit, and the lower-case "hidden" leaves the control
    // visible.
    EXPECT_EQ(first->GetFontStyle(), 0);
    EXPECT_TRUE(first->IsVisible());
    CxSkinCtrl* second = Child(owner, 1);
    CRect rect;
    second->GetWindowRect(&rect);
    // A Width of -4 gives a width of 0, and an Opacity of 1.5 gives a transparency of 0.
    EXPECT_EQ(rect.Width(), 0);
    EXPECT_EQ(second->GetTransparency(), 0);
    // "Bold" and "True" italic together give style 3. The unreadable FontSize "x" gives 1.0.
    EXPECT_EQ(second->GetFontStyle(), 3);
    EXPECT_DOUBLE_EQ(second->GetFontSize(), 1.0);
    // An Opacity of -1 gives a transparency of 100. "D3D" picks the D3D animation; "d3d" leaves
    // none.
    EXPECT_EQ(Child(owner, 2)->GetTransparency(), 100);
    EXPECT_EQ(dynamic_cast<CxSkinPanel*>(Child(owner, 2))->GetAnimateStyle(), kAnimateD3D);
    EXPECT_EQ(dynamic_cast<CxSkinPanel*>(Child(owner, 3))->GetAnimateStyle(), kAnimateNone);
}

TEST(WindowElement, ConfiguresTheDialogButShapesItOnlyForAHandler)
{
    CxSkinDialog dialog;
    // The Window element wraps an existing dialog, so its attributes land on that dialog.
    CNmlWindow* window = CNmlWindow::CreateInstance(static_cast<CxSkinObject*>(&dialog));
    EXPECT_EQ(window->GetTypeName(), L"Dialog");
    // "AllowsTransparency" accepts even "x". Left is not an attribute of a window, and an empty
    // Width is refused.
    markuptest::ExpectAttributes(window, {
                                             {L"Name", L"NoHandlerHere", 1},
                                             {L"Opacity", L"0.25", 1},
                                             {L"AutoHidden", L"true", 1},
                                             {L"Stretch", L"Uniform", 1},
                                             {L"Width", L"300", 1},
                                             {L"Height", L"200", 1},
                                             {L"AllowsTransparency", L"x", 1},
                                             {L"Left", L"5", 0},
                                             {L"Width", L"", 0},
                                         });
    EXPECT_EQ(dialog.GetName(), L"NoHandlerHere");
    // The host makes no handler for "NoHandlerHere", so the dialog is named but has none.
    EXPECT_EQ(dialog.GetHandler(), nullptr);
    // 0.25 gives 75. The lower-case "true" leaves auto-hide off, and "Uniform" gives stretch mode
    // 2.
    EXPECT_EQ(dialog.GetTransparency(), 75);
    EXPECT_FALSE(dialog.GetAutoHide());
    EXPECT_EQ(dialog.GetLayerPart()->GetStretchMode(), 2);
    // The element keeps the width it was given, while the dialog's buffer stays empty after
    // DocumentCompleted.
    EXPECT_EQ(window->GetSize().cx, 300);
    window->DocumentCompleted();  // no handler: the window keeps its size
    EXPECT_EQ(dialog.GetBufferSize(), CSize(0, 0));
    window->Release();
}

TEST_F(ControllerFixture, ACanvasNameWithoutHandlerStillNamesThePanel)
{
    // "PanelStatus" gets no handler from this host, yet the panel still takes the name.
    ASSERT_TRUE(Load(L"Named.nml", R"(<Canvas><Canvas Name="PanelStatus"><Canvas Name="Inner"/></Canvas></Canvas>)"));
    auto* panel = dynamic_cast<CxSkinPanel*>(Child(owner, 0));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetName(), L"PanelStatus");
    EXPECT_EQ(panel->GetHandler(), nullptr);  // its class is not part of the program yet
    EXPECT_EQ(Child(panel, 0)->FindHandler(), nullptr);
}

namespace {

// Markup loaded into a shown skinned dialog, read back from its back buffer.
// An event log that also counts the fills the markup asks of it.
struct CountingLog : uitest::EventLog {
    // Counts each time the handler is asked to fill its controls.
    void InitUI() override { ++fills; }
    int fills = 0;
};

struct WindowHost : IMarkupHost {
    CountingLog* events = nullptr;
    // Only "Events" gets a handler. Each call makes a new log, and events points at the most
    // recent one.
    IHandler* CreateHandler(const std::wstring& name) override
    {
        if (name != L"Events") return nullptr;
        events = new CountingLog;
        return events;
    }
    std::wstring GetSkinFolder() const override { return markuptest::Folder(); }
    // Keys missing from the table come back as written.
    std::wstring TranslateText(const std::wstring& text) const override
    {
        static const std::map<std::wstring, std::wstring> texts{{L"ml_Title", L"Sound settings"},
                                                                {L"ml_Tip", L"Mute"},
                                                                {L"ml_Link", L"help.html"},
                                                                {L"ml_Word", L"Volume"}};
        const auto it = texts.find(text);
        return it != texts.end() ? it->second : text;
    }
};

// Pixels of any other colour count as ink in Ink.
constexpr DWORD kGrey = 0xFF808080;  // the dialog's plain background
constexpr DWORD kNamedGreen = 0xFF008000;

class MarkupInWindow : public ::testing::Test {
protected:
    // The controller is made directly from the test folder and the host. The 240 by 160 dialog is
    // what Pixel reads.
    void SetUp() override
    {
        Write(L"DesignDictResource.nml", "<ResourceDictionary.MergedDictionaries/>");
        controller = new CNmlController(markuptest::Folder(), host);
        ASSERT_TRUE(dlg.Open(240, 160));
    }
    // The cursor test changes the global cursor, so it is reset first.
    void TearDown() override
    {
        ::SetCursor(SharedArrowCursor());
        // The dialog is destroyed only while it still has a window; pending messages are handled
        // before the controller is released.
        if (dlg.GetSafeHwnd() != nullptr) dlg.DestroyWindow();
        uitest::PumpPending();
        controller->Release();
    }

    // Loads the window file into the dialog and repaints the whole back buffer.
    void Load(const std::string& window)
    {
        ASSERT_TRUE(controller->CreateWindowFromFile(Write(L"InWindow.nml", window), static_cast<CxSkinObject*>(&dlg),
                                                     nullptr));
        // The whole back buffer is repainted so that Pixel sees the newly loaded controls.
        dlg.CLayerDialog::Invalidate(TRUE);
    }
    CxSkinCtrl* Child(int index) { return dynamic_cast<CxSkinCtrl*>(dlg.GetLayerPart()->GetChild(index)); }
    // Pixels of a rectangle of the back buffer that are not the background.
    int Ink(const RECT& area)
    {
        // A fully red 40 by 20 box gives 800; a box with nothing drawn gives 0.
        int inked = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                inked += dlg.Pixel(x, y) != kGrey;
        return inked;
    }
    void Mouse(UINT message, int x, int y, WPARAM flags = 0)
    {
        // Queued work runs before the message is sent, so the dialog handles it in its current
        // state. The coordinates are client coordinates.
        uitest::PumpPending();
        dlg.SendMessage(message, flags, MAKELPARAM(x, y));
    }

    FakeClock clock;
    WindowHost host;
    CNmlController* controller = nullptr;
    uitest::TestDialog dlg;
};

TEST_F(MarkupInWindow, RotationIsClampedAndTurnsAboutTheClampedOrigin)
{
    Load(R"(<Window>
        <TextBlock Left="20" Top="20" Width="100" Height="20" Background="Red" RotateAngle="400"/>
        <TextBlock Left="100" Top="120" Width="100" Height="20" Background="Blue" RotateAngle="90"
                   TransformOrigin="2,-1"/>
        <TextBlock Left="10" Top="60" Width="40" Height="10" Background="Green" RotateAngle="-30"
                   TransformOrigin="0.5"/></Window>)");
    // 400 degrees is held at 360: the block lies where it was, corners filled.
    CRect rect;
    Child(0)->GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(20, 20, 120, 40));
    // Both far corners of the unrotated box are red.
    EXPECT_EQ(dlg.Pixel(21, 21), uitest::kRed);
    EXPECT_EQ(dlg.Pixel(118, 38), uitest::kRed);
    // The origin (2, -1) is held at (1, 0), the top-right corner: a quarter turn about it
    // stands the block up above that corner.
    Child(1)->GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(150, 20, 200, 130));  // the box also holds the unturned centre
    // Inside the upright block, above the top-right corner at 200,120.
    EXPECT_EQ(dlg.Pixel(190, 60), uitest::kBlue);
    // The corner of the bounding box is outside the turned block, so it stays background.
    EXPECT_EQ(dlg.Pixel(150, 130), kGrey);
    // A negative angle is held at 0 and a one-piece origin changes nothing.
    Child(2)->GetWindowRect(&rect);
    // The negative angle and the one-number origin leave the box in its place, and it is drawn
    // green.
    EXPECT_EQ(rect, CRect(10, 60, 50, 70));
    EXPECT_EQ(dlg.Pixel(11, 61), kNamedGreen);
}

TEST_F(MarkupInWindow, SkewAnglesShearTheDrawingAndOutOfRangeGivesFortyFive)
{
    Load(R"(<Window>
        <TextBlock Left="20" Top="60" Width="60" Height="20" Background="Blue" SkewAngleX="-60"/>
        <TextBlock Left="150" Top="60" Width="20" Height="20" Background="Green" SkewAngleY="45"/></Window>)");
    // A shear factor of 1 about the centre: the top edge moves 10 to the left, the bottom
    // edge 10 to the right (-60 degrees gives 45, not -45).
    EXPECT_EQ(dlg.Pixel(12, 61), uitest::kBlue);
    // 60 by 20 block at 20,60: half the height is 10, so with a factor of 1 its top row spans 10
    // to 70 and its bottom row 30 to 90.
    EXPECT_EQ(dlg.Pixel(75, 61), kGrey);
    EXPECT_EQ(dlg.Pixel(87, 78), uitest::kBlue);
    EXPECT_EQ(dlg.Pixel(25, 78), kGrey);
    CRect rect;
    Child(0)->GetWindowRect(&rect);
    // The box widens by 10 on each side to hold the sheared drawing: 20-10 = 10 and 80+10 = 90.
    EXPECT_EQ(rect, CRect(10, 60, 90, 80));
    // Vertical: the left column moves up, the right one down.
    EXPECT_EQ(dlg.Pixel(151, 52), kNamedGreen);
    EXPECT_EQ(dlg.Pixel(168, 52), kGrey);
    EXPECT_EQ(dlg.Pixel(168, 87), kNamedGreen);
}

TEST_F(MarkupInWindow, TransparentBackgroundTurnsAnEarlierFillOff)
{
    Load(R"(<Window>
        <TextBlock Left="10" Top="10" Width="40" Height="20" Background="Red" Background="Transparent"/>
        <TextBlock Left="60" Top="10" Width="40" Height="20" Background="Transparent" Background="Red"/>
        <TextBlock Left="110" Top="10" Width="40" Height="20" Background="transparent"/></Window>)");
    // The later Background wins: Red then Transparent leaves the first box with no ink.
    EXPECT_EQ(Ink(CRect(10, 10, 50, 30)), 0);
    EXPECT_EQ(dlg.Pixel(80, 20), uitest::kRed);
    EXPECT_EQ(dlg.Pixel(130, 20), 0xFFFFFFFFu);  // not the word: a colour text ParseColor gives white for
}

TEST_F(MarkupInWindow, TextAlignmentWordsPlaceTheText)
{
    // Every box is 120 by 40 with the same short white text; only the alignment words differ.
    const std::string text = R"(Width="120" Height="40" Text="ll" Foreground="White" FontSize="12")";
    Load(R"(<Window>
        <TextBlock Left="0" Top="0" )" +
         text + R"( Text.HorizontalAlignment="Left" Text.VerticalAlignment="Top"/>
        <TextBlock Left="120" Top="0" )" +
         text + R"( Text.HorizontalAlignment="Right" Text.VerticalAlignment="Bottom"/>
        <TextBlock Left="0" Top="60" )" +
         text + R"( Text.HorizontalAlignment="Center" Text.VerticalAlignment="Centre"/>
        <TextBlock Left="120" Top="60" )" +
         text + R"( Text.HorizontalAlignment="right" Text.VerticalAlignment="top"/>
        </Window>)");
    // Left and top: ink only in the top-left corner of the box.
    EXPECT_GT(Ink(CRect(0, 0, 30, 20)), 0);
    EXPECT_EQ(Ink(CRect(40, 0, 120, 40)), 0);
    EXPECT_EQ(Ink(CRect(0, 25, 120, 40)), 0);
    // Right and bottom: only in the bottom-right corner.
    EXPECT_GT(Ink(CRect(210, 20, 240, 40)), 0);
    // The right box starts at x 120; its text sits only in its bottom-right corner.
    EXPECT_EQ(Ink(CRect(120, 0, 200, 40)), 0);
    EXPECT_EQ(Ink(CRect(120, 0, 240, 15)), 0);
    // Other words leave the centring, in both boxes below.
    for (const int left : {0, 120}) {
        // Around x 50 to 70 of each lower box there is ink, while the left, right and top margins
        // stay empty.
        EXPECT_GT(Ink(CRect(left + 50, 60, left + 70, 100)), 0) << left;
        EXPECT_EQ(Ink(CRect(left, 60, left + 40, 100)), 0) << left;
        EXPECT_EQ(Ink(CRect(left, 60, left + 120, 68)), 0) << left;
        EXPECT_EQ(Ink(CRect(left + 80, 60, left + 120, 100)), 0) << left;
    }
}

TEST_F(MarkupInWindow, FontUnderlineSetsTheUnderlineBitOnlyForTrue)
{
    // Wine's GDI+ draws no underlines, so the style the text is drawn with is what is read.
    Load(R"(<Window><TextBlock Text="mm" FontWeight="Bold" FontUnderline="True"/>
        <TextBlock Text="mm" FontUnderline="True" FontItalic="True" FontUnderline="true"/>
        <TextBlock Text="mm" FontUnderline="True" FontUnderline="False"/></Window>)");
    // Bold is 1 and underline 4. The second block's later "true" drops the underline and leaves
    // italic 2; "False" after "True" leaves 0.
    EXPECT_EQ(Child(0)->GetFontStyle(), 1 | 4);
    EXPECT_EQ(Child(1)->GetFontStyle(), 2);
    EXPECT_EQ(Child(2)->GetFontStyle(), 0);
}

TEST_F(MarkupInWindow, AFrozenButtonLetsTheClickThroughToTheBackground)
{
    // The first button's "True" is followed by "False", yet it stays frozen. The second button's
    // lower-case "true" does not freeze it.
    Load(R"(<Window Name="Events" Width="240" Height="160">
        <Button Name="Frozen" Left="10" Top="10" Width="40" Height="30" Freeze="True" Freeze="False"/>
        <Button Name="Live" Left="60" Top="10" Width="40" Height="30" Freeze="true"/></Window>)");
    ASSERT_NE(host.events, nullptr);
    Mouse(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 20, 20);
    // The press on the frozen button reached no control, and the handler recorded nothing.
    EXPECT_TRUE(host.events->events.empty());
    EXPECT_EQ(dlg.dragRequests.size(), 1u);  // a press on no control drags the window
    Mouse(WM_LBUTTONDOWN, 70, 20, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 70, 20);
    // Only the live button reports a click.
    EXPECT_EQ(host.events->events, (std::vector<std::wstring>{L"click:Live"}));
}

TEST_F(MarkupInWindow, CursorWordsChooseTheCursorShownOverAButton)
{
    Load(R"(<Window Name="Events" Width="240" Height="160">
        <Button Name="Link" Left="10" Top="10" Width="40" Height="30" Cursor="Hand"/>
        <Button Name="Lower" Left="60" Top="10" Width="40" Height="30" Cursor="hand"/></Window>)");
    Mouse(WM_MOUSEMOVE, 20, 20);
    // "Hand" gives the system hand cursor while the mouse is over the first button.
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
    Mouse(WM_MOUSEMOVE, 150, 100);  // onto the background
    // The background shows the shared arrow.
    EXPECT_EQ(::GetCursor(), SharedArrowCursor());
    ::SetCursor(::LoadCursorW(nullptr, IDC_CROSS));
    Mouse(WM_MOUSEMOVE, 70, 20);  // a word in another case gives the arrow: the button shows none
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_CROSS));

    // Every word, one control each: the system's cursors and the program's own two.
    const HINSTANCE program = ::GetModuleHandleW(nullptr);
    // Each word goes with the cursor id it should load, and the module it loads from. A null
    // module means a system cursor; "Busy" expects the arrow.
    const struct {
        const char* word;
        LPCWSTR id;
        HINSTANCE from;
    } words[] = {{"Arrow", IDC_ARROW, nullptr},
                 {"Hand", IDC_HAND, nullptr},
                 {"Ibeam", IDC_IBEAM, nullptr},
                 {"Cross", IDC_CROSS, nullptr},
                 {"No", IDC_NO, nullptr},
                 {"SizeAll", IDC_SIZEALL, nullptr},
                 {"SizeNESW", IDC_SIZENESW, nullptr},
                 {"SizeNS", IDC_SIZENS, nullptr},
                 {"SizeNWSE", IDC_SIZENWSE, nullptr},
                 {"SizeWE", IDC_SIZEWE, nullptr},
                 {"UpArrow", IDC_UPARROW, nullptr},
                 {"WaitCursor", IDC_WAIT, nullptr},
                 {"SelectColorCursor", MAKEINTRESOURCEW(IDC_SELECT_COLOR), program},
                 {"None", MAKEINTRESOURCEW(IDC_NONE), program},
                 {"Busy", IDC_ARROW, nullptr}};
    std::string tags;
    for (const auto& w : words)
        tags += std::string("<TextBlock Cursor=\"") + w.word + "\"/>";
    Load("<Window>" + tags + "</Window>");
    // Children from the earlier Load remain, so the 15 new blocks are the last 15 children.
    const int first = dlg.GetLayerPart()->GetChildCount() - static_cast<int>(std::size(words));
    for (size_t i = 0; i < std::size(words); ++i) {
        const HCURSOR expected =
            words[i].id == IDC_ARROW ? SharedArrowCursor() : ::LoadCursorW(words[i].from, words[i].id);
        ASSERT_NE(expected, nullptr) << words[i].word;
        EXPECT_EQ(Child(first + static_cast<int>(i))->GetCursor(), expected) << words[i].word;
    }
}

TEST_F(MarkupInWindow, ScrollAndPageSetHowFarAWheelNotchMovesAPanel)
{
    Load(R"(<Window>
        <Canvas Left="10" Top="10" Width="100" Height="100" Scroll.cy="40" Page.cy="25">
          <TextBlock Left="0" Top="50" Width="100" Height="10" Background="Red"/></Canvas>
        <Canvas Left="120" Top="10" Width="100" Height="100" Scroll.cx="30" Page.cx="20" Scroll.cy="-5">
          <TextBlock Left="50" Top="0" Width="10" Height="100" Background="Blue"/></Canvas></Window>)");
    // WM_MOUSEWHEEL carries screen coordinates, so the point is converted from client coordinates;
    // -WHEEL_DELTA is one notch.
    const auto wheel = [&](int x, int y) {
        POINT at{x, y};
        ::ClientToScreen(dlg.GetSafeHwnd(), &at);
        uitest::PumpPending();
        dlg.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(at.x, at.y));
    };
    // The block's rows (vertical) or columns (horizontal) in the back buffer, from first to last.
    const auto rows = [&](int first, int last) {
        // True when the red block occupies exactly rows first to last at x 50, with background
        // just outside them.
        return dlg.Pixel(50, first - 1) == kGrey && dlg.Pixel(50, first) == uitest::kRed &&
               dlg.Pixel(50, last) == uitest::kRed && dlg.Pixel(50, last + 1) == kGrey;
    };
    const auto columns = [&](int first, int last) {
        return dlg.Pixel(first - 1, 50) == kGrey && dlg.Pixel(first, 50) == uitest::kBlue &&
               dlg.Pixel(last, 50) == uitest::kBlue && dlg.Pixel(last + 1, 50) == kGrey;
    };
    // The red block is at 10+50 = 60 to 69.
    ASSERT_TRUE(rows(60, 69));
    wheel(50, 50);
    EXPECT_TRUE(rows(35, 44));  // one page of 25 up
    wheel(50, 50);
    // A second page would move it 50 in all, but the range stops it at 40: 60-40 = 20.
    EXPECT_TRUE(rows(20, 29));  // held at the range of 40
    // Without a vertical range (a negative one is none) the notch pages sideways.
    ASSERT_TRUE(columns(170, 179));
    wheel(160, 50);
    EXPECT_TRUE(columns(150, 159));
    wheel(160, 50);
    // Only 10 more fits in the range of 30, so the second notch gives 140.
    EXPECT_TRUE(columns(140, 149));
}

TEST_F(MarkupInWindow, TitleIsTranslatedAndTopmostTakesOnlyTrue)
{
    // True while the dialog carries the topmost extended style.
    const auto topmost = [&] { return (::GetWindowLongW(dlg.GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    // Another window about, as the program has (wine changes no z-order of a lone window).
    uitest::TestDialog other;
    ASSERT_TRUE(other.Open(50, 50));
    Load(R"(<Window Title="ml_Title" Topmost="True"/>)");
    const auto title = [&] {
        wchar_t text[64] = {};
        ::GetWindowTextW(dlg.GetSafeHwnd(), text, 64);
        return std::wstring(text);
    };
    EXPECT_EQ(title(), L"Sound settings");
    // The title key went through the host's table, and "True" made the dialog topmost.
    EXPECT_TRUE(topmost());
    Load(R"(<Window Title="Plain" Topmost="true"/>)");
    EXPECT_EQ(title(), L"Plain");
    // Loading again with "true" takes the topmost style off, and a plain title is shown as
    // written.
    EXPECT_FALSE(topmost());
    other.DestroyWindow();
}

}  // namespace

namespace {

// A handler that records where it is asked to show its side panel.
struct SideArea : uitest::FakeHandler, ISidePanelArea {
    // One recorded request: the parent given and the rectangle to fill.
    struct Call {
        IxSkinObject* parent;
        CRect rect;
    };
    void ShowInitialSidePanel(IxSkinObject* pParent, const RECT& rect) override { calls.push_back({pParent, rect}); }
    std::vector<Call> calls;
};

// A profile panel's handler that records where it is asked to build its list.
struct ProfileList : uitest::FakeHandler, IProfileListArea {
    void BuildProfileList(IxSkinObject* pParent, const RECT& rect) override { calls.push_back({pParent, rect}); }
    // Same record shape as the side area's, so the checks read both alike.
    std::vector<SideArea::Call> calls;
};

struct SideAreaHost : IMarkupHost {
    SideArea* nearest = nullptr;
    ProfileList* profiles = nullptr;
    // "Profiles" gets a profile-list handler and "Pages" a side-area handler; every other name
    // gets none.
    IHandler* CreateHandler(const std::wstring& name) override
    {
        if (name == L"Profiles") return profiles = new ProfileList;
        if (name != L"Pages") return nullptr;
        nearest = new SideArea;
        return nearest;
    }
    std::wstring GetSkinFolder() const override { return markuptest::Folder(); }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
};

// The side-area host's handlers, with the files it loads filling a panel.
struct EmbedElement : ::testing::Test {
    SideAreaHost host;
    markuptest::MarkupTarget target;
    CNmlController* controller = nullptr;
    CxSkinPanel* owner = nullptr;

    // The controller and owner pointers are copied once after Open, so they keep the values Open
    // set.
    EmbedElement()
    {
        Write(L"DesignDictResource.nml", "<ResourceDictionary.MergedDictionaries/>");
        target.Open(host);
        controller = target.controller;
        owner = target.owner;
    }
};

TEST_F(EmbedElement, FrameContentAsksTheMainWindowsHandlerWhereverItLies)
{
    const std::wstring path =
        Write(L"Side.nml", R"(<Canvas><Canvas Name="Pages" Left="5" Top="5" Width="300" Height="200">
        <Canvas Name="Card" Left="10" Top="20" Width="260" Height="150">
          <Embed Name="FrameContent" Left="3" Top="4" Width="250" Height="140" Visibility="Hidden"/></Canvas>
        </Canvas></Canvas>)");

    // Without a main window nobody is asked, not even the nearest side-area handler.
    ASSERT_TRUE(controller->CreateWindowFromFile(path, static_cast<CxSkinObject*>(owner), nullptr));
    ASSERT_NE(host.nearest, nullptr);
    // The Pages panel has a side-area handler of its own, yet it was not asked.
    EXPECT_TRUE(host.nearest->calls.empty());

    CxSkinDialog mainWindow;
    auto* mainHandler = new SideArea;
    mainWindow.AttachHandler(mainHandler);
    SetMarkupMainWindow(static_cast<CxSkinObject*>(&mainWindow));
    // The file is loaded a second time, now with a main window set, which adds a second Pages
    // panel after the first.
    ASSERT_TRUE(controller->CreateWindowFromFile(path, static_cast<CxSkinObject*>(owner), nullptr));
    // The main window is cleared straight away so that no later load sees it.
    SetMarkupMainWindow(nullptr);
    EXPECT_TRUE(host.nearest->calls.empty());
    ASSERT_EQ(mainHandler->calls.size(), 1u);
    // Child 1 is the Pages panel from the second load; its first child is Card, the panel that
    // holds the Embed.
    auto* card = dynamic_cast<CxSkinCtrl*>(owner->GetChild(1)->GetChild(0));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetName(), L"Card");
    EXPECT_EQ(mainHandler->calls[0].parent, static_cast<IxSkinObject*>(static_cast<CxSkinObject*>(card)));
    // The Embed's own rectangle: 3+250 = 253 and 4+140 = 144.
    EXPECT_EQ(mainHandler->calls[0].rect, CRect(3, 4, 253, 144));
    EXPECT_EQ(card->GetChildCount(), 0);  // the Embed itself makes nothing
}

}  // namespace

namespace {

// Left two thirds blue, the rest red: a stretched image shows red where a cropped one does not.
void WriteBackground(const wchar_t* name)
{
    // A 300 by 200 picture: blue where x is below 200, red from 200 on.
    auto image = uitest::MakeBitmap(300, 200, [](int x, int) { return x < 200 ? uitest::kBlue : uitest::kRed; });
    uitest::SavePng(image.get(), markuptest::Folder() + name);
}

TEST_F(MarkupInWindow, WindowRootWithAHandlerTakesItsSizeShapeBackgroundAndAutoHide)
{
    WriteBackground(L"window.png");
    Load(R"(<Window Name="Events" Width="200" Height="120" CornerRadius="5" Background.Image="window.png"
                   Stretch="None" AutoHidden="True"/>)");
    ASSERT_NE(host.events, nullptr);
    // With a handler, the root Window hands the dialog's layer part to the handler as its window.
    EXPECT_EQ(host.events->window, dlg.GetLayerPart());
    EXPECT_EQ(host.events->fills, 0);  // a dialog's handler is filled by its dialog, not the markup
    // The root's Width and Height size the dialog's buffer at 200 by 120.
    EXPECT_EQ(dlg.GetBufferSize(), CSize(200, 120));
    EXPECT_EQ(dlg.Pixel(1, 1), 0u);  // outside the rounded corner
    EXPECT_EQ(dlg.Pixel(100, 60), uitest::kBlue);
    // A 300-wide picture stretched to 200 would put source x 285, which is red, at x 190.
    EXPECT_EQ(dlg.Pixel(190, 60), uitest::kBlue);  // cropped at its natural size, not stretched
    dlg.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    // AutoHidden "True" hides the dialog once it is deactivated.
    EXPECT_FALSE(dlg.IsWindowVisible());
}

TEST_F(MarkupInWindow, CanvasHandlerBackgroundAndStretch)
{
    WriteBackground(L"panel.png");
    Load(R"(<Window>
        <Canvas Name="Events" Left="10" Top="10" Width="60" Height="40" Background.Image="panel.png"/>
        <Canvas Left="100" Top="10" Width="60" Height="40" Background.Image="panel.png" Stretch="None"/>
        <Canvas Left="100" Top="80" Width="60" Height="40" Background.Image="missing.png"/></Window>)");
    ASSERT_NE(host.events, nullptr);
    // The named canvas takes the handler, and the handler's window is that canvas.
    EXPECT_EQ(host.events->window, Child(0));
    EXPECT_EQ(Child(0)->GetHandler(), host.events);
    EXPECT_EQ(host.events->fills, 0);              // a named panel deeper in a file is not filled by the markup
    // 55 pixels into the 60-wide panel stretches to source x 55 * 300 / 60 = 275, which is red.
    EXPECT_EQ(dlg.Pixel(65, 30), uitest::kRed);    // stretched: the red third shows
    // Unstretched, 55 pixels into the panel is source x 55, which is blue.
    EXPECT_EQ(dlg.Pixel(155, 30), uitest::kBlue);  // cropped at its natural size
    EXPECT_EQ(dlg.Pixel(130, 100), kGrey);         // nothing loaded, nothing drawn
}

TEST_F(MarkupInWindow, ANamedCanvasRootOfAnIncludedFileIsFilledOnce)
{
    // Page.nml's root is a Canvas named "Events", so including it makes the handler.
    Write(L"Page.nml", R"(<Canvas Name="Events"><TextBlock Text="ml_Word"/></Canvas>)");
    Load(R"(<Window><Embed Name="Page" Left="10" Top="10" Width="100" Height="50"/></Window>)");
    ASSERT_NE(host.events, nullptr);
    // The included root's handler is asked to fill its controls exactly once.
    EXPECT_EQ(host.events->fills, 1);
}

TEST_F(MarkupInWindow, TranslatedTextsKeepTheirKeysForALanguageSwitch)
{
    // The second block writes ToolTip with a capital T, and its plain tooltip is still read.
    Load(R"(<Window>
        <TextBlock Tooltip="ml_Tip" Tag="ml_Link" Text="ml_Word"/>
        <TextBlock ToolTip="Plain tip" Text="Plain"/>
        <TextBlock Text="ml_Missing"/></Window>)");
    CxSkinCtrl* keyed = Child(0);
    EXPECT_EQ(keyed->GetToolTipText(), L"Mute");
    // The translated tooltip keeps its key, and Tag and Text are translated through the same
    // table.
    EXPECT_EQ(keyed->GetToolTipKey(), L"ml_Tip");
    EXPECT_EQ(keyed->GetTag(), L"help.html");
    EXPECT_EQ(keyed->GetText(), L"Volume");
    // The text is marked for translating again, since it came from a key.
    EXPECT_TRUE(keyed->IsTextRetranslated());
    CxSkinCtrl* plain = Child(1);
    EXPECT_EQ(plain->GetToolTipText(), L"Plain tip");
    EXPECT_EQ(plain->GetToolTipKey(), L"");
    EXPECT_FALSE(plain->IsTextRetranslated());
    EXPECT_EQ(Child(2)->GetText(), L"ml_Missing");  // no language string: the key itself, kept
    EXPECT_FALSE(Child(2)->IsTextRetranslated());
}

}  // namespace

namespace {

TEST_F(EmbedElement, PanelProfileListContentAsksTheHandlerOfThePanelThatHoldsIt)
{
    ASSERT_TRUE(controller->CreateWindowFromFile(
        Write(L"Profiles.nml", R"(<Canvas><Canvas Name="Profiles" Width="300" Height="200"><Canvas Name="List">
            <Embed Name="PanelProfileListContent" Left="2" Top="6" Width="280" Height="150" Visibility="Hidden"/>
            </Canvas></Canvas></Canvas>)"),
        static_cast<CxSkinObject*>(owner), nullptr));
    ASSERT_NE(host.profiles, nullptr);
    ASSERT_EQ(host.profiles->calls.size(), 1u);
    auto* list = dynamic_cast<CxSkinCtrl*>(owner->GetChild(0)->GetChild(0));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(host.profiles->calls[0].parent, static_cast<IxSkinObject*>(static_cast<CxSkinObject*>(list)));
    EXPECT_EQ(host.profiles->calls[0].rect, CRect(2, 6, 282, 156));
    EXPECT_TRUE(list->IsVisible());
    EXPECT_EQ(list->GetChildCount(), 0);
}

}  // namespace

namespace {

TEST_F(MarkupInWindow, VisibilityForegroundFontFamilyAndANegativeHeight)
{
    // Hidden and lower-case hidden, green text, a height given twice, and empty values.
    Load(R"(<Window>
        <TextBlock Left="10" Top="10" Width="40" Height="20" Background="Red" Visibility="Hidden"/>
        <TextBlock Left="60" Top="10" Width="40" Height="20" Background="Red" Visibility="hidden"/>
        <TextBlock Left="10" Top="50" Width="120" Height="30" Text="IIII" FontSize="20" Foreground="#FF00FF00"
                   FontFamily="Courier New"/>
        <TextBlock Left="10" Top="100" Width="40" Height="20" Height="-5" Background="Blue"/>
        <TextBlock Left="60" Top="100" Width="40" Height="20" Background="Red" Background="" Text="Kept" Text=""/>
        </Window>)");
    // "Hidden" hides the first block, while lower-case "hidden" leaves the second visible and red.
    EXPECT_EQ(dlg.Pixel(30, 20), kGrey);
    EXPECT_EQ(dlg.Pixel(80, 20), uitest::kRed);
    // The text is drawn in its foreground colour: some of its pixels are pure green.
    int green = 0;
    for (int y = 50; y < 80; ++y)
        for (int x = 10; x < 130; ++x)
            green += dlg.Pixel(x, y) == uitest::kGreen;
    // More than 10 pure green pixels in the text's box show the foreground colour was used.
    EXPECT_GT(green, 10);
    EXPECT_EQ(Child(2)->GetFontFamily(), L"Courier New");
    CRect rect;
    Child(3)->GetWindowRect(&rect);
    EXPECT_EQ(rect.Height(), 20);  // the negative height left it as it was
    // The bottom row of the 20-high block, at y 100+19, is still blue.
    EXPECT_EQ(dlg.Pixel(30, 119), uitest::kBlue);
    // Empty values are ignored: the colour and the text set before them stay.
    EXPECT_EQ(dlg.Pixel(61, 101), uitest::kRed);
    // The empty Text did not replace "Kept".
    EXPECT_EQ(Child(4)->GetText(), L"Kept");
}

}  // namespace
