// Proves the wine test world: GDI+ starts, finds a TrueType font in the prefix,
// measures text and renders it into an off-screen 32-bit bitmap.
#include <windows.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

namespace {
// Starts GDI+ for the test's lifetime and shuts it down at the end; a failed startup is reported,
// but the test carries on.
struct GdiplusSession {
    ULONG_PTR token = 0;
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        EXPECT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(token); }
};
}  // namespace

TEST(GdiplusHarness, MeasuresAndDrawsTextOffscreen)
{
    GdiplusSession session;
    {
        Gdiplus::FontFamily family(L"Tahoma");
        ASSERT_EQ(family.GetLastStatus(), Gdiplus::Ok) << "no Tahoma in the wine prefix";
        Gdiplus::Font font(&family, 16.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::Bitmap bitmap(200, 40, PixelFormat32bppARGB);
        Gdiplus::Graphics g(&bitmap);
        g.Clear(Gdiplus::Color(0, 0, 0, 0));

        // The bounds are loose on purpose: they check that a real font measured the string, not
        // its exact metrics.
        Gdiplus::RectF bounds;
        g.MeasureString(L"Volume", -1, &font, Gdiplus::PointF(0, 0), &bounds);
        EXPECT_GT(bounds.Width, 30.0f);
        EXPECT_LT(bounds.Width, 120.0f);
        EXPECT_GT(bounds.Height, 12.0f);

        Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
        ASSERT_EQ(g.DrawString(L"Volume", -1, &font, Gdiplus::PointF(2, 2), &white), Gdiplus::Ok);
        g.Flush(Gdiplus::FlushIntentionSync);

        // Counts pixels with more than half alpha; the bitmap starts fully transparent, so only
        // drawn text can add to the count.
        int inked = 0;
        for (UINT y = 0; y < bitmap.GetHeight(); ++y) {
            for (UINT x = 0; x < bitmap.GetWidth(); ++x) {
                Gdiplus::Color c;
                bitmap.GetPixel(x, y, &c);
                inked += c.GetAlpha() > 128;
            }
        }
        EXPECT_GT(inked, 50);
    }
}
