// The shape: gradient bands, solid and outline fills as the back buffer shows them, stop
// ordering and the moving three-stop highlight.
#include "ui/SkinShape.h"
#include "uitest/skin_window_support.h"

using namespace uitest;

namespace {

// What the host dialog shows wherever the shape paints nothing; several checks compare against it
// exactly.
constexpr Gdiplus::ARGB kHostGrey = 0xFF808080;

// Each test opens a fresh 200 x 160 dialog and places one shape at (10, 10), so At turns shape
// coordinates into dialog pixels.
struct ShapeWindow : ::testing::Test {
    TestDialog dialog;
    CxSkinShape* shape = new CxSkinShape;

    void SetUp() override { ASSERT_TRUE(dialog.Open(200, 160)); }

    // A shape of the given size at (10, 10), configured by setup before creation.
    void Place(int width, int height, const std::function<void(CxSkinShape&)>& setup)
    {
        uitest::Place(shape, &dialog, 10, 10, width, height);
        setup(*shape);
        ASSERT_TRUE(shape->Create());
        // The whole dialog is invalidated with its background erased, so that the following pixel
        // reads show the newly created shape.
        dialog.CLayerDialog::Invalidate(TRUE);
    }
    DWORD At(int x, int y) const { return dialog.Pixel(10 + x, 10 + y); }
};

TEST_F(ShapeWindow, VerticalGradientPaintsOneBlendedBandPerPairOfStops)
{
    Place(102, 102, [](CxSkinShape& s) {
        s.SetFillType(kFillGradient);
        s.SetGradientStartPoint(0, 0);
        s.SetGradientEndPoint(0, 1);
        // A stop is taken, with 1 returned, only if its offset rises above the last one; otherwise
        // 0 comes back and the stop is dropped.
        EXPECT_EQ(s.AddGradientStop(0, kRed), 1);
        EXPECT_EQ(s.AddGradientStop(0.5, kGreen), 1);
        EXPECT_EQ(s.AddGradientStop(0.5, kYellow), 0);  // not above the last offset
        EXPECT_EQ(s.AddGradientStop(1, kBlue), 1);
    });
    // With bands at offsets 0, 0.5 and 1 over the 100-pixel drawing height, y = 48 and y = 52 lie
    // on either side of the green boundary at 50.
    EXPECT_TRUE(ArgbNear(At(50, 1), kRed, 24));
    EXPECT_TRUE(ArgbNear(At(50, 48), kGreen, 24));
    EXPECT_TRUE(ArgbNear(At(50, 52), kGreen, 24));
    EXPECT_TRUE(ArgbNear(At(50, 98), kBlue, 24));
    EXPECT_TRUE(ArgbNear(At(50, 25), 0xFF808000, 40));  // halfway between red and green
    // The drawing area is two pixels smaller than the control.
    EXPECT_EQ(At(50, 101), kHostGrey);
    EXPECT_EQ(At(101, 50), kHostGrey);
}

TEST_F(ShapeWindow, GradientWhoseEndsLieApartHorizontallyRunsLeftToRight)
{
    Place(102, 42, [](CxSkinShape& s) {
        s.SetFillType(kFillGradient);
        s.SetGradientStartPoint(0, 0);
        s.SetGradientEndPoint(1, 0);
        s.AddGradientStop(0, kRed);
        s.AddGradientStop(1, kBlue);
    });
    EXPECT_TRUE(ArgbNear(At(1, 20), kRed, 24));
    EXPECT_TRUE(ArgbNear(At(98, 20), kBlue, 24));
    // A gradient that runs along x alone gives every row the same colour, so the top and bottom of
    // a column match.
    EXPECT_TRUE(ArgbNear(At(1, 1), At(1, 38), 2));  // same colour down a column
}

TEST_F(ShapeWindow, SolidEllipseAndOutlinedTriangle)
{
    Place(52, 52, [](CxSkinShape& s) {
        s.SetShapeType(kShapeEllipse);
        s.SetColor(kBlue);
    });
    // Size 52 puts the centre at (25, 25), inside the ellipse; the corner (1, 1) lies outside the
    // inscribed ellipse.
    EXPECT_EQ(At(25, 25), kBlue);
    EXPECT_EQ(At(1, 1), kHostGrey);  // outside the inscribed ellipse

    auto* triangle = new CxSkinShape;
    // The triangle is read through dialog.Pixel, because At offsets only for the fixture's shape.
    uitest::Place(triangle, &dialog, 100, 10, 42, 42);
    triangle->SetShapeType(kShapeTriangle);
    triangle->SetFillType(kFillOutline);
    triangle->SetColor(kRed);
    ASSERT_TRUE(triangle->Create());
    dialog.CLayerDialog::Invalidate(TRUE);
    EXPECT_TRUE(ArgbNear(dialog.Pixel(100 + 20, 10 + 40), kRed, 60));  // the base line
    EXPECT_EQ(dialog.Pixel(100 + 20, 10 + 25), kHostGrey);             // inside: not filled
}

TEST_F(ShapeWindow, TheDefaultShapeShowsNothingUntilAColourIsSet)
{
    Place(30, 30, [](CxSkinShape&) {});
    EXPECT_EQ(At(10, 10), kHostGrey);
}

TEST(Shape, GradientPointsFollowTheSizeAtTheTimeOfTheCallUnclamped)
{
    CxSkinShape shape;
    shape.SetWidth(100);
    shape.SetHeight(50);
    shape.SetGradientStartPoint(2, -1);
    shape.SetGradientEndPoint(0.5, 0.5);
    // The fractions scale the current size without clamping: (2, -1) on 100 x 50 gives (200, -50),
    // and (0.5, 0.5) gives (50, 25).
    EXPECT_EQ(shape.GetGradientStart().x, 200);
    EXPECT_EQ(shape.GetGradientStart().y, -50);
    EXPECT_EQ(shape.GetGradientEnd().x, 50);
    EXPECT_EQ(shape.GetGradientEnd().y, 25);
}

TEST(Shape, GradientPositionMovesOnlyAThreeStopHighlight)
{
    const struct {
        double pos, first, middle, last;
    } cases[] = {{0.2, 0, 0.2, 0.6}, {0.9, 0.5, 0.9, 1}, {0.5, 0.1, 0.5, 0.9}};
    for (const auto& c : cases) {
        CxSkinShape shape;
        shape.AddGradientStop(0, kRed);
        shape.AddGradientStop(0.5, kGreen);
        shape.AddGradientStop(1, kBlue);
        shape.SetGradientPosition(c.pos);
        EXPECT_NEAR(shape.GetStop(0).offset, c.first, 1e-9) << c.pos;
        EXPECT_NEAR(shape.GetStop(1).offset, c.middle, 1e-9) << c.pos;
        EXPECT_NEAR(shape.GetStop(2).offset, c.last, 1e-9) << c.pos;
    }
    // Two or four stops are left at their offsets 0, 0.25, and so on.
    for (int count : {2, 4}) {
        CxSkinShape shape;
        for (int i = 0; i < count; ++i)
            shape.AddGradientStop(i * 0.25, kRed);
        shape.SetGradientPosition(0.9);
        for (int i = 0; i < count; ++i)
            EXPECT_DOUBLE_EQ(shape.GetStop(static_cast<size_t>(i)).offset, i * 0.25);
    }
}

}  // namespace
