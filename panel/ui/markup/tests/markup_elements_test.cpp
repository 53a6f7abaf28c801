// The markup controller with its element classes: panels built from files, embedded files,
// include cycles, failures inside a load, and the common attributes.
#include "markup/NmlController.h"

#include "markup/MarkupHost.h"
#include "markup/NmlCanvas.h"
#include "markup/NmlWindow.h"
#include "ui/SkinDialog.h"
#include "markup_test_support.h"
#include "panels/SkinPanel.h"

using markuptest::Write;

namespace {

// The program as far as the markup sees it: a skin folder, no handlers, texts as written.
struct TestMarkupHost : IMarkupHost {
    std::wstring skinFolder;
    IHandler* CreateHandler(const std::wstring&) override { return nullptr; }
    std::wstring GetSkinFolder() const override { return skinFolder; }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
};
TestMarkupHost g_host;

struct ControllerFixture : ::testing::Test {
    CNmlController* controller = nullptr;
    CxSkinPanel* owner = new CxSkinPanel;
    CLayerWnd root;

    ControllerFixture()
    {
        g_host.skinFolder = markuptest::Folder();
        Write(L"DesignDictResource.nml", R"(<ResourceDictionary.MergedDictionaries>
              <ResourceDictionary Source="CanvasStyle.nml"/></ResourceDictionary.MergedDictionaries>)");
        Write(L"CanvasStyle.nml", R"(<CanvasStyle><Setter Property="Height" Value="11"/>
              <Style Key="Tall"><Setter Property="Height" Value="99"/><Setter Property="Width" Value="98"/></Style>
              </CanvasStyle>)");
        controller = new CNmlController(markuptest::Folder(), g_host);
        root.Create(CRect(0, 0, 500, 500), nullptr, 0);
        owner->Create(CRect(0, 0, 400, 400), &root, 1);
    }
    ~ControllerFixture() override
    {
        root.DestroyChildren();
        controller->Release();
        SetMarkupScreenDpi(96);
    }

    BOOL Load(const wchar_t* name, const std::string& text)
    {
        return controller->CreateWindowFromFile(Write(name, text), static_cast<CxSkinObject*>(owner), nullptr);
    }
    CxSkinCtrl* Child(CLayerWnd* parent, int index) const { return dynamic_cast<CxSkinCtrl*>(parent->GetChild(index)); }
};

}  // namespace

TEST_F(ControllerFixture, PanelsTakeStylesAttributesAndFreshIds)
{
    ASSERT_TRUE(controller->HasParser());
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
    EXPECT_EQ(rect, CRect(5, 6, 55, 17));
    b->GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(7, 99));
    EXPECT_EQ(Child(b, 0)->GetName(), L"C");
    Child(b, 0)->GetWindowRect(&rect);
    EXPECT_EQ(rect.Height(), 0);  // a Panel tag takes no Canvas styles
    EXPECT_GT(a->GetId(), 10000);
    EXPECT_EQ(b->GetId(), a->GetId() + 1);
}

TEST_F(ControllerFixture, EmbeddedFilesNestAndPlaceTheirRootsInTheParent)
{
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
    EXPECT_EQ(rect, CRect(15, 21, 45, 61));
    ASSERT_EQ(inner->GetChildCount(), 1);
    Child(inner, 0)->GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(2, 3, 6, 8));
    EXPECT_EQ(Child(inner, 0)->GetName(), L"LeafRoot");
}

TEST_F(ControllerFixture, IncludeCyclesAreRefused)
{
    Write(L"CycleA.nml", R"(<Canvas Name="A"><Embed Name="CycleB"/></Canvas>)");
    Write(L"CycleB.nml", R"(<Canvas Name="B"><Embed Name="CycleA"/><Embed Name="CycleB"/></Canvas>)");
    ASSERT_TRUE(Load(L"CycleRoot.nml", R"(<Canvas><Embed Name="CycleA"/></Canvas>)"));
    CxSkinCtrl* a = Child(owner, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetChildCount(), 1);
    EXPECT_EQ(Child(a, 0)->GetName(), L"B");
    EXPECT_EQ(Child(a, 0)->GetChildCount(), 0);
}

