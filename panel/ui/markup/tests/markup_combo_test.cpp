// The ComboBox and ComboBoxItem elements: the attribute table and items added in document order.
#include "markup/MarkupHost.h"
#include "markup/NmlComboBox.h"
#include "markup/NmlController.h"
#include "markup_test_support.h"
#include "panels/SkinPanel.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinDropList.h"

using markuptest::ExpectAttributes;
using markuptest::Write;

namespace {

// The host is shared by both tests; the item-text check in the second test depends on its text
// translation.
markuptest::KeyMarkingHost g_host;

TEST(ComboBoxElement, Attributes)
{
    CNmlComboBox* element = CNmlComboBox::CreateInstance();
    element->SetMarkupHost(g_host);
    auto* combo = dynamic_cast<CxSkinComboBox*>(element->GetSkinObject());
    ASSERT_NE(combo, nullptr);
    // Attributes are applied at 120 dpi, and the control is read back at 96 dpi.
    SetMarkupScreenDpi(120);
    // Each entry gives a name, a value and the result SetAttribute must return; missing image
    // files still return 1, while an unknown name or an empty value returns 0.
    ExpectAttributes(element, {
                                  {L"Label.Width", L"80", 1},
                                  {L"Label.Left", L"5", 1},  // keeps the width given before
                                  {L"Label.Top", L"2", 1},
                                  {L"Label.Height", L"20", 1},
                                  {L"Dropbutton.Left", L"90", 1},
                                  {L"Dropbutton.Width", L"16", 1},
                                  {L"Droplist.DynamicWidth", L"false", 1},  // any word but "False" turns it on
                                  {L"Droplist.Width", L"100", 1},
                                  {L"Droplist.Height", L"120", 1},
                                  {L"Item.Background.Selected", L"Red", 1},
                                  {L"Item.Text.FontHeight", L"12", 1},
                                  {L"Image.Background", L"missing-label.png", 1},  // ignored, the load goes on
                                  {L"Dropbutton.Image.Normal", L"missing.png", 1},
                                  {L"ScrollButton.Top.Image.Disable", L"missing.png", 1},
                                  {L"ScrollButton.Middle.Image.Normal", L"x.png", 0},
                                  {L"Droplist.Image.BottomHeight", L"4", 1},
                                  {L"Left", L"7", 1},
                                  {L"Droplist.Width", L"", 0},
                              });
    SetMarkupScreenDpi(96);
    // Left 5 plus width 80 gives right 85, and top 2 plus height 20 gives bottom 22: the numbers
    // as written.
    EXPECT_EQ(combo->GetLabelRect(), CRect(5, 2, 85, 22));
    EXPECT_EQ(combo->GetDropButtonRect().left, 90);
    EXPECT_EQ(combo->GetDropButtonRect().Width(), 16);
    EXPECT_EQ(combo->GetDynamicWidth(), 1);
    // The empty Droplist.Width later in the list returned 0 and left the width at 100.
    EXPECT_EQ(combo->GetDropListWidth(), 100);
    EXPECT_EQ(combo->GetDropListHeight(), 120);
    // Only the selected style (1) takes Red; style 0 keeps its opaque black.
    EXPECT_EQ(combo->GetDropList()->GetStyle(1).backColor, 0xFFFF0000u);
    EXPECT_EQ(combo->GetDropList()->GetStyle(0).backColor, 0xFF000000u);
    // The font height of 12, given at 120 dpi, reads back as 9 in both item styles.
    EXPECT_EQ(combo->GetDropList()->GetStyle(0).size, 9);
    EXPECT_EQ(combo->GetDropList()->GetStyle(1).size, 9);
    // Only the exact word "False" switches dynamic width off.
    element->SetAttribute(L"Droplist.DynamicWidth", L"False");
    EXPECT_EQ(combo->GetDynamicWidth(), 0);
    element->Release();
    // Releasing the element leaves the control in place, so the control is deleted separately.
    delete combo;
}

TEST(ComboBoxElement, ItemsJoinInDocumentOrderWithTheirNames)
{
    Write(L"DesignDictResource.nml", "<ResourceDictionary/>");
    CNmlController* controller = new CNmlController(markuptest::Folder(), g_host);
    CLayerWnd root;
    root.Create(CRect(0, 0, 300, 300), nullptr, 0);
    auto* owner = new CxSkinPanel;
    owner->Create(CRect(0, 0, 300, 300), &root, 1);
    // The stray ComboBoxItem sits in a plain Canvas rather than a ComboBox, so it must not join
    // the combo.
    ASSERT_TRUE(controller->CreateWindowFromFile(Write(L"Combo.nml", R"(<Canvas>
          <ComboBox Name="Rates" Width="120" Height="24">
            <ComboBoxItem Name="r44" Content="44100"/>
            <ComboBoxItem Name="r48" Content="ml_Rate48"/>
          </ComboBox>
          <Canvas><ComboBoxItem Name="stray" Content="x"/></Canvas>
        </Canvas>)"),
                                                 static_cast<CxSkinObject*>(owner), nullptr));
    auto* combo = dynamic_cast<CxSkinComboBox*>(owner->GetChild(0));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 2);
    std::wstring text;
    combo->GetItemText(1, text);
    // Item text passes through the host's translation, so "ml_Rate48" is stored as "<Rate48>".
    EXPECT_EQ(text, L"<Rate48>");
    // Each item keeps its Name attribute, in document order.
    EXPECT_EQ(combo->GetItemName(0), L"r44");
    EXPECT_EQ(combo->GetItemName(1), L"r48");
    // Child windows are destroyed before the controller is released.
    root.DestroyChildren();
    controller->Release();
}

}  // namespace
