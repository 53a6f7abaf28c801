// Run-time library pieces: counted strings, memory compare, version answers, debug output.
#include <cstdio>

#include "internal.h"

namespace kmodel::detail {

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Goes through unsigned char so that a byte such as 0xE9 becomes U+00E9 and is not sign-extended.
// Each byte gives exactly one code unit.
std::u16string Widen(const std::string& text)
{
    std::u16string out;
    for (char c : text)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

// A null string or a null Buffer gives an empty result. Length counts bytes, so a Length of 10
// yields five code units, and no terminator is looked for.
std::u16string FromUnicodeString(PCUNICODE_STRING string)
{
    if (!string || !string->Buffer) return std::u16string();
    return std::u16string(string->Buffer, string->Length / sizeof(WCHAR));
}

// Case folding as the kernel's upcase table does for the characters names use.
static char16_t UpcaseChar(char16_t c)
{
    if (c >= u'a' && c <= u'z') return c - (u'a' - u'A');
    // Shifts 0xE0-0xFE down by 0x20 but leaves 0xF7 and 0xFF as they are; every unit above 0xFF
    // comes back unchanged.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    return c;
}

std::u16string Upper(const std::u16string& text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = UpcaseChar(c);
    return out;
}

// Both sides are folded by UpcaseChar before an exact compare, so only strings of equal length
// whose units match after folding are equal.
bool EqualNoCase(const std::u16string& a, const std::u16string& b) { return Upper(a) == Upper(b); }

namespace {

// The lock guards every field. lines holds only text already ended by a newline.
struct DebugOutput {
    std::mutex lock;
    std::vector<std::string> lines;
    std::string partial;  // text of a line not yet ended
    bool echo = false;
};

// A function-local static, so it is built once on first use, even when several threads ask at the
// same time.
DebugOutput& Debug()
{
    static DebugOutput output;
    return output;
}

// The version the run reports as available; Reset puts it back to this value.
std::atomic<ULONG> g_ntddiVersion{NTDDI_WIN10};

}  // namespace

// Clears the captured text but leaves echo as it is; Reset turns echo off separately.
void ForgetDebugOutput()
{
    DebugOutput& d = Debug();
    std::lock_guard<std::mutex> guard(d.lock);
    d.lines.clear();
    d.partial.clear();
}

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

namespace kmodel {

// Copies under the lock, so callers get a snapshot. Unfinished text is added as a last line, so
// printing "a\nb" yields {"a", "b"}.
std::vector<std::string> DebugLines()
{
    DebugOutput& d = Debug();
    std::lock_guard<std::mutex> guard(d.lock);
    std::vector<std::string> lines = d.lines;
    if (!d.partial.empty()) lines.push_back(d.partial);
    return lines;
}

void ClearDebugOutput() { ForgetDebugOutput(); }

void EchoDebugOutput(bool echo)
{
    DebugOutput& d = Debug();
    std::lock_guard<std::mutex> guard(d.lock);
    d.echo = echo;
}

void SetNtDdiVersion(ULONG version) { g_ntddiVersion = version; }

}  // namespace kmodel

// Counts matching bytes from the start and stops at the first difference, so the result equals
// length only when the whole range matches. A length of 0 returns 0 without reading either
// pointer.
SIZE_T RtlCompareMemory(const VOID* a, const VOID* b, SIZE_T length)
{
    const UCHAR* x = static_cast<const UCHAR*>(a);
    const UCHAR* y = static_cast<const UCHAR*>(b);
    SIZE_T n = 0;
    while (n < length && x[n] == y[n])
        ++n;
    return n;
}

namespace {
// A counted string over a terminated one: lengths in bytes, the text cut where it and its
// terminator would no longer fit a USHORT.
template <typename Counted, typename Char>
void InitCountedString(Counted* destination, const Char* source)
{
    // Buffer points at the caller's text, which must outlive the counted string; nothing is
    // copied.
    destination->Buffer = const_cast<Char*>(source);
    if (!source) {
        destination->Length = destination->MaximumLength = 0;
        return;
    }
    // For WCHAR this is (65535 - 2) / 2 = 32766 characters, giving Length 65532 and MaximumLength
    // 65534. For char it is 65534, giving 65534 and 65535.
    constexpr size_t kMaxChars = (MAXUSHORT - sizeof(Char)) / sizeof(Char);
    size_t n = 0;
    while (source[n])
        ++n;
    if (n > kMaxChars) n = kMaxChars;
    destination->Length = static_cast<USHORT>(n * sizeof(Char));
    destination->MaximumLength = static_cast<USHORT>(destination->Length + sizeof(Char));
}
}  // namespace

VOID RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source) { InitCountedString(destination, source); }

VOID RtlInitAnsiString(PANSI_STRING destination, PCSTR source) { InitCountedString(destination, source); }

// Null or bufferless strings compare as empty. Ordering is by code unit value after the optional
// folding, and the sign is reduced to -1, 0 or 1.
LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive)
{
    std::u16string x = FromUnicodeString(a);
    std::u16string y = FromUnicodeString(b);
    if (caseInsensitive) {
        x = Upper(x);
        y = Upper(y);
    }
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive)
{
    return RtlCompareUnicodeString(a, b, caseInsensitive) == 0;
}

