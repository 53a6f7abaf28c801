#pragma once
// Text drawing pieces the controls share: the control's font and string alignment.
#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <string>

class CxSkinCtrl;

// The control's font: its family, size in points and style bits with extraStyle added;
// the generic sans-serif family when the named one is not installed.
std::unique_ptr<Gdiplus::Font> CreateControlFont(const CxSkinCtrl& control, int extraStyle = 0);
// A control alignment (0 near, 1 centre, 2 far) as a GDI+ string alignment.
Gdiplus::StringAlignment ToStringAlignment(int nAlign);
// Draws the control's text into rect with its font, colour (the disabled colour when the
// control or an ancestor is disabled) and alignments.
void DrawControlText(Gdiplus::Graphics* graphics, const CxSkinCtrl& control, const RECT& rect, INT formatFlags = 0,
                     const SIZE* size = nullptr);

// How a text lays out in a box as DrawControlText lays it out: the size it needs at the box's
// width (one line when the format keeps it on one line), where it lands inside the box after
// alignment (box coordinates; wider or taller than the box when it does not fit), whether it
// is cut, and whether a word alone is wider than the box, so that wrapping must break it.
struct ControlTextFit {
    Gdiplus::SizeF needed{};
    Gdiplus::REAL oneLineWidth = 0;
    Gdiplus::RectF drawn{};
    BOOL cut = FALSE;
    BOOL brokenInWord = FALSE;
    std::wstring brokenWord;
};
// Measures text with font and format flags in a box of width x height with the alignments
// (0 near, 1 centre, 2 far), on the same kind of surface the toolkit draws text on.
BOOL MeasureTextFit(const std::wstring& text, const Gdiplus::Font& font, INT formatFlags, int width, int height,
                    int hAlign, int vAlign, ControlTextFit& fit);
// The control's own text, font and alignments in rect (control coordinates).
BOOL MeasureControlText(const CxSkinCtrl& control, const RECT& rect, INT formatFlags, ControlTextFit& fit);
