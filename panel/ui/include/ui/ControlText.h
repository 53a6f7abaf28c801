#pragma once
// Text drawing pieces the controls share: the control's font and string alignment.
#include <windows.h>
#include <gdiplus.h>

#include <memory>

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
