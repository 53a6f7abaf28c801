// The Shape, ColorSelect and PanelVS elements: one attribute table per element, and a file
// with every tag creating its control.
#include "markup/MarkupHost.h"
#include "markup/NmlColorSelect.h"
#include "markup/NmlController.h"
#include "markup/NmlPanelVS.h"
#include "markup/NmlShape.h"
#include "markup_test_support.h"
#include "panels/SkinPanel.h"
#include "ui/PanelVirtualSpeaker.h"
#include "ui/SkinColorSelect.h"
#include "ui/SkinShape.h"

using markuptest::ExpectAttributes;
using markuptest::Write;

namespace {

// One host object serves every element and fixture in this file, so whatever it holds is shared by
// all of these tests.
markuptest::KeyMarkingHost g_host;

// Writes a solid red w by h PNG into the test folder and returns just the bare name, which the
// tests then use as an attribute value.
std::wstring Png(const wchar_t* name, int w, int h)
{
    const std::wstring path = markuptest::Folder() + name;
    auto bitmap = uitest::MakeBitmap(w, h, [](int, int) { return uitest::kRed; });
    uitest::SavePng(bitmap.get(), path);
    // Only the name goes back, not the full path; the tests rely on the markup finding the file in
    // the same folder that Folder() names.
    return name;
}

TEST(ShapeElement, Attributes)
{
    // The element is used without a file: its attributes are set one by one and its skin object is
    // read back directly.
    auto* element = new CNmlShape;
    element->SetMarkupHost(g_host);
    auto* shape = dynamic_cast<CxSkinShape*>(element->GetSkinObject());
    ASSERT_NE(shape, nullptr);
    // The third column is the result each attribute is expected to give. A 1 does not prove the
    // value took effect; the ignored EndPoint below shows that.
    ExpectAttributes(element, {
                                  {L"Width", L"100", 1},
                                  {L"Height", L"50", 1},
                                  {L"Type", L"Triangle", 1},
                                  {L"Fill", L"gradient", 1},  // lower case: outline
                                  {L"Solid.Color", L"#FF00FF", 1},
                                  {L"Gradient.StartPoint", L"2,-1", 1},
                                  {L"Gradient.EndPoint", L"0.5", 1},  // one number: ignored
                                  {L"Gradient.Stops", L"0,Red;0.5;0.5,Green;1,#0000FF", 1},
                                  {L"Gradient.Stops", L"", 0},
                                  {L"Radius", L"3", 0},
                              });
    // The lower-case "gradient" in the table still gave outline, so the fill word is matched case
    // by case and any other word falls to outline.
    EXPECT_EQ(shape->GetShapeType(), kShapeTriangle);
    EXPECT_EQ(shape->GetFillType(), static_cast<UINT>(kFillOutline));
    EXPECT_EQ(shape->GetColor(), 0xFFFF00FFu);
    // The start point is a fraction of the size: 2 times the width of 100 gives 200, and -1 times
    // the height of 50 gives -50.
    EXPECT_EQ(shape->GetGradientStart().x, 200);
    EXPECT_EQ(shape->GetGradientStart().y, -50);
    // "0.5" has a single number, so the end point keeps its initial x of 0.
    EXPECT_EQ(shape->GetGradientEnd().x, 0);
    ASSERT_EQ(shape->GetStopCount(), 3U);  // the stop with only an offset is skipped
    // Of the four stops in "0,Red;0.5;0.5,Green;1,#0000FF", the bare "0.5" is dropped, so the
    // green stop moves from index 2 to index 1.
    EXPECT_EQ(shape->GetStop(1).color, 0xFF008000u);
    EXPECT_EQ(shape->GetStop(2).offset, 1.0);
    // A later Type replaces an earlier one, and "Square" gives a rectangle shape. Capitalised
    // "Gradient" is the fill word that is recognised.
    ExpectAttributes(element, {{L"Type", L"Ellipse", 1}, {L"Fill", L"Gradient", 1}, {L"Type", L"Square", 1}});
    EXPECT_EQ(shape->GetShapeType(), kShapeRectangle);
    EXPECT_EQ(shape->GetFillType(), static_cast<UINT>(kFillGradient));
    // Releasing the element does not free the skin object; the test deletes the shape itself
    // afterwards.
    element->Release();
    delete shape;
}

TEST(ColorSelectElement, AMissingImageLeavesTheAttributeWithoutEffect)
{
    auto* element = new CNmlColorSelect;
    element->SetMarkupHost(g_host);
    // A missing Source still reports 1 and the load goes on. The second Source names a real 30 by
    // 20 picture; Stretch is not an attribute of this element.
    ExpectAttributes(element, {{L"Source", L"NoSuchPicker.png", 1},
                               {L"Source", Png(L"picker.png", 30, 20).c_str(), 1},
                               {L"Stretch", L"None", 0},
                               {L"Left", L"4", 1}});
    auto* picker = dynamic_cast<CxSkinColorSelect*>(element->GetSkinObject());
    ASSERT_NE(picker, nullptr);
    // The picker only makes a window under a real parent, so a root layer window is created for it
    // first.
    CLayerWnd root;
    root.Create(CRect(0, 0, 300, 300), nullptr, 0);
    // The parent is cleared before Create, so the picker is placed only under the root given next.
    picker->SetParent(nullptr);
    picker->Create(CRect(0, 0, 0, 0), &root, 1);
    element->Release();
    // The root's children are destroyed after the element is released, which also removes the
    // picker's window.
    root.DestroyChildren();
}

TEST(PanelVSElement, AttributesBySpeakerSuffix)
{
    CNmlPanelVS* element = CNmlPanelVS::CreateInstance();
    element->SetMarkupHost(g_host);
    auto* panel = dynamic_cast<CPanelVirtualSpeaker*>(element->GetSkinObject());
    ASSERT_NE(panel, nullptr);
    // Attribute names end in a speaker suffix. Ls2 and Rear are not speakers and are refused, and
    // an empty image value gives 0.
    ExpectAttributes(element, {
                                  {L"Image.Bg", L"MissingRoom.png", 1},  // ignored, the load goes on
                                  {L"Image.Bg.Disable", Png(L"roomgrey.png", 50, 50).c_str(), 1},
                                  {L"Image.Head", L"head.png", 1},
                                  {L"Image.Sw", L"sub.png", 1},
                                  {L"Image.Ls.Disable", L"ls-grey.png", 1},
                                  {L"Tooltip.Sw", L"ml_Subwoofer", 1},
                                  {L"Tooltip.Head", L"You", 1},
                                  {L"Image.Ls2", L"x.png", 0},  // no such speaker
                                  {L"Tooltip.Rear", L"x", 0},
                                  {L"Image.C", L"", 0},
                              });
    element->Release();
    delete panel;
}

// The empty dictionary file is written before Open is called with the shared host.
struct FileFixture : ::testing::Test, markuptest::MarkupTarget {
    FileFixture()
    {
        Write(L"DesignDictResource.nml", "<ResourceDictionary/>");
        Open(g_host);
    }
};

TEST_F(FileFixture, EveryTagCreatesItsControl)
{
    // The sprite size checked below comes from this 20 by 20 picture.
    Png(L"speaker.png", 20, 20);
    ASSERT_TRUE(controller->CreateWindowFromFile(Write(L"Controls2.nml", R"(<Canvas>
          <Shape Name="Bar" Left="1" Top="2" Width="30" Height="10" Fill="Gradient" Gradient.StartPoint="0,0"
                 Gradient.EndPoint="0,1" Gradient.Stops="0,Red;1,Blue"/>
          <ColorSelect Name="Led" Width="290" Height="180" Source="Missing.png"/>
          <PanelVS Name="Room" Width="200" Height="200" Image.Bg="Missing.png" Image.C="speaker.png"
                   Tooltip.C="ml_Centre"/>
        </Canvas>)"),
                                                 static_cast<CxSkinObject*>(owner), nullptr));
    // Three tags give three children; the speaker panel is last in the file but first in the
    // owner's order.
    ASSERT_EQ(owner->GetChildCount(), 3);
    // The speaker panel goes to the bottom of its parent's order.
    auto* panel = dynamic_cast<CPanelVirtualSpeaker*>(owner->GetChild(0));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetName(), L"Room");
    ASSERT_NE(panel->GetSprite(kSpeakerC), nullptr);
    // The tooltip key "ml_Centre" comes back through the shared host as "<Centre>".
    EXPECT_EQ(panel->GetSprite(kSpeakerC)->GetToolTip(), L"<Centre>");
    EXPECT_EQ(CRect(panel->GetSprite(kSpeakerC)->GetRect()).Size(), CSize(20, 20));
    auto* shape = dynamic_cast<CxSkinShape*>(owner->GetChild(1));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetStopCount(), 2U);
    // An end point of 0,1 on a height of 10 gives y = 1 * 10 = 10; the stop list "0,Red;1,Blue"
    // gives two stops.
    EXPECT_EQ(shape->GetGradientEnd().y, 10);
    EXPECT_NE(dynamic_cast<CxSkinColorSelect*>(owner->GetChild(2)), nullptr);
}

}  // namespace
