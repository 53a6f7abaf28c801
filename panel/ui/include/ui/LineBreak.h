#pragma once
// The toolkit's own line breaking for wrapped texts. GDI+ as wine has it breaks a line at the
// last space that fits, or anywhere when there is none: Thai words came apart, Japanese
// closing punctuation began lines and a product name in Chinese text was split. The toolkit
// therefore chooses the breaks itself and hands GDI+ one line at a time.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

// The width a line of text takes, in the units of the box width.
using MeasureLineWidth = std::function<float(std::wstring_view line)>;

struct WrappedText {
    // The lines joined by line feeds; the spaces at a break and every zero-width space are
    // dropped.
    std::wstring text;
    // A word alone was wider than the box and had to be broken inside; the first such word.
    BOOL brokenInWord = FALSE;
    std::wstring brokenWord;
};

// Breaks text into lines no wider than width where it can:
// - after spaces, and after a zero-width space (which is dropped at a break);
// - between two characters of Chinese or Japanese, but never before closing punctuation, a
//   small kana or the prolonged-sound mark, nor after opening punctuation (kinsoku);
// - never inside a Latin, Thai or Korean word: Thai words end only at a space or a zero-width
//   space, as no dictionary is at hand;
// - in text with Chinese or Japanese, words of other scripts joined by single spaces (a
//   product name) stay on one line unless that phrase alone is wider than the box.
// Line feeds in the text are kept. A word wider than the box is broken between characters,
// never before a combining mark.
WrappedText WrapText(std::wstring_view text, float width, const MeasureLineWidth& measure);
