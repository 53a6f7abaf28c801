// Bounded formatting with the Windows conversions, counted strings, and DbgPrint capture.
#include <string>

#include <kmodel_test.h>
#include <ntstrsafe.h>
#include <wdm.h>

namespace {

using FormatTest = KernelModelTest;

// Tests the model's bounded formatting, counted-string setup and DbgPrint capture by comparing
// their results with fixed expected text. Wide formats a variadic argument list into a
// 128-character stack buffer with RtlStringCchVPrintfW, expects STATUS_SUCCESS, and returns the
// text up to its terminator, so a result that does not fit fails the expectation. Captured debug
// output is read back through kmodel::DebugLines, one string per newline-ended line.
std::u16string Wide(PCWSTR format, ...)
{
    WCHAR buffer[128];
    va_list args;
    va_start(args, format);
    EXPECT_EQ(RtlStringCchVPrintfW(buffer, RTL_NUMBER_OF(buffer), format, args), STATUS_SUCCESS);
    va_end(args);
    return buffer;
}

TEST_F(FormatTest, WideFormatsOfTheDriver)
{
    // In a wide format %s is a wide string; %S and %hs are narrow.
    EXPECT_EQ(Wide(u"%sOut%02d", u"Speaker", 3), u"SpeakerOut03");
    EXPECT_EQ(Wide(u"%sIn%02d", u"Mic", 12), u"MicIn12");
    EXPECT_EQ(Wide(u"%s%s", u"a", u"b"), u"ab");
    EXPECT_EQ(Wide(u"%s%d", u"UACUnit", -5), u"UACUnit-5");
    EXPECT_EQ(Wide(u"%ws_%02d ch", u"HP", 2), u"HP_02 ch");
    EXPECT_EQ(Wide(u"%S/%hs", "narrow", "too"), u"narrow/too");
    // %p prints the pointer as 16 zero-padded upper-case hex digits, so 0x1234ABCD becomes
    // 000000001234ABCD.
    EXPECT_EQ(Wide(u"\\Callback\\AudioHalAddr%p", reinterpret_cast<void*>(0x1234ABCDull)),
              u"\\Callback\\AudioHalAddr000000001234ABCD");
    // %08x pads lower-case hex to eight digits, %X is upper-case, %u reads 4000000000 as unsigned,
    // and %I64d reads a 64-bit signed argument.
    EXPECT_EQ(Wide(u"%08x %X %u %I64d", 0xBEEFu, 0xABu, 4000000000u, -1234567890123ll),
              u"0000beef AB 4000000000 -1234567890123");
}

TEST_F(FormatTest, TooLongResultIsCutAndTerminated)
{
    WCHAR small[6];
    // Six WCHARs hold five characters plus the terminator, so "Speakers" is cut to "Speak" and the
    // call reports STATUS_BUFFER_OVERFLOW rather than leaving the buffer unterminated.
    EXPECT_EQ(RtlStringCbPrintfW(small, sizeof(small), u"%s", u"Speakers"), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(std::u16string(small), u"Speak");
    char narrow[4];
    // The full text would be "x_07"; four bytes keep three characters and the terminator, giving
    // "x_0".
    EXPECT_EQ(RtlStringCbPrintfA(narrow, sizeof(narrow), "%s_%02d", "x", 7), STATUS_BUFFER_OVERFLOW);
    EXPECT_STREQ(narrow, "x_0");
    // A zero-byte destination is rejected as an invalid parameter instead of producing a cut
    // result.
    EXPECT_EQ(RtlStringCbPrintfA(narrow, 0, "x"), STATUS_INVALID_PARAMETER);
}

TEST_F(FormatTest, DbgPrintLinesAreCaptured)
{
    // Lines are split only at newlines: the second and third calls build one captured line, and
    // the trailing newline is not kept.
    DbgPrint("pim %s, %s, %d\n", "DriverEntry", "adapter", 120);
    DbgPrint("pim break, %s, ", "StartDevice");
    DbgPrint("%s, %d\n", "adapter", 131);
    // %wZ with a null UNICODE_STRING pointer prints nothing, leaving only the space and the wide
    // text.
    DbgPrint("%wZ %ws\n", nullptr, u"wide");
    const auto lines = kmodel::DebugLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "pim DriverEntry, adapter, 120");
    EXPECT_EQ(lines[1], "pim break, StartDevice, adapter, 131");
    EXPECT_EQ(lines[2], " wide");
}

TEST_F(FormatTest, CountedStringsCompareWithoutCase)
{
    UNICODE_STRING a, b;
    RtlInitUnicodeString(&a, u"DVASIOPrivateInterface");
    RtlInitUnicodeString(&b, u"dvasioprivateinterface");
    EXPECT_TRUE(RtlEqualUnicodeString(&a, &b, TRUE));
    EXPECT_FALSE(RtlEqualUnicodeString(&a, &b, FALSE));
    // Length counts bytes without the terminator: 22 characters times 2 is 44; MaximumLength adds
    // the two-byte terminator.
    EXPECT_EQ(a.Length, 44);
    EXPECT_EQ(a.MaximumLength, 46);
    ANSI_STRING narrow;
    RtlInitAnsiString(&narrow, "KLENORA");
    // The narrow form counts one byte per character, 7, plus a one-byte terminator for
    // MaximumLength.
    EXPECT_EQ(narrow.Length, 7);
    EXPECT_EQ(narrow.MaximumLength, 8);
    // RtlIsNtDdiVersionAvailable answers against the version the model is set to, so a later
    // version is reported unavailable.
    kmodel::SetNtDdiVersion(NTDDI_WINXP);
    EXPECT_TRUE(RtlIsNtDdiVersionAvailable(NTDDI_WINXP));
    EXPECT_FALSE(RtlIsNtDdiVersionAvailable(NTDDI_VISTA));
}

// A text longer than a counted string holds is cut to the longest that fits with its terminator.
TEST_F(FormatTest, CountedStringsCutOverlongText)
{
    const std::u16string wide(40000, u'w');
    UNICODE_STRING a;
    RtlInitUnicodeString(&a, wide.c_str());
    // USHORT lengths stop at 65535; the largest even byte count leaving room for a two-byte
    // terminator is 65532, so 40000 characters become 32766.
    EXPECT_EQ(a.Length, 65532);
    EXPECT_EQ(a.MaximumLength, 65534);
    const std::string narrow(70000, 'n');
    ANSI_STRING b;
    RtlInitAnsiString(&b, narrow.c_str());
    // A narrow string keeps 65534 bytes and its one-byte terminator, using MaximumLength's full
    // 65535.
    EXPECT_EQ(b.Length, 65534);
    EXPECT_EQ(b.MaximumLength, 65535);
}

}  // namespace
