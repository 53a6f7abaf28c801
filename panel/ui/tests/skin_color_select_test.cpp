// The colour picker: hue/saturation/luminance mapping both ways, choosing in the field and
// the bar with the notifications a drag sends, and what the back buffer shows.
#include "ui/SkinColorSelect.h"
#include "uitest/fake_handler.h"
#include "uitest/skin_window_support.h"

using namespace uitest;

namespace {

struct ColourHandler : FakeHandler {
    struct Change {
        std::wstring name;
        COLORREF color;
        int final;
    };
    std::vector<Change> changes;
    void OnColorChanged(const std::wstring& name, COLORREF color, int final) override
    {
        changes.push_back({name, color, final});
    }
};

TEST(ColorSelect, HslToRgbCorners)
{
    const struct {
        double h, s, l;
        COLORREF rgb;
    } cases[] = {
        {0, 240, 120, 0x000000FF},  {80, 240, 120, 0x0000FF00}, {160, 240, 120, 0x00FF0000},
        {40, 240, 240, 0x00FFFFFF}, {200, 100, 0, 0x00000000},  {33, 0, 120, 0x007F7F7F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CxSkinColorSelect::HslToRgb(c.h, c.s, c.l), c.rgb) << c.h << "," << c.s << "," << c.l;
}

TEST(ColorSelect, RgbToHslInvertsHslToRgb)
{
    const struct {
        COLORREF rgb;
        double h, s, l;
    } cases[] = {
        {0x000000FF, 0, 240, 120},
        {0x0000FF00, 80, 240, 120},
        {0x00FF0000, 160, 240, 120},
        {0x00808080, 0, 0, 120.47},
    };
    for (const auto& c : cases) {
        double h, s, l;
        CxSkinColorSelect::RgbToHsl(c.rgb, h, s, l);
        EXPECT_NEAR(h, c.h, 0.5) << std::hex << c.rgb;
        EXPECT_NEAR(s, c.s, 0.5) << std::hex << c.rgb;
        EXPECT_NEAR(l, c.l, 0.5) << std::hex << c.rgb;
    }
    // Round trip over the hue circle at full saturation.
    for (int hue = 0; hue < 240; hue += 7) {
        double h, s, l;
        CxSkinColorSelect::RgbToHsl(CxSkinColorSelect::HslToRgb(hue, 240, 120), h, s, l);
        EXPECT_NEAR(h, hue, 1.5) << hue;
    }
}

struct PickerWindow : uitest::ControlWindow<ColourHandler, CxSkinColorSelect> {
    CxSkinColorSelect*& picker = control;

    void SetUp() override
    {
        OpenWithHandler(320, 200);
        if (HasFatalFailure()) return;
        picker->SetName(L"LedColor");
        uitest::Place(picker, &dialog, 10, 10, 290, 180);
        ASSERT_TRUE(picker->Create());
        dialog.CLayerDialog::Invalidate(TRUE);
    }
    // Premultiplied opaque pixel back as a COLORREF.
    COLORREF ColourAt(int x, int y) const
    {
        const DWORD p = dialog.Pixel(10 + x, 10 + y);
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

TEST_F(PickerWindow, StartsAtNeutralGreyWithItsMarksCentred)
{
    EXPECT_EQ(picker->GetColor(), 0x007F7F7FU);
    EXPECT_EQ(picker->GetPickPoint().x, 88);
    EXPECT_EQ(picker->GetPickPoint().y, 90);
    EXPECT_EQ(picker->GetLuminanceMarker(), 87);
    EXPECT_EQ(ColourAt(240, 30), 0x007F7F7FU);  // the swatch
}

TEST_F(PickerWindow, FieldCornersGiveHueAndSaturationExtremes)
{
    picker->OnLButtonDown(0, CPoint(0, 3));
    EXPECT_EQ(picker->GetHue(), 0);
    EXPECT_EQ(picker->GetSaturation(), 240);
    picker->OnLButtonUp(0, CPoint(0, 3));
    picker->OnLButtonDown(0, CPoint(176, 176));
    EXPECT_EQ(picker->GetHue(), 239);
    EXPECT_EQ(picker->GetSaturation(), 0);
    picker->OnLButtonUp(0, CPoint(176, 176));
}

TEST_F(PickerWindow, DraggingReportsEachChangeAndOneFinalOnRelease)
{
    picker->OnLButtonDown(0, CPoint(0, 3));  // pure red at luminance 120
    EXPECT_TRUE(handler->changes.empty());
    picker->OnMouseMove(0, CPoint(60, 3));
    ASSERT_EQ(handler->changes.size(), 1U);
    EXPECT_EQ(handler->changes[0].name, L"LedColor");
    EXPECT_EQ(handler->changes[0].final, 0);
    const COLORREF inside = picker->GetColor();
    picker->OnMouseMove(0, CPoint(250, 100));  // out of the field: nothing
    EXPECT_EQ(handler->changes.size(), 1U);
    EXPECT_EQ(picker->GetColor(), inside);
    picker->OnLButtonUp(0, CPoint(250, 100));
    ASSERT_EQ(handler->changes.size(), 2U);
    EXPECT_EQ(handler->changes[1].final, 1);
    EXPECT_EQ(handler->changes[1].color, inside);
    EXPECT_EQ(ColourAt(240, 30), inside);  // the swatch shows it
}

TEST_F(PickerWindow, LuminanceFollowsThePointerHeightAfterLeavingTheBar)
{
    picker->OnLButtonDown(0, CPoint(0, 3));
    picker->OnLButtonUp(0, CPoint(0, 3));
    picker->OnLButtonDown(0, CPoint(195, 50));
    picker->OnMouseMove(0, CPoint(20, 0));  // sideways and up: white
    EXPECT_EQ(picker->GetLuminance(), 240);
    EXPECT_EQ(picker->GetColor(), 0x00FFFFFFU);
    picker->OnMouseMove(0, CPoint(20, 400));  // below: the darkest the bar gives, luminance 1
    EXPECT_EQ(picker->GetLuminanceMarker(), 173);
    EXPECT_EQ(picker->GetLuminance(), 1);
    EXPECT_LE(GetRValue(picker->GetColor()), 2);
    EXPECT_EQ(GetGValue(picker->GetColor()), 0);
    picker->OnLButtonUp(0, CPoint(20, 400));
    EXPECT_EQ(handler->changes.back().final, 1);
}

TEST_F(PickerWindow, TheFieldShowsHueAcrossAndSaturationUp)
{
    EXPECT_TRUE(ArgbNear(0xFF000000 | ColourAt(0, 176), 0xFF7F7F7F, 3));  // saturation 0 at the bottom
    const COLORREF top = ColourAt(1, 4);                                  // hue 0 at the top: red
    EXPECT_GT(GetRValue(top), 240);
    EXPECT_LT(GetGValue(top), 20);
    EXPECT_LT(GetBValue(top), 20);
}

// What the picker draws for a choice: the cross around the chosen point of the field, the
// luminance bar in the chosen hue from white at the top to black at the bottom, and the two
// arrows at the luminance mark.
TEST_F(PickerWindow, TheCrossTheLuminanceBarAndItsArrowsShowTheChoice)
{
    picker->OnLButtonDown(0, CPoint(60, 50));
    picker->OnLButtonUp(0, CPoint(60, 50));
    dialog.CLayerDialog::Invalidate(TRUE);
    const COLORREF cross = ::GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(ColourAt(60, 50 - 7), cross);  // the upper arm
    EXPECT_EQ(ColourAt(60 + 7, 50), cross);  // the right arm
    EXPECT_NE(ColourAt(60, 50), cross);      // the open centre

    picker->OnLButtonDown(0, CPoint(0, 3));  // pure red
    picker->OnLButtonUp(0, CPoint(0, 3));
    dialog.CLayerDialog::Invalidate(TRUE);
    EXPECT_TRUE(ArgbNear(0xFF000000 | ColourAt(195, 5), 0xFFFFFFFF, 8));    // luminance 240
    EXPECT_TRUE(ArgbNear(0xFF000000 | ColourAt(195, 176), 0xFF000000, 8));  // luminance 0
    const COLORREF middle = ColourAt(195, 90);
    EXPECT_GT(GetRValue(middle), 200);
    EXPECT_LT(GetGValue(middle), 40);

    const int y = 3 + picker->GetLuminanceMarker();
    EXPECT_EQ(dialog.Pixel(10 + 186, 10 + y), 0xFFD3D3D3u);
    EXPECT_EQ(dialog.Pixel(10 + 205, 10 + y), 0xFFD3D3D3u);
    EXPECT_NE(dialog.Pixel(10 + 186, 10 + y + 20), 0xFFD3D3D3u);
}

TEST(ColorSelect, SetSkinRejectsAMissingImage)
{
    CxSkinColorSelect picker;
    for (const wchar_t* path : {L"", L"C:\\no\\such.png"}) {
        try {
            picker.SetSkin(path);
            ADD_FAILURE() << "no exception";
        } catch (CxSkinControlsException* e) {
            EXPECT_EQ(e->GetMessage(), std::wstring(L"SetSkin: failed to load content image (") + path + L")!");
            e->Delete();
        }
    }
}

}  // namespace
