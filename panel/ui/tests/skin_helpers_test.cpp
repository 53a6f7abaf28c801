// Value parsers and image drawing of the shared helpers, checked on off-screen bitmaps.
#include <array>
#include <memory>

#include "ui/LayerBuffer.h"
#include "ui/MemDC.h"
#include "ui/SkinHelpers.h"
#include "uitest/dib_canvas.h"
#include "uitest/ui_test_support.h"

using namespace Gdiplus;
using namespace uitest;

namespace {

// Each case pairs text with the ARGB ParseColor must return: "#AARRGGBB" and "#RRGGBB" parse, the
// latter with alpha FF and hex digits in either case; other lengths, unknown names, "Transparent"
// and empty text give 0xFFFFFFFF; names match case-sensitively, so "Red" parses but "red" and
// "RED" do not.
TEST(ParseColor, Table)
{
    struct Case {
        const wchar_t* text;
        ARGB expected;
    } cases[] = {
        {L"", 0xFFFFFFFF},        {L"#80FF0000", 0x80FF0000},   {L"#00123456", 0x00123456},
        {L"#FF0000", 0xFFFF0000}, {L"#00ff7f", 0xFF00FF7F},     {L"#F00", 0xFFFFFFFF},
        {L"#12345", 0xFFFFFFFF},  {L"#1234567", 0xFFFFFFFF},    {L"Red", 0xFFFF0000},
        {L"red", 0xFFFFFFFF},     {L"RED", 0xFFFFFFFF},         {L"Green", 0xFF008000},
        {L"Lime", 0xFF00FF00},    {L"LightGray", 0xFFD3D3D3},   {L"Navy", 0xFF000080},
        {L"Fuchsia", 0xFFFF00FF}, {L"Transparent", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        // The message prints the text, or marks an empty one, so a failing case can be told apart.
        EXPECT_EQ(ParseColor(c.text), c.expected)
            << std::hex << "text: " << (c.text[0] ? "" : "<empty>") << testing::PrintToString(std::wstring(c.text));
    }
    // A null pointer gives the same result as empty text.
    EXPECT_EQ(ParseColor(static_cast<LPCWSTR>(nullptr)), 0xFFFFFFFFu);
}

// From the cases: a single number is y with x 0, a non-numeric field reads as 0, fields past the
// second are ignored, and leading spaces or trailing units are tolerated.
TEST(ParsePoint, Table)
{
    struct Case {
        const wchar_t* text;
        LONG x, y;
    } cases[] = {
        {L"3,4", 3, 4},   {L"7", 0, 7},     {L" -2, 5", -2, 5}, {L"", 0, 0},
        {L"abc,9", 0, 9}, {L"1,2,3", 1, 2}, {L"12px", 0, 12},
    };
    for (const auto& c : cases) {
        const POINT pt = ParsePoint(c.text);
        EXPECT_EQ(pt.x, c.x) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(pt.y, c.y) << testing::PrintToString(std::wstring(c.text));
    }
}

// With fewer than four numbers the last one lands in bottom: "10" sets bottom only, "1,2" left and
// bottom, "1,2,3" left, top and bottom. Non-numeric fields read 0, and a fifth field is ignored.
TEST(ParseRect, Table)
{
    struct Case {
        const wchar_t* text;
        RECT expected;
    } cases[] = {
        {L"1,2,3,4", {1, 2, 3, 4}},     {L"10", {0, 0, 0, 10}}, {L"1,2", {1, 0, 0, 2}},
        {L"1,2,3", {1, 2, 0, 3}},       {L"", {0, 0, 0, 0}},    {L"1,2,3,4,5", {1, 2, 3, 4}},
        {L"-5, 6 ,x,8", {-5, 6, 0, 8}},
    };
    for (const auto& c : cases) {
        const RECT rc = ParseRect(c.text);
        EXPECT_TRUE(EqualRect(&rc, &c.expected)) << testing::PrintToString(std::wstring(c.text)) << " gave " << rc.left
                                                 << "," << rc.top << "," << rc.right << "," << rc.bottom;
    }
}

TEST(ParseDouble, Table)
{
    // Leading spaces and trailing text are tolerated, text with no number gives 0, and the
    // std::wstring overload parses the same way.
    EXPECT_DOUBLE_EQ(ParseDouble(L"1.5"), 1.5);
    EXPECT_DOUBLE_EQ(ParseDouble(L" -0.25x"), -0.25);
    EXPECT_DOUBLE_EQ(ParseDouble(L"abc"), 0.0);
    EXPECT_DOUBLE_EQ(ParseDouble(L""), 0.0);
    EXPECT_DOUBLE_EQ(ParseDouble(std::wstring(L"12")), 12.0);
}

TEST(Comparisons, ColorAndFloat)
{
    // Colours differing in any single component compare unequal.
    EXPECT_TRUE(ColorEquals(Color(1, 2, 3, 4), Color(1, 2, 3, 4)));
    EXPECT_FALSE(ColorEquals(Color(0, 2, 3, 4), Color(1, 2, 3, 4)));
    EXPECT_TRUE(IsFloatNear(1.0f, 1.05f, 0.1f));
    EXPECT_FALSE(IsFloatNear(1.0f, 1.1f, 0.1f));  // the epsilon itself is not near
    // Sign counts: -1 and 1 differ by 2, far beyond 0.5.
    EXPECT_FALSE(IsFloatNear(-1.0f, 1.0f, 0.5f));
}

// Probes keep a few pixels away from stretched edges, where interpolation blends.
// 20 x 10 with four vertical stripes of five columns: green, red, blue, yellow.
std::unique_ptr<Bitmap> Stripes()
{
    // x / 5 picks the stripe; x stays below 20, so the index stays within the four entries.
    return MakeBitmap(20, 10, [](int x, int) {
        const ARGB colors[] = {kGreen, kRed, kBlue, kYellow};
        return colors[x / 5];
    });
}

// A canvas point and the colour expected there.
struct Probe {
    int x, y;
    ARGB expected;
};

// Draws the stripe image over the whole canvas in the given mode with no fading, then checks each
// probe within tolerance 8.
void DrawAndProbe(int mode, int canvasW, int canvasH, std::initializer_list<Probe> probes)
{
    auto image = Stripes();
    auto canvas = MakeCanvas(canvasW, canvasH);
    {
        // The Graphics lives in its own block so it is released before the canvas pixels are read.
        Graphics g(canvas.get());
        // Nearest-neighbour keeps stripe colours unblended away from the stretched edges.
        g.SetInterpolationMode(InterpolationModeNearestNeighbor);
        DrawImageMode(&g, image.get(), RECT{0, 0, canvasW, canvasH}, mode, 0, FALSE);
    }
    for (const auto& p : probes) {
        EXPECT_TRUE(ArgbNear(PixelAt(canvas.get(), p.x, p.y), p.expected, 8))
            << "mode " << mode << " at " << p.x << "," << p.y;
    }
}

TEST(DrawImageMode, FillStretchesTheWholeImage)
{
    // Fill scales 20 x 10 to 40 x 40, so each five-column stripe becomes ten: x 5 green, 15 red,
    // 25 blue, 35 yellow, at any y.
    DrawAndProbe(kStretchFill, 40, 40, {{5, 20, kGreen}, {15, 2, kRed}, {25, 37, kBlue}, {35, 20, kYellow}});
    // 99 is not a known mode and is drawn like fill.
    DrawAndProbe(99, 40, 40, {{5, 20, kGreen}, {35, 20, kYellow}});  // unknown modes fill
}

TEST(DrawImageMode, NoneCropsAtNaturalSize)
{
    // At natural size the image covers 0..19 x 0..9, so 25,2 and 2,15 stay clear; a 12-wide canvas
    // cuts it at column 12, and 11,2 still lies in the blue stripe 10..14.
    DrawAndProbe(kStretchNone, 40, 40, {{2, 2, kGreen}, {17, 8, kYellow}, {25, 2, kClear}, {2, 15, kClear}});
    DrawAndProbe(kStretchNone, 12, 40, {{2, 2, kGreen}, {11, 2, kBlue}});
}

// Scale is the smaller ratio: in 40 x 40, 40/20 = 2 against 40/10 = 4 gives 2, a 40 x 20 band at y
// 10..29; in 100 x 20, 100/20 = 5 against 20/10 = 2 gives 2, a band at x 30..69.
TEST(DrawImageMode, UniformFitsAndCentres)
{
    // Taller destination: 40 x 20 image band centred vertically.
    DrawAndProbe(kStretchUniform, 40, 40, {{5, 5, kClear}, {5, 12, kGreen}, {35, 27, kYellow}, {5, 35, kClear}});
    // Wider destination: 40 x 20 band centred horizontally at x 30..69.
    DrawAndProbe(kStretchUniform, 100, 20, {{25, 10, kClear}, {32, 10, kGreen}, {67, 10, kYellow}, {75, 10, kClear}});
}

// Scale is the larger ratio: in 40 x 40 it is 4, so ten source columns span 40 pixels, red over x
// 0..19 and blue over 20..39. In 80 x 10 it is 80/20 = 4, keeping all columns: green at 0..19,
// yellow at 60..79.
TEST(DrawImageMode, UniformToFillCropsTheSourceCentrally)
{
    // Square destination: only source columns 5..14 (red, blue) remain, covering everything.
    DrawAndProbe(kStretchUniformToFill, 40, 40, {{3, 3, kRed}, {16, 34, kRed}, {24, 3, kBlue}, {35, 34, kBlue}});
    // Wide destination: all columns remain, rows are cropped.
    DrawAndProbe(kStretchUniformToFill, 80, 10, {{4, 5, kGreen}, {74, 5, kYellow}});
}

// A zero-width rectangle draws nothing in modes 0 to 3, and a null image draws nothing; 5,6 lies
// in that rectangle's column and must stay clear.
TEST(DrawImageMode, EmptyDestinationDrawsNothing)
{
    auto image = Stripes();
    auto canvas = MakeCanvas(10, 10);
    Graphics g(canvas.get());
    for (int mode = 0; mode < 4; ++mode)
        DrawImageMode(&g, image.get(), RECT{5, 5, 5, 9}, mode, 0, FALSE);
    DrawImageMode(&g, nullptr, RECT{0, 0, 10, 10}, 0, 0, FALSE);
    EXPECT_EQ(PixelAt(canvas.get(), 5, 6), kClear);
}

TEST(DrawImageMode, FadingScalesAlpha)
{
    struct Case {
        int transparency;
        BOOL disabled;
        int alpha;
    } cases[] = {{0, FALSE, 255}, {0, TRUE, 102}, {50, FALSE, 127}, {50, TRUE, 51}, {100, FALSE, 0}, {-5, FALSE, 255}};
    auto image = MakeBitmap(8, 8, [](int, int) { return kRed; });
    for (const auto& c : cases) {
        auto canvas = MakeCanvas(8, 8);
        {
            Graphics g(canvas.get());
            DrawImageMode(&g, image.get(), RECT{0, 0, 8, 8}, kStretchFill, c.transparency, c.disabled);
        }
        // Alpha is the top byte of the ARGB pixel.
        const int alpha = static_cast<int>(PixelAt(canvas.get(), 4, 4) >> 24);
        EXPECT_NEAR(alpha, c.alpha, 2) << "transparency " << c.transparency << " disabled " << c.disabled;
    }
}

TEST(DrawImageThreeSlice, KeepsTheEndsAndStretchesTheMiddle)
{
    // 30 wide: 10 green, 10 red, 10 blue.
    auto image = MakeBitmap(30, 6, [](int x, int) { return x < 10 ? kGreen : x < 20 ? kRed : kBlue; });
    auto canvas = MakeCanvas(60, 6);
    {
        Graphics g(canvas.get());
        g.SetInterpolationMode(InterpolationModeNearestNeighbor);
        // With ends of 10 the two outer stripes keep their width and the 10-pixel middle stretches
        // to 40: green 0..9, red 10..49, blue 50..59; probes sit two pixels off each boundary.
        DrawImageThreeSlice(&g, image.get(), RECT{0, 0, 60, 6}, 0, FALSE, TRUE, 10, 10);
    }
    EXPECT_TRUE(ArgbNear(PixelAt(canvas.get(), 8, 3), kGreen, 8));
    EXPECT_TRUE(ArgbNear(PixelAt(canvas.get(), 12, 3), kRed, 8));
    EXPECT_TRUE(ArgbNear(PixelAt(canvas.get(), 47, 3), kRed, 8));
    EXPECT_TRUE(ArgbNear(PixelAt(canvas.get(), 52, 3), kBlue, 8));

    // As wide as the image: drawn whole, not sliced.
    auto same = MakeCanvas(30, 6);
    {
        Graphics g(same.get());
        // Disabled here, so the whole-image draw carries the disabled alpha 102 seen in the fading
        // cases.
        DrawImageThreeSlice(&g, image.get(), RECT{0, 0, 30, 6}, 0, TRUE, TRUE, 2, 2);
    }
    // The expected value keeps kGreen's RGB bytes and puts 102 in the alpha byte.
    EXPECT_TRUE(ArgbNear(PixelAt(same.get(), 5, 3), (kGreen & 0xFFFFFF) | 102u << 24, 3));
    EXPECT_TRUE(ArgbNear(PixelAt(same.get(), 25, 3), (kBlue & 0xFFFFFF) | 102u << 24, 3));
}

TEST(DrawImageSupersampled, CoversTheRectangle)
{
    auto image = MakeBitmap(10, 10, [](int, int) { return kBlue; });
    auto canvas = MakeCanvas(30, 30);
    {
        Graphics g(canvas.get());
        // The image is drawn only into 5..25: the centre is blue, while 2,2 and 28,28 outside stay
        // clear.
        DrawImageSupersampled(&g, image.get(), RECT{5, 5, 25, 25}, kStretchFill, 0, FALSE, nullptr);
    }
    EXPECT_TRUE(ArgbNear(PixelAt(canvas.get(), 15, 15), kBlue, 8));
    EXPECT_EQ(PixelAt(canvas.get(), 2, 2), kClear);
    EXPECT_EQ(PixelAt(canvas.get(), 28, 28), kClear);
}

// A path's bounds: x, y, width, height.
using Bounds = std::array<INT, 4>;
// GetBounds gives the integer bounding rectangle; it is flattened into an array so one EXPECT_EQ
// compares all four values.
Bounds BoundsOf(const GraphicsPath& path)
{
    Rect bounds;
    path.GetBounds(&bounds);
    return {bounds.X, bounds.Y, bounds.Width, bounds.Height};
}

TEST(RegionPathFromImage, OpaqueKeyGivesTheWholeImage)
{
    // Neither half of the image is transparent, so the path covers the whole 12 x 7 image; a null
    // image gives a null path.
    auto image = MakeBitmap(12, 7, [](int x, int) { return x < 6 ? kRed : kBlue; });
    std::unique_ptr<GraphicsPath> path(RegionPathFromImage(image.get()));
    ASSERT_TRUE(path);
    EXPECT_EQ(BoundsOf(*path), (Bounds{0, 0, 12, 7}));
    EXPECT_EQ(RegionPathFromImage(nullptr), nullptr);
}

TEST(RegionPathFromImage, TransparentKeyGivesThePixelsThatDiffer)
{
    // Red covers x 3..7 and y 2..5: bounds 3,2 with width 5 and height 4, and four rows of one
    // four-point rectangle each give 16 points.
    auto image = MakeBitmap(12, 10, [](int x, int y) { return x >= 3 && x < 8 && y >= 2 && y < 6 ? kRed : kClear; });
    std::unique_ptr<GraphicsPath> path(RegionPathFromImage(image.get()));
    ASSERT_TRUE(path);
    EXPECT_EQ(BoundsOf(*path), (Bounds{3, 2, 5, 4}));
    EXPECT_EQ(path->GetPointCount(), 4 * 4);  // one rectangle per row
}

// Pixels of a canvas region whose alpha is above a floor.
int InkedPixels(Bitmap* canvas, const Rect& area, int alphaFloor = 0)
{
    // Counts pixels whose alpha is strictly above alphaFloor; with the default 0 any non-zero
    // alpha counts.
    int inked = 0;
    for (int y = area.Y; y < area.GetBottom(); ++y)
        for (int x = area.X; x < area.GetRight(); ++x)
            inked += static_cast<int>(PixelAt(canvas, x, y) >> 24) > alphaFloor;
    return inked;
}

TEST(DrawImageGlow, HaloInTheShapeOfTheImageAndTheTransformReset)
{
    // A red square in the middle of a transparent image: the halo fills the square's shape
    // and stays off the image's transparent border.
    auto image =
        MakeBitmap(50, 50, [](int x, int y) { return x >= 10 && x < 40 && y >= 10 && y < 40 ? kRed : kClear; });
    auto canvas = MakeCanvas(60, 60);
    Matrix shifted;
    {
        Graphics g(canvas.get());
        // The translation is set before the call; afterwards the transform must be identity, so
        // the helper resets it rather than restoring the translation.
        g.TranslateTransform(3, 3);
        DrawImageGlow(&g, Rect(0, 0, 50, 50), image.get(), Color(kGreen), 1.0f);
        g.GetTransform(&shifted);
    }
    EXPECT_TRUE(shifted.IsIdentity());
    const ARGB centre = PixelAt(canvas.get(), 27, 27);  // the square's centre, shifted by the translation
    EXPECT_GT(centre >> 24, 0x60u);
    EXPECT_EQ(centre & 0x00FF00FFu, 0u) << std::hex << centre;  // green only, no red of the image
    // After the shift the square spans 13..42; strips 0..4 and 50..59 on every side must get no
    // ink, so the halo stays within 5..49.
    EXPECT_EQ(InkedPixels(canvas.get(), Rect(0, 0, 60, 5)), 0);
    EXPECT_EQ(InkedPixels(canvas.get(), Rect(0, 50, 60, 10)), 0);
    EXPECT_EQ(InkedPixels(canvas.get(), Rect(0, 0, 5, 60)), 0);
    EXPECT_EQ(InkedPixels(canvas.get(), Rect(50, 0, 10, 60)), 0);
}

TEST(DrawTextGlow, HaloAtTheTextsScaledPlace)
{
    auto canvas = MakeCanvas(200, 60);
    {
        Graphics g(canvas.get());
        // The text glow too must leave an identity transform behind.
        DrawTextGlow(&g, Rect(0, 0, 200, 60), L"WW", L"Tahoma", 20.0f, Color(kBlue), 1.0f);
        Matrix after;
        g.GetTransform(&after);
        EXPECT_TRUE(after.IsIdentity());
    }
    // The bold text of size 23 a fifth of the way down, shrunk to a fifth and stretched back:
    // a blue halo over the first columns, nothing further right and nothing at the very top.
    EXPECT_GT(InkedPixels(canvas.get(), Rect(0, 10, 60, 30), 0x40), 100);
    EXPECT_EQ(InkedPixels(canvas.get(), Rect(100, 0, 100, 60)), 0);
    EXPECT_EQ(InkedPixels(canvas.get(), Rect(0, 0, 200, 8)), 0);
    // The mask covers the red and green bytes; both being zero means only blue was drawn there.
    EXPECT_EQ(PixelAt(canvas.get(), 20, 25) & 0x00FFFF00u, 0u);  // blue only
}

TEST(LoadImageFile, LoadsAFixtureAndRejectsBadPaths)
{
    auto image = Stripes();
    // Round trip through a PNG in the fixture folder; 12,3 lies in the blue stripe 10..14, and
    // tolerance 0 demands an exact match.
    const std::wstring path = FixtureFolder() + L"stripes.png";
    ASSERT_TRUE(SavePng(image.get(), path));
    std::unique_ptr<Bitmap> loaded(LoadImageFile(path));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetWidth(), 20u);
    EXPECT_TRUE(ArgbNear(PixelAt(loaded.get(), 12, 3), kBlue, 0));
    loaded.reset();
    DeleteFileW(path.c_str());

    // Empty, null and missing paths all give null.
    EXPECT_EQ(LoadImageFile(L""), nullptr);
    EXPECT_EQ(LoadImageFile(static_cast<LPCWSTR>(nullptr)), nullptr);
    EXPECT_EQ(LoadImageFile(FixtureFolder() + L"missing.png"), nullptr);
}

TEST(DrawTextViaBitmap, InksOnlyInsideTheRectangle)
{
    FontFamily family(L"Tahoma");
    Font font(&family, 14.0f, FontStyleRegular, UnitPixel);
    SolidBrush white(Color(255, 255, 255, 255));
    auto canvas = MakeCanvas(100, 40);
    {
        Graphics g(canvas.get());
        // A long run of W's is drawn into 10..50 x 10..30; every inked pixel must lie inside that
        // rectangle.
        DrawTextViaBitmap(&g, L"WWWWWWWWWWWW", RECT{10, 10, 50, 30}, &font, &white, nullptr, nullptr);
        const SIZE size = MeasureTextSize(&g, L"Volume", &font, 5);
        EXPECT_GT(size.cx, 30);
        EXPECT_GT(size.cy, 10);
    }
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool inked = (PixelAt(canvas.get(), x, y) >> 24) > 0;
            const bool in = x >= 10 && x < 50 && y >= 10 && y < 30;
            (in ? inside : outside) += inked;
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

}  // namespace

namespace {

TEST(Buffers, MemDCCopiesItsRectangleToTheTargetWhenDone)
{
    DibCanvas canvas(20);
    ASSERT_TRUE(canvas.Ready());
    CDC& target = canvas.Dc();
    {
        // Only the 5..15 rectangle is copied back to the target, and only when mem goes out of
        // scope, hence one check inside the block and more after it.
        CMemDC mem(&target, CRect(5, 5, 15, 15));
        mem.FillSolidRect(0, 0, 10, 10, RGB(0, 0, 255));
        EXPECT_EQ(canvas.Pixel(7, 7) & 0xFFFFFF, 0u);  // not yet
    }
    EXPECT_EQ(canvas.Pixel(7, 7) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(canvas.Pixel(2, 2) & 0xFFFFFF, 0u);

    // Create fails without a target DC and leaves GetDC null; Release returns TRUE even when
    // called again on an already released buffer.
    CLayerBuffer buffer;
    EXPECT_FALSE(buffer.Create(nullptr, 4, 4));
    EXPECT_EQ(buffer.GetDC(), nullptr);
    EXPECT_TRUE(buffer.Create(&target, 4, 4));
    ASSERT_NE(buffer.GetDC(), nullptr);
    EXPECT_TRUE(buffer.Release());
    EXPECT_TRUE(buffer.Release());  // safe when empty
}

}  // namespace
