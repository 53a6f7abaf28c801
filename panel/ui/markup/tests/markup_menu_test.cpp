// The SkinMenu and SkinMenuItem elements: attribute tables and a menu file loaded into a menu.
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "markup/NmlMenu.h"
#include "markup/NmlMenuItem.h"
#include "markup_test_support.h"
#include "ui/SkinMenu.h"

using markuptest::Attribute;
using markuptest::ExpectAttributes;
using markuptest::Write;

namespace {

// One host serves every test here; it shows "ml_" keys as "<key>", so the assertions can tell
// which texts went through translation.
markuptest::KeyMarkingHost g_host;

TEST(MenuElement, Attributes)
{
    CxSkinMenu menu;
    // The element works on a menu owned by this test's stack frame, so every setter check below
    // reads the effect straight from that menu.
    CNmlMenu* element = CNmlMenu::CreateInstance(static_cast<CxSkinObject*>(&menu));
    element->SetMarkupHost(g_host);
    EXPECT_EQ(element->GetTypeName(), L"SkinMenu");
    // MaxWidth appears twice: the empty value is refused (0) and the earlier 250 stays, as the
    // later check shows. Left and Image.Background with a missing file still count as taken.
    const Attribute rows[] = {
        {L"Background", L"#102030", 1},
        {L"Margin.Background", L"1,2,3,4", 1},
        {L"Margin.Item", L"5,6,7,8", 1},
        {L"MaxWidth", L"250", 1},
        {L"DynamicWidth", L"true", 1},
        {L"TrackingAlign", L"top", 1},
        {L"TrackingOffset", L"3,-4", 1},
        {L"Opacity", L"0.8", 1},
        {L"Border", L"3", 1},
        {L"Border.Color", L"Red", 1},
        {L"Left", L"5", 1},
        {L"MaxWidth", L"", 0},
        {L"Image.Background", L"none.png", 1},
    };
    ExpectAttributes(element, rows);
    // A six-digit colour "#102030" comes back as 0xFF102030, with a full alpha byte added.
    EXPECT_EQ(menu.GetMenuBackgroundColor(), 0xFF102030u);
    EXPECT_EQ(menu.GetBackgroundMargin(), CRect(1, 2, 3, 4));
    EXPECT_EQ(menu.GetItemMargin(), CRect(5, 6, 7, 8));
    EXPECT_EQ(menu.GetMaxWidth(), 250);
    EXPECT_EQ(menu.GetDynamicWidth(), 0);   // only "True" turns it on
    EXPECT_EQ(menu.GetTrackingAlign(), 0);  // only "TOP" means above
    EXPECT_EQ(menu.GetTrackingOffset(), CPoint(3, -4));
    // Opacity 0.8 is read back as transparency 20, which matches (1 − 0.8) × 100.
    EXPECT_EQ(menu.GetTransparency(), 20);
    EXPECT_EQ(menu.GetBorderWidth(), 3);
    EXPECT_EQ(menu.GetBorderColor(), 0xFFFF0000u);
    // TrackingAlign matches case-sensitively: "top" left it at 0, and only "TOP" sets 1.
    element->SetAttribute(L"TrackingAlign", L"TOP");
    EXPECT_EQ(menu.GetTrackingAlign(), 1);
    element->Release();
}

TEST(MenuItemElement, Attributes)
{
    // The element is created with its own skin item, reached through GetSkinObject; the cast
    // checks that it is a menu item.
    auto* element = new CNmlMenuItem;
    element->SetMarkupHost(g_host);
    auto* item = dynamic_cast<CxSkinMenuItem*>(element->GetSkinObject());
    ASSERT_NE(item, nullptr);
    // Screen DPI is 120 only while the rows are applied and goes back to 96 afterwards. FontHeight
    // 12 is then read back as 9, while Height 30 and TitleWidth 20 are unchanged.
    SetMarkupScreenDpi(120);
    const Attribute rows[] = {
        {L"Name", L"ml_Exit", 1},
        {L"Content", L"ml_Exit", 1},
        {L"Flags", L"Disabled Checked", 1},
        {L"Height", L"30", 1},
        {L"TitleWidth", L"20", 1},
        {L"SkipTitleDrawing", L"True", 1},
        {L"DrawTextContent", L"False", 1},
        {L"Effect", L"image", 1},
        {L"LightColor", L"#11223344", 1},
        {L"Normal.Background", L"Red", 1},
        {L"Over.Background", L"Blue", 1},
        {L"Over.Text.Foreground", L"Green", 1},
        {L"Normal.Text.FontName", L"Arial", 1},
        {L"Over.Text.FontWeight", L"Bold", 1},
        {L"Normal.Text.FontHeight", L"12", 1},
        {L"Over.Unknown", L"x", 1},
        {L"Image.Check", L"missing-check.png", 1},  // ignored: the load goes on
        {L"Normal.Image.Content", L"missing.png", 1},
        {L"Left", L"5", 0},
        {L"Tooltip", L"x", 0},
        {L"Height", L"", 0},
    };
    ExpectAttributes(element, rows);
    SetMarkupScreenDpi(96);
    EXPECT_EQ(item->GetName(), L"ml_Exit");
    // Content "ml_Exit" passed through the host's translation, which gives "<Exit>"; Name keeps
    // the raw key.
    EXPECT_EQ(item->GetText(), L"<Exit>");
    // "Disabled Checked" leaves only the Checked flag; with "Checked,Separator" only Separator
    // remains, so the list ends as its later word.
    EXPECT_EQ(item->GetFlags(), static_cast<UINT>(kMenuItemChecked));
    EXPECT_EQ(item->GetHeight(), 30);
    EXPECT_EQ(item->GetTitleWidth(), 20);
    EXPECT_EQ(item->GetSkipTitleDrawing(), 1);
    EXPECT_EQ(item->GetDrawTextContent(), 0);
    // Lower-case "image" reads as 3, the same as "Glow", not 1 like "Image" in the loop below.
    EXPECT_EQ(item->GetEffect(), 3);
    // An eight-digit colour keeps its own alpha byte 0x11.
    EXPECT_EQ(item->GetLightColor(), 0x11223344u);
    EXPECT_EQ(item->GetStateBackgroundColor(0), 0xFFFF0000u);
    EXPECT_EQ(item->GetStateBackgroundColor(1), 0xFF0000FFu);
    EXPECT_EQ(item->GetStateTextColor(0), 0xFFD3D3D3u);  // untouched by an Over. attribute
    EXPECT_EQ(item->GetStateFontName(0), L"Arial");
    // FontWeight Bold on the Over state (1) gives font style 1.
    EXPECT_EQ(item->GetStateFontStyle(1), 1);
    EXPECT_EQ(item->GetStateFontSize(0), 9);
    // The missing check image was accepted as an attribute but leaves no image on the item.
    EXPECT_FALSE(item->HasImage(CxSkinMenuItem::kImageCheck));
    element->SetAttribute(L"Flags", L"Checked,Separator");
    EXPECT_EQ(item->GetFlags(), static_cast<UINT>(kMenuItemSeparator));
    element->SetAttribute(L"Flags", L"nothing");
    // An unknown flag word leaves the previous flags in place.
    EXPECT_EQ(item->GetFlags(), static_cast<UINT>(kMenuItemSeparator));
    // The switches take exactly "True"; each effect word its own effect.
    element->SetAttribute(L"SkipTitleDrawing", L"true");
    element->SetAttribute(L"DrawTextContent", L"True");
    EXPECT_EQ(item->GetSkipTitleDrawing(), 0);
    EXPECT_EQ(item->GetDrawTextContent(), 1);
    const std::pair<const wchar_t*, int> effects[] = {{L"Image", 1}, {L"ColorMasking", 2}, {L"Glow", 3}};
    for (const auto& [word, effect] : effects) {
        element->SetAttribute(L"Effect", word);
        // The word's length is streamed so that a failing loop pass shows which effect word it
        // was.
        EXPECT_EQ(item->GetEffect(), effect) << std::wstring(word).size();
    }
    element->Release();  // never joined a menu: the item goes with it
}

TEST(MenuElement, AFileLoadedIntoAMenuAddsItsItemsInOrder)
{
    // The folder gets an empty resource dictionary before the controller is built on it.
    Write(L"DesignDictResource.nml", "<ResourceDictionary/>");
    CNmlController* controller = new CNmlController(markuptest::Folder(), g_host);
    CxSkinMenu menu;
    // The root SkinMenu's attributes go to the menu passed in, and its three child items are added
    // in file order.
    ASSERT_TRUE(controller->CreateWindowFromFile(Write(L"TrayMenu.nml", R"(<SkinMenu MaxWidth="200" Border="1">
          <SkinMenuItem Name="Open" Content="ml_Open"/>
          <SkinMenuItem Flags="Separator"/>
          <SkinMenuItem Name="Exit" Content="Exit" Image.Icon="missing.png"/>
        </SkinMenu>)"),
                                                 static_cast<CxSkinObject*>(&menu), nullptr));
    EXPECT_EQ(menu.GetMaxWidth(), 200);
    EXPECT_EQ(menu.GetBorderWidth(), 1);
    ASSERT_EQ(menu.GetItemCount(), 3);
    EXPECT_EQ(menu.GetItem(0)->GetText(), L"<Open>");
    // The separator item has id 0, while named items get ids above 10000.
    EXPECT_EQ(menu.GetItem(1)->GetId(), 0);
    EXPECT_EQ(menu.GetItem(2)->GetName(), L"Exit");
    EXPECT_GT(menu.GetItem(2)->GetId(), 10000);
    // Exit's id is two above Open's even though the separator between them shows 0, so the counter
    // moved once for the separator.
    EXPECT_EQ(menu.GetItem(2)->GetId(), menu.GetItem(0)->GetId() + 2);
    controller->Release();
}

}  // namespace