// A null source only empties destination. Otherwise at most MaximumLength bytes are copied: Length
// 10 into MaximumLength 12 copies 10 and writes a terminator at unit 5, while MaximumLength 10
// copies 10 with no terminator.
VOID RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source)
{
    if (!source || !source->Buffer) {
        destination->Length = 0;
        return;
    }
    USHORT n = source->Length < destination->MaximumLength ? source->Length : destination->MaximumLength;
    std::memmove(destination->Buffer, source->Buffer, n);
    destination->Length = n;
    if (n + sizeof(WCHAR) <= destination->MaximumLength) destination->Buffer[n / sizeof(WCHAR)] = 0;
}

NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING destination, PCUNICODE_STRING source)
{
    // A null or empty source succeeds without touching destination.
    if (!source || source->Length == 0) return STATUS_SUCCESS;
    // The sum is computed in int after USHORT promotion, so it cannot wrap. Length 8 plus 6
    // against MaximumLength 12 is refused, and destination is left unchanged.
    if (destination->Length + source->Length > destination->MaximumLength) return STATUS_BUFFER_TOO_SMALL;
    std::memmove(reinterpret_cast<PUCHAR>(destination->Buffer) + destination->Length, source->Buffer, source->Length);
    destination->Length = static_cast<USHORT>(destination->Length + source->Length);
    // A terminator is written only when a whole WCHAR fits after the text, so a full buffer stays
    // unterminated.
    if (destination->Length + sizeof(WCHAR) <= destination->MaximumLength)
        destination->Buffer[destination->Length / sizeof(WCHAR)] = 0;
    return STATUS_SUCCESS;
}

// Wraps source without copying it. A null source gives Length 0 and so succeeds with nothing
// appended.
NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING destination, PCWSTR source)
{
    UNICODE_STRING s;
    RtlInitUnicodeString(&s, source);
    return RtlAppendUnicodeStringToString(destination, &s);
}

