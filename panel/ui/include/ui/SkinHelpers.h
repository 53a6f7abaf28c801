#pragma once
// Drawing and value helpers shared by the controls, the layered host and the markup
// elements. Drawing goes through GDI+ on the UI thread only: the fading colour matrix is
// one process-wide object rewritten by every image draw.
#include <windows.h>
#include <gdiplus.h>

#include <string>
#include <string_view>
#include <vector>

// Image fitting modes (the layer's stretch mode).
enum ImageStretchMode {
    kStretchFill = 0,
    kStretchNone = 1,
    kStretchUniform = 2,
    kStretchUniformToFill = 3,
};

// The system arrow cursor, loaded once and shared by the host and every control.
HCURSOR SharedArrowCursor();

// --- comparisons ---
BOOL ColorEquals(const Gdiplus::Color& a, const Gdiplus::Color& b);
BOOL IsFloatNear(float a, float b, float epsilon);

// --- images ---
// Saves a bitmap as a PNG file; FALSE when no encoder or the write fails.
BOOL SavePngFile(Gdiplus::Bitmap* bitmap, LPCWSTR path);
// A bitmap loaded from the file, or none (empty path, unreadable file).
Gdiplus::Bitmap* LoadImageFile(LPCWSTR path);
inline Gdiplus::Bitmap* LoadImageFile(const std::wstring& path) { return LoadImageFile(path.c_str()); }

// Sets attributes to draw images grey: every colour channel becomes the luminance
// 0.299 R + 0.587 G + 0.114 B, and alpha is scaled by alphaScale.
constexpr Gdiplus::REAL kGreyOpaque = 1.0f;
constexpr Gdiplus::REAL kGreyHalfOpaque = 0.5f;
void SetGreyMatrix(Gdiplus::ImageAttributes& attributes, Gdiplus::REAL alphaScale, Gdiplus::ColorAdjustType type);
// Draws the image into rect with a fitting mode, faded by transparency (percent) and
// by 0.4 when disabled.
void DrawImageMode(Gdiplus::Graphics* graphics, Gdiplus::Image* image, const RECT& rect, int mode, int transparency,
                   BOOL disabled);
// Stretches the middle columns only, keeping leftWidth and rightWidth columns unscaled.
void DrawImageThreeSlice(Gdiplus::Graphics* graphics, Gdiplus::Image* image, const RECT& rect, int transparency,
                         BOOL disabled, BOOL threeSlice, int leftWidth, int rightWidth);
// Draws at three times the size, then scales down: smooth edges under clips and transforms.
void DrawImageSupersampled(Gdiplus::Graphics* graphics, Gdiplus::Image* image, const RECT& rect, int mode,
                           int transparency, BOOL disabled, Gdiplus::GraphicsPath* clip);
// A soft halo in the shape of the image's opaque region.
void DrawImageGlow(Gdiplus::Graphics* graphics, const Gdiplus::Rect& rect, Gdiplus::Bitmap* image,
                   const Gdiplus::Color& color, float penWidth);
// A soft halo in the shape of the text.
void DrawTextGlow(Gdiplus::Graphics* graphics, const Gdiplus::Rect& rect, LPCWSTR text, LPCWSTR fontFamily, float size,
                  const Gdiplus::Color& color, float penWidth);
// The region of the pixels that differ from the top-left pixel, as one-row rectangles;
// the whole image when that pixel is opaque. The caller deletes the path.
Gdiplus::GraphicsPath* RegionPathFromImage(Gdiplus::Bitmap* image);

// --- text ---
// Draws the text into an ARGB bitmap first so anti-aliased text keeps correct alpha on a
// layered window. size (or rect's size when none) is the bitmap's size.
void DrawTextViaBitmap(Gdiplus::Graphics* graphics, LPCWSTR text, const RECT& rect, const Gdiplus::Font* font,
                       const Gdiplus::Brush* brush, const Gdiplus::StringFormat* format, const SIZE* size);
// One line from the left, centred vertically, cut with an ellipsis: the text of list and
// menu items and of the combo box.
void SetItemTextFormat(Gdiplus::StringFormat& format);
// The width an item's text takes in that format uncut: what a list or menu item needs, and
// more than its box when the drawn text is cut.
Gdiplus::REAL MeasureItemTextWidth(Gdiplus::Graphics* graphics, const std::wstring& text, const Gdiplus::Font* font);
SIZE MeasureTextSize(Gdiplus::Graphics* graphics, LPCWSTR text, const Gdiplus::Font* font, int extraWidth);

// --- markup value parsers; text they cannot read gives their initial value ---
Gdiplus::ARGB ParseColor(std::wstring_view text);
POINT ParsePoint(std::wstring_view text);
RECT ParseRect(std::wstring_view text);
double ParseDouble(std::wstring_view text);
// Null-safe forms for raw markup strings.
inline Gdiplus::ARGB ParseColor(LPCWSTR text) { return ParseColor(std::wstring_view(text ? text : L"")); }
inline POINT ParsePoint(LPCWSTR text) { return ParsePoint(std::wstring_view(text ? text : L"")); }
inline RECT ParseRect(LPCWSTR text) { return ParseRect(std::wstring_view(text ? text : L"")); }
inline double ParseDouble(LPCWSTR text) { return ParseDouble(std::wstring_view(text ? text : L"")); }