TEST_F(ControllerFixture, AFailureInsideALoadLeavesNoControlsBehind)
{
    SetMarkupScreenDpi(40);  // font size 100 becomes 240: the control refuses it
    Write(L"Bad.nml", R"(<Canvas Name="BadRoot"><Canvas FontSize="100"/></Canvas>)");
    EXPECT_FALSE(Load(L"Failing.nml", R"(<Canvas><Canvas Name="Early"><Canvas/></Canvas>
        <Canvas Name="Late" FontSize="100"/></Canvas>)"));
    EXPECT_EQ(owner->GetChildCount(), 0);

    // A failing include is dropped on its own; the including file goes on.
    ASSERT_TRUE(Load(L"Including.nml", R"(<Canvas><Canvas Name="Host"><Embed Name="Bad"/></Canvas></Canvas>)"));
    ASSERT_EQ(owner->GetChildCount(), 1);
    EXPECT_EQ(Child(owner, 0)->GetChildCount(), 0);
}

TEST_F(ControllerFixture, UnknownRootsMakeNothingUnderARectangleButStillConfigureAWrapper)
{
    CNmlCanvas* wrapper = CNmlCanvas::CreateInstance(static_cast<CxSkinObject*>(owner));
    const RECT rect{0, 0, 10, 10};
    EXPECT_EQ(controller->ParseInto(Write(L"Grid.nml", R"(<Grid><Canvas/></Grid>)"), wrapper, &rect), nullptr);
    wrapper->Release();
    EXPECT_EQ(owner->GetChildCount(), 0);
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
    EXPECT_EQ(first->GetTransparency(), 70);
    EXPECT_DOUBLE_EQ(first->GetScaleX(), 1.0);
    EXPECT_DOUBLE_EQ(first->GetScaleY(), 10.0);
    EXPECT_DOUBLE_EQ(first->GetFontSize(), 12.0);
    EXPECT_EQ(first->GetFontStyle(), 0);
    EXPECT_TRUE(first->IsVisible());
    CxSkinCtrl* second = Child(owner, 1);
    CRect rect;
    second->GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 0);
    EXPECT_EQ(second->GetTransparency(), 0);
    EXPECT_EQ(second->GetFontStyle(), 3);
    EXPECT_DOUBLE_EQ(second->GetFontSize(), 1.0);
    EXPECT_EQ(Child(owner, 2)->GetTransparency(), 100);
    EXPECT_EQ(dynamic_cast<CxSkinPanel*>(Child(owner, 2))->GetAnimateStyle(), kAnimateD3D);
    EXPECT_EQ(dynamic_cast<CxSkinPanel*>(Child(owner, 3))->GetAnimateStyle(), kAnimateNone);
}

TEST(WindowElement, ConfiguresTheDialogButShapesItOnlyForAHandler)
{
    CxSkinDialog dialog;
    CNmlWindow* window = CNmlWindow::CreateInstance(static_cast<CxSkinObject*>(&dialog));
    EXPECT_EQ(window->GetTypeName(), L"Dialog");
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        int recognised;
    } attributes[] = {
        {L"Name", L"NoHandlerHere", 1},   {L"Opacity", L"0.25", 1}, {L"AutoHidden", L"true", 1},
        {L"Stretch", L"Uniform", 1},      {L"Width", L"300", 1},    {L"Height", L"200", 1},
        {L"AllowsTransparency", L"x", 1}, {L"Left", L"5", 0},       {L"Width", L"", 0},
    };
    for (const auto& a : attributes)
        EXPECT_EQ(window->SetAttribute(a.name, a.value), a.recognised) << a.name;
    EXPECT_EQ(dialog.GetName(), L"NoHandlerHere");
    EXPECT_EQ(dialog.GetHandler(), nullptr);
    EXPECT_EQ(dialog.GetTransparency(), 75);
    EXPECT_FALSE(dialog.GetAutoHide());
    EXPECT_EQ(dialog.GetLayerPart()->GetStretchMode(), 2);
    EXPECT_EQ(window->GetSize().cx, 300);
    window->DocumentCompleted();  // no handler: the window keeps its size
    EXPECT_EQ(dialog.GetBufferSize(), CSize(0, 0));
    window->Release();
}

TEST_F(ControllerFixture, ACanvasNameWithoutHandlerStillNamesThePanel)
{
    ASSERT_TRUE(Load(L"Named.nml", R"(<Canvas><Canvas Name="PanelStatus"><Canvas Name="Inner"/></Canvas></Canvas>)"));
    auto* panel = dynamic_cast<CxSkinPanel*>(Child(owner, 0));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetName(), L"PanelStatus");
    EXPECT_EQ(panel->GetHandler(), nullptr);  // its class is not part of the program yet
    EXPECT_EQ(Child(panel, 0)->FindHandler(), nullptr);
}