namespace {
// Windows-1252 bytes 0x80-0x9F; 0 where the code page has no character.
constexpr char16_t kAnsi1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII and 0xA0-0xFF keep their value. Other units are looked up in kAnsi1252High and give 0x80
// plus the index found. A zero slot never matches, because a zero unit is already taken by the
// first test. Anything not found becomes '?'.
char AnsiOf(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (unsigned i = 0; i < 32; ++i) {
        if (kAnsi1252High[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}
}  // namespace

// Writes one byte per UTF-16 unit and stops silently at maxBytes, still returning success with the
// shorter count. An odd trailing byte in unicodeBytes is ignored.
NTSTATUS RtlUnicodeToMultiByteN(PCHAR out, ULONG maxBytes, PULONG bytesWritten, PCWCH unicode, ULONG unicodeBytes)
{
    if (!out || (!unicode && unicodeBytes)) return STATUS_INVALID_PARAMETER;
    ULONG n = 0;
    for (ULONG i = 0; i < unicodeBytes / sizeof(WCHAR) && n < maxBytes; ++i)
        out[n++] = AnsiOf(unicode[i]);
    if (bytesWritten) *bytesWritten = n;
    return STATUS_SUCCESS;
}

NTSTATUS RtlUnicodeStringToInteger(PCUNICODE_STRING string, ULONG base, PULONG value)
{
    std::u16string text = FromUnicodeString(string);
    size_t i = 0;
    // Only spaces are skipped before the optional sign.
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // With base 0, a leading "0x", "0o" or "0b" picks base 16, 8 or 2 and is skipped. The test
    // needs a character after the '0', so a lone "0" stays decimal. For example, "0x1F" gives base
    // 16 and value 31.
    if (base == 0) {
        base = 10;
        if (i + 1 < text.size() && text[i] == u'0') {
            const char16_t p = text[i + 1];
            if (p == u'x' || p == u'X')
                base = 16;
            else if (p == u'o' || p == u'O')
                base = 8;
            else if (p == u'b' || p == u'B')
                base = 2;
            if (base != 10) i += 2;
        }
    }
    if (base != 2 && base != 8 && base != 10 && base != 16) return STATUS_INVALID_PARAMETER;
    ULONG result = 0;
    // Parsing stops at the first character that is not a digit of the base and still succeeds. So
    // "19" in base 8 gives 1, an empty string gives 0, and on overflow the result wraps modulo
    // 2^32.
    for (; i < text.size(); ++i) {
        // Lowercase a-f are lowered by 32 to their capitals, so one range test covers both cases.
        const char16_t c = (text[i] >= u'a' && text[i] <= u'f' ? static_cast<char16_t>(text[i] - 32) : text[i]);
        ULONG digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        if (digit >= base) break;
        result = result * base + digit;
    }
    *value = negative ? static_cast<ULONG>(-static_cast<LONG>(result)) : result;
    return STATUS_SUCCESS;
}

// Buffer is handed to ExFreePool, so only pool-allocated buffers may be passed. The fields are
// zeroed, so a second call does nothing.
VOID RtlFreeUnicodeString(PUNICODE_STRING string)
{
    if (string->Buffer) ExFreePool(string->Buffer);
    string->Buffer = nullptr;
    string->Length = string->MaximumLength = 0;
}

// Any version up to the configured one counts as available, so with the default NTDDI_WIN10 every
// lower value is accepted.
BOOLEAN RtlIsNtDdiVersionAvailable(ULONG version) { return version <= g_ntddiVersion.load(); }

// Component and level are ignored. Echo writes the whole formatted text, while capture splits it
// at each '\n': a newline moves partial into lines, and text after the last newline waits in
// partial. The return value is the formatted length in bytes.
ULONG vDbgPrintEx(ULONG, ULONG, PCSTR format, va_list args)
{
    std::string text = FormatNarrow(format, args);
    DebugOutput& d = Debug();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.echo) std::fputs(text.c_str(), stderr);
    for (char c : text) {
        if (c == '\n') {
            d.lines.push_back(d.partial);
            d.partial.clear();
        } else {
            d.partial.push_back(c);
        }
    }
    return static_cast<ULONG>(text.size());
}

// Forwards its arguments through a va_list to vDbgPrintEx; DbgPrint below does the same with zero
// for component and level.
ULONG DbgPrintEx(ULONG componentId, ULONG level, PCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    ULONG n = vDbgPrintEx(componentId, level, format, args);
    va_end(args);
    return n;
}

ULONG DbgPrint(PCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    ULONG n = vDbgPrintEx(0, 0, format, args);
    va_end(args);
    return n;
}
