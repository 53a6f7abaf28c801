// The toolkit's line breaking, with every character one unit wide: where lines end in
// Latin, Thai, Chinese and Japanese text, and when a word has to be broken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/LineBreak.h"

namespace {

// Zero-width spaces and combining marks take no room, as when drawn.
float Units(std::wstring_view line)
{
    float units = 0;
    for (wchar_t c : line) {
        const bool mark = c == 0x200B || c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E);
        units += mark ? 0.0f : 1.0f;
    }
    return units;
}

struct Case {
    const char* what;
    const wchar_t* text;
    float width;
    const wchar_t* lines;
    bool brokenInWord;
};

const Case kCases[] = {
    {"Latin breaks at spaces", L"Many short words", 10, L"Many short\nwords", false},
    {"spaces at a break are dropped", L"one   two", 4, L"one\ntwo", false},
    {"a text that fits stays whole", L"Fits", 4, L"Fits", false},
    {"line feeds are kept", L"a b\r\nc d\n\ne", 10, L"a b\nc d\n\ne", false},
    {"a word wider than the box is broken", L"abcdefgh ij", 5, L"abcde\nfgh\nij", true},
    // Thai: no break between Thai letters, only at spaces (the welcome text).
    {"Thai breaks at spaces only", L"ยินดีต้อนรับสู่ Qyx Klenora", 12, L"ยินดีต้อนรับสู่\nQyx Klenora", false},
    {"Thai keeps a word whole", L"คุณ เลือก", 4, L"คุณ\nเลือก", false},
    {"Thai breaks at a zero-width space", L"คุณ\u200Bเลือก", 4, L"คุณ\nเลือก", false},
    {"zero-width spaces are not drawn", L"คุณ\u200Bเลือก\u200Bทาง", 7, L"คุณเลือก\nทาง", false},
    {"a Thai word wider than the box never starts a line with a mark", L"เพิ่มเพิ่ม", 2, L"เพิ่\nม\nเพิ่\nม", true},
    // Japanese: closing punctuation, small kana and the prolonged-sound mark never start a line.
    {"the full stop goes with its word", L"へようこそ。左側", 5, L"へようこ\nそ。左側", false},
    {"small kana stay behind", L"あいうっえ", 3, L"あい\nうっえ", false},
    {"the prolonged-sound mark stays behind", L"あいデータ", 3, L"あい\nデータ", false},
    {"opening brackets never end a line", L"あいう「えお」", 4, L"あいう\n「えお」", false},
    {"ideographs break anywhere else", L"请在左侧选择一个设备", 4, L"请在左侧\n选择一个\n设备", false},
    // A Latin phrase in Chinese or Japanese stays on one line when it fits.
    {"a product name in Chinese is kept whole", L"欢迎使用 Qyx Klenora。请在左侧", 14,
     L"欢迎使用\nQyx Klenora。请在\n左侧", false},
    {"a product name in Japanese is kept whole", L"Qyx Klenora へようこそ。", 12, L"Qyx Klenora\nへようこそ。", false},
    {"a Latin word in ideographs is never split", L"使用Klenora设备", 8, L"使用\nKlenora设\n备", false},
    {"a phrase wider than the box breaks at its spaces", L"使用 Qyx Klenora Studio", 12, L"使用\nQyx Klenora\nStudio",
     false},
};

TEST(LineBreak, BreaksWhereEachScriptAllows)
{
    for (const Case& c : kCases) {
        const WrappedText wrapped = WrapText(c.text, c.width, Units);
        EXPECT_EQ(wrapped.text, c.lines) << c.what;
        EXPECT_EQ(wrapped.brokenInWord != FALSE, c.brokenInWord) << c.what;
    }
}

TEST(LineBreak, NamesTheFirstWordItHadToBreak)
{
    const WrappedText wrapped = WrapText(L"ok abcdefgh xyzxyzxyz", 5, Units);
    EXPECT_TRUE(wrapped.brokenInWord);
    EXPECT_EQ(wrapped.brokenWord, L"abcdefgh");
}

TEST(LineBreak, EveryLineFitsAndNoTextIsLost)
{
    const std::wstring text = L"欢迎使用 Qyx Klenora。请在左侧选择一个设备来调节它的声音。";
    for (float width = 1; width <= 40; ++width) {
        const WrappedText wrapped = WrapText(text, width, Units);
        std::wstring joined;
        size_t start = 0;
        while (start <= wrapped.text.size()) {
            const size_t feed = std::min(wrapped.text.find(L'\n', start), wrapped.text.size());
            const std::wstring line = wrapped.text.substr(start, feed - start);
            EXPECT_TRUE(Units(line) <= width || line.size() == 1) << width;
            joined += line;
            start = feed + 1;
        }
        std::wstring expected = text;
        expected.erase(std::remove(expected.begin(), expected.end(), L' '), expected.end());
        joined.erase(std::remove(joined.begin(), joined.end(), L' '), joined.end());
        EXPECT_EQ(joined, expected) << width;
    }
}

}  // namespace
