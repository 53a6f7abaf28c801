/*
 * Tests of the shared helpers. They check that FormatString follows the wide-format rules,
 * including widths, empty input and long output. WideToMultiByte hands back a caller-owned array,
 * or null for empty input. MakeUpperAscii changes only ASCII letters. FlushMouseMessages leaves
 * other queued messages in place. The lock wrappers serialise two threads. SplitString rebuilds
 * its output and drops empty pieces.
 */
#include "base/Helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

// The whole panel relies on the Microsoft reading of wide formats: "%s" is wide.
TEST(FormatString, PercentSTakesWideTextAndPercentCapitalSNarrow)
{
    // "%s" consumes a wide pointer in both places, so the two wide pieces join into one path
    // unchanged.
    EXPECT_EQ(FormatString(L"%s%s", L"C:\\ProgramData\\Qyx\\", L"Profile.xml"), L"C:\\ProgramData\\Qyx\\Profile.xml");
    // "%S" takes a narrow char pointer and widens it into the wide result.
    EXPECT_EQ(FormatString(L"[%S]", "narrow"), L"[narrow]");
    // "%c" takes a wide character, so a non-ASCII one such as L'\x00e9' is kept whole.
    EXPECT_EQ(FormatString(L"%c%c", L'\x00e9', L'x'), L"\x00e9x");
    EXPECT_EQ(FormatString(L"Fail to load profile file( %s )", L"a\x4e2d.xml"),
              L"Fail to load profile file( a\x4e2d.xml )");
}

TEST(FormatString, NumbersAndWidths)
{
    struct Case {
        std::wstring got;
        const wchar_t* want;
    };
    // Each case is formatted while the array is built, and the loop compares afterwards. "%5s"
    // pads "ab" on the left to five characters, and "%-3d" pads 1 on the right to three. "%08x"
    // zero-fills 0xbeef to eight digits. 4000000000 goes through "%u" because it is beyond the
    // signed 32-bit range.
    const Case cases[] = {
        {FormatString(L"%d", -42), L"-42"},
        {FormatString(L"%f", 0.5), L"0.500000"},
        {FormatString(L"%.2f", 3.14159), L"3.14"},
        {FormatString(L"%ld|%u", 7L, 4000000000u), L"7|4000000000"},
        {FormatString(L"%s%d.nml", L"Panel", 3), L"Panel3.nml"},
        {FormatString(L"%5s|%-3d|", L"ab", 1), L"   ab|1  |"},
        {FormatString(L"%08x", 0xbeefu), L"0000beef"},
        {FormatString(L"100%%"), L"100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(FormatString, EmptyResults)
{
    // A null format yields an empty string rather than a failure.
    EXPECT_EQ(FormatString(nullptr), L"");
    EXPECT_EQ(FormatString(L""), L"");
    EXPECT_EQ(FormatString(L"%s", L""), L"");
}

TEST(FormatString, LongOutputFitsWhole)
{
    // 5000 + 1 + 5000 gives 10001 characters, so a result that long must come back whole, not cut
    // at a fixed size.
    const std::wstring part(5000, L'x');
    const std::wstring got = FormatString(L"%s-%s", part.c_str(), part.c_str());
    EXPECT_EQ(got.size(), 10001u);
    EXPECT_EQ(got, part + L"-" + part);
}

TEST(WideToMultiByte, ConvertsAndTerminates)
{
    // Null and empty input both give null, never an empty array; WideToAnsi keeps the same rule
    // for null.
    EXPECT_EQ(WideToMultiByte(L"", CP_UTF8), nullptr);
    EXPECT_EQ(WideToMultiByte(nullptr, CP_UTF8), nullptr);
    EXPECT_EQ(WideToAnsi(nullptr), nullptr);

    // The caller owns the returned array and releases it with delete[] through unique_ptr<char[]>.
    // The three characters take 1, 2 and 3 bytes.
    std::unique_ptr<char[]> utf8(WideToMultiByte(L"a\x00e9\x4e2d", CP_UTF8));
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8.get(), "a\xc3\xa9\xe4\xb8\xad");

    // A character outside the code page comes back as the converter's replacement.
    std::unique_ptr<char[]> ascii(WideToMultiByte(L"x\x4e2dy", 20127 /* US-ASCII */));
    ASSERT_NE(ascii, nullptr);
    // The length of 3 shows the unmappable character became exactly one byte. The middle byte is
    // left unchecked because its value belongs to the converter.
    EXPECT_EQ(std::strlen(ascii.get()), 3u);
    EXPECT_EQ(ascii[0], 'x');
    EXPECT_EQ(ascii[2], 'y');
}

TEST(MakeUpperAscii, OnlyAsciiLetters)
{
    // '`' and '{' sit just outside 'a'..'z', and '@' and '[' just outside 'A'..'Z', so a bound
    // that is off by one would change them.
    std::wstring key = L"key_a1z`{@[";
    MakeUpperAscii(key);
    EXPECT_EQ(key, L"KEY_A1Z`{@[");
    std::wstring foreign = L"stra\x00dfe \x00e9t\x00e9";
    MakeUpperAscii(foreign);
    EXPECT_EQ(foreign, L"STRA\x00dfE \x00e9T\x00e9");
}

TEST(FlushMouseMessages, RemovesOnlyMouseMessages)
{
    // A message-only window needs no display, and messages posted to it wait in this thread's
    // queue.
    const HWND wnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    PostMessageW(wnd, WM_LBUTTONDOWN, 0, 0);
    PostMessageW(wnd, WM_MOUSEMOVE, 0, 0);
    PostMessageW(wnd, WM_MOUSEHWHEEL, 0, 0);  // the last mouse message
    PostMessageW(wnd, WM_USER + 7, 0, 0);
    // Here FlushMouseMessages returns 0.
    EXPECT_EQ(FlushMouseMessages(), 0);
    MSG msg;
    // No message is left in WM_MOUSEFIRST..WM_MOUSEHWHEEL, while the user message is still queued
    // behind where they were.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSEHWHEEL, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
    DestroyWindow(wnd);
}

TEST(Lock, SerialisesTwoThreads)
{
    CRITICAL_SECTION section;
    // LockInit returns the section it was given.
    ASSERT_EQ(LockInit(&section), &section);
    int counter = 0;
    auto work = [&] {
        // Without mutual exclusion the two threads' unguarded increments could overlap and lose
        // updates, ending below 40000.
        for (int i = 0; i < 20000; ++i) {
            LockEnter(&section);
            ++counter;
            LockLeave(&section);
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    LockDelete(&section);
}

TEST(SplitString, SkipsEmptyPieces)
{
    // The stale entry must vanish, so SplitString replaces the vector's contents.
    std::vector<std::wstring> parts{L"stale"};
    SplitString(parts, L",a,,b,", L",");
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"a", L"b"}));
    // Each character of "; " separates on its own. Read as one two-character delimiter, "x; y;;z"
    // would split into "x" and "y;;z" instead.
    SplitString(parts, L"x; y;;z", L"; ");
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"x", L"y", L"z"}));
    // Input made only of delimiters leaves the vector empty.
    SplitString(parts, L",,,", L",");
    EXPECT_TRUE(parts.empty());
    SplitString(parts, L"whole", L",");
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"whole"}));
}
