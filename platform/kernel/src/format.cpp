// printf-style formatting with the Windows meaning of the string conversions (see <ntstrsafe.h>).
#include <cstdio>
#include <string>

#include "internal.h"
#include "ntstrsafe.h"

namespace kmodel::detail {
namespace {

template <typename Out>
void AppendNarrow(Out& out, const char* text, size_t count)
{
    // Each byte goes through unsigned char, so bytes 0x80 and above become code units 0x80–0xFF in
    // wide output instead of sign-extended values.
    for (size_t i = 0; i < count; ++i)
        out.push_back(static_cast<typename Out::value_type>(static_cast<unsigned char>(text[i])));
}

// Wide text into narrow output keeps ASCII and writes '?' for the rest, as the kernel's
// conversion for debug output does; into wide output it is copied.
template <typename Out>
void AppendWide(Out& out, const char16_t* text, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if constexpr (sizeof(typename Out::value_type) == 1)
            out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
        else
            out.push_back(text[i]);
    }
}

size_t Length(const char* s, int precision)
{
    size_t n = 0;
    // Counting stops at the terminator or after precision characters; a negative precision means
    // no cap. With a cap, the text is never read past precision characters.
    while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n])
        ++n;
    return n;
}

size_t Length(const char16_t* s, int precision)
{
    size_t n = 0;
    while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n])
        ++n;
    return n;
}

// Walks the format once, copying literal characters. Each directive is parsed as flags, width,
// precision, length word and conversion, and arguments are taken from args in that order. Strings
// and characters are written here with width padding. Integers and floats go through snprintf with
// a rebuilt narrow directive, and pointers are padded after the switch.
template <typename Char>
std::basic_string<Char> Format(const Char* format, va_list args)
{
    std::basic_string<Char> out;
    const bool wideFormat = sizeof(Char) == 2;
    for (const Char* p = format; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        ++p;
        if (*p == '%') {
            out.push_back('%');
            continue;
        }
        std::string flags;
        // Flags are kept as narrow characters so they can be pasted into an snprintf directive.
        // For strings, characters and pointers only '-' has an effect.
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '0' || *p == '#')
            flags.push_back(static_cast<char>(*p++));
        int width = -1;
        if (*p == '*') {
            width = va_arg(args, int);
            // A negative '*' width means left-justify, for example -5 becomes flag '-' with width
            // 5.
            if (width < 0) {
                flags.push_back('-');
                width = -width;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') {
                // A width of -1 means none was given. Digits accumulate, so "12" gives 1 and then
                // 12.
                width = (width < 0 ? 0 : width * 10) + (*p - '0');
                ++p;
            }
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            // A bare "." means precision 0, so "%.s" prints no characters. A negative '*'
            // precision stays negative, which Length treats as no cap.
            precision = 0;
            if (*p == '*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9')
                    precision = precision * 10 + (*p++ - '0');
            }
        }
        // Length words: h (narrow string / short), l and w (wide string / long), ll, I64, z, I.
        enum { None, Short, Long, LongLong, Size } length = None;
        bool wideWord = false;
        if (*p == 'h') {
            length = Short;
            ++p;
        } else if (*p == 'l') {
            ++p;
            length = Long;
            if (*p == 'l') {
                length = LongLong;
                ++p;
            }
        } else if (*p == 'w') {
            wideWord = true;
            ++p;
        } else if (*p == 'I' && p[1] == '6' && p[2] == '4') {
            length = LongLong;
            p += 3;
        } else if (*p == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        } else if (*p == 'I' || *p == 'z') {
            length = Size;
            ++p;
        }
        const Char conversion = *p;
        // A format that ends inside a directive stops output there and drops the partial
        // directive.
        if (!conversion) break;
        std::string piece;  // numeric conversions go through snprintf
        auto pad = [&](size_t contentLength) {
            return width > 0 && static_cast<size_t>(width) > contentLength ? width - contentLength : 0;
        };
        const bool left = flags.find('-') != std::string::npos;
        switch (conversion) {
            case 's':
            case 'S':
            case 'Z': {
                bool wide;
                if (conversion == 'Z') {
                    wide = true;
                } else if (wideWord || length == Long) {
                    wide = true;
                } else if (length == Short) {
                    wide = false;
                } else {
                    // Without a length word, 's' means the format's own character width and 'S'
                    // the other. In FormatWide %s reads a wide string and %S a narrow one; in
                    // FormatNarrow the reverse.
                    wide = (conversion == 's') == wideFormat;
                }
                if (conversion == 'Z') {
                    // %Z reads a UNICODE_STRING pointer and takes Length bytes / 2 characters, so
                    // no terminator is needed. A null pointer or null Buffer prints nothing, but
                    // width padding is still added.
                    const UNICODE_STRING* us = va_arg(args, const UNICODE_STRING*);
                    const char16_t* text = us && us->Buffer ? us->Buffer : u"";
                    size_t n = us && us->Buffer ? us->Length / 2 : 0;
                    if (precision >= 0 && n > static_cast<size_t>(precision)) n = precision;
                    size_t fill = pad(n);
                    if (!left) out.append(fill, ' ');
                    AppendWide(out, text, n);
                    if (left) out.append(fill, ' ');
                } else if (wide) {
                    const char16_t* text = va_arg(args, const char16_t*);
                    // A null string pointer prints "(null)", cut by precision like any other text.
                    if (!text) text = u"(null)";
                    size_t n = Length(text, precision);
                    size_t fill = pad(n);
                    if (!left) out.append(fill, ' ');
                    AppendWide(out, text, n);
                    if (left) out.append(fill, ' ');
                } else {
                    const char* text = va_arg(args, const char*);
                    if (!text) text = "(null)";
                    size_t n = Length(text, precision);
                    size_t fill = pad(n);
                    if (!left) out.append(fill, ' ');
                    AppendNarrow(out, text, n);
                    if (left) out.append(fill, ' ');
                }
                continue;
            }
            case 'c':
            case 'C': {
                const int value = va_arg(args, int);
                size_t fill = pad(1);
                if (!left) out.append(fill, ' ');
                // Narrow output writes '?' for values above 0xFF. Length words are not consulted
                // here.
                out.push_back(static_cast<Char>(sizeof(Char) == 1 && value > 0xFF ? '?' : value));
                if (left) out.append(fill, ' ');
                continue;
            }
            case 'p': {
                // Windows prints pointers as 16 upper-case hex digits on x64.
                const void* value = va_arg(args, const void*);
                char buffer[32];
                // Only the '-' flag and width apply to %p; other flags and the precision are
                // ignored. For example, 0x1234 prints as "0000000000001234".
                std::snprintf(buffer, sizeof(buffer), "%016llX",
                              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value)));
                piece = buffer;
                break;
            }
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                // Width and precision are already in the directive, so the result needs no more
                // padding and continue skips the padding step after the switch. For example
                // "%08lx" becomes "%08x" reading an unsigned int, and "%I64d" becomes "%lld".
                std::string directive = "%" + flags;
                if (width >= 0) directive += std::to_string(width);
                if (precision >= 0) directive += "." + std::to_string(precision);
                char buffer[128];
                const bool isSigned = conversion == 'd' || conversion == 'i';
                if (length == LongLong || length == Size) {
                    directive += "ll";
                    directive.push_back(static_cast<char>(conversion));
                    if (isSigned)
                        std::snprintf(buffer, sizeof(buffer), directive.c_str(), va_arg(args, long long));
                    else
                        std::snprintf(buffer, sizeof(buffer), directive.c_str(), va_arg(args, unsigned long long));
                } else {
                    // long is 32-bit on Windows: l means the same as no length word.
                    if (length == Short) directive += "h";
                    directive.push_back(static_cast<char>(conversion));
                    if (isSigned)
                        std::snprintf(buffer, sizeof(buffer), directive.c_str(), va_arg(args, int));
                    else
                        std::snprintf(buffer, sizeof(buffer), directive.c_str(), va_arg(args, unsigned int));
                }
                AppendNarrow(out, buffer, std::strlen(buffer));
                continue;
            }
            case 'f':
            case 'e':
            case 'g': {
                std::string directive = "%" + flags;
                if (width >= 0) directive += std::to_string(width);
                if (precision >= 0) directive += "." + std::to_string(precision);
                directive.push_back(static_cast<char>(conversion));
                char buffer[128];
                // f, e and g always read a double; length words are ignored.
                std::snprintf(buffer, sizeof(buffer), directive.c_str(), va_arg(args, double));
                AppendNarrow(out, buffer, std::strlen(buffer));
                continue;
            }
            default:
                // Unknown conversions are copied as they are.
                out.push_back('%');
                out.push_back(conversion);
                continue;
        }
        // Only %p reaches this point; every other case continues inside the switch.
        size_t fill = pad(piece.size());
        if (!left) out.append(fill, ' ');
        AppendNarrow(out, piece.data(), piece.size());
        if (left) out.append(fill, ' ');
    }
    return out;
}

}  // namespace

std::string FormatNarrow(const char* format, va_list args) { return Format<char>(format, args); }
std::u16string FormatWide(const char16_t* format, va_list args) { return Format<char16_t>(format, args); }

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

namespace {

// Copies as much as fits, always terminated; STATUS_BUFFER_OVERFLOW when cut.
template <typename Char>
NTSTATUS Store(Char* destination, size_t cch, const std::basic_string<Char>& text)
{
    // Nothing is written when the destination is null, cch is 0 or cch is too large. For example,
    // text "hello" with cch 4 stores "hel" plus a terminator and returns STATUS_BUFFER_OVERFLOW.
    if (!destination || cch == 0 || cch > NTSTRSAFE_MAX_CCH) return STATUS_INVALID_PARAMETER;
    const size_t n = text.size() < cch ? text.size() : cch - 1;
    std::memcpy(destination, text.data(), n * sizeof(Char));
    destination[n] = 0;
    return n == text.size() ? STATUS_SUCCESS : STATUS_BUFFER_OVERFLOW;
}

template <typename Char>
NTSTATUS CopyString(Char* destination, size_t cch, const Char* source)
{
    if (!source) return STATUS_INVALID_PARAMETER;
    // The source is copied into a string up to its terminator before any bound check, so it must
    // be terminated.
    return Store(destination, cch, std::basic_string<Char>(source));
}

template <typename Char>
NTSTATUS CatString(Char* destination, size_t cch, const Char* source)
{
    if (!destination || !source || cch == 0 || cch > NTSTRSAFE_MAX_CCH) return STATUS_INVALID_PARAMETER;
    size_t used = 0;
    // The existing terminator must lie within cch; otherwise the call fails and the destination is
    // untouched. For cch 10, destination "abc" and source "defghijk", used is 3 and Store gets 7,
    // giving "abcdefghi" and STATUS_BUFFER_OVERFLOW.
    while (used < cch && destination[used])
        ++used;
    if (used == cch) return STATUS_INVALID_PARAMETER;
    return Store(destination + used, cch - used, std::basic_string<Char>(source));
}

template <typename Char>
NTSTATUS StringLength(const Char* string, size_t cchMax, SIZE_T* length)
{
    if (!string || cchMax == 0 || cchMax > NTSTRSAFE_MAX_CCH) {
        if (length) *length = 0;
        return STATUS_INVALID_PARAMETER;
    }
    size_t n = 0;
    while (n < cchMax && string[n])
        ++n;
    // The terminator must fall within cchMax, so cchMax 5 accepts at most 4 characters. Every
    // failure sets *length to 0.
    if (n == cchMax) {
        if (length) *length = 0;
        return STATUS_INVALID_PARAMETER;
    }
    if (length) *length = n;
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS RtlStringCchVPrintfW(PWSTR destination, SIZE_T cchDest, PCWSTR format, va_list args)
{
    if (!format) return STATUS_INVALID_PARAMETER;
    return Store(destination, cchDest, FormatWide(format, args));
}

NTSTATUS RtlStringCbVPrintfW(PWSTR destination, SIZE_T cbDest, PCWSTR format, va_list args)
{
    // Bytes are turned into characters by dividing by the size of WCHAR, so an odd byte count
    // rounds down: cbDest 9 allows 4 characters, 3 of text plus the terminator.
    return RtlStringCchVPrintfW(destination, cbDest / sizeof(WCHAR), format, args);
}

NTSTATUS RtlStringCchPrintfW(PWSTR destination, SIZE_T cchDest, PCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    NTSTATUS status = RtlStringCchVPrintfW(destination, cchDest, format, args);
    va_end(args);
    return status;
}

NTSTATUS RtlStringCbPrintfW(PWSTR destination, SIZE_T cbDest, PCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    NTSTATUS status = RtlStringCbVPrintfW(destination, cbDest, format, args);
    va_end(args);
    return status;
}

NTSTATUS RtlStringCchVPrintfA(PSTR destination, SIZE_T cchDest, PCSTR format, va_list args)
{
    if (!format) return STATUS_INVALID_PARAMETER;
    return Store(destination, cchDest, FormatNarrow(format, args));
}

NTSTATUS RtlStringCbVPrintfA(PSTR destination, SIZE_T cbDest, PCSTR format, va_list args)
{
    // For narrow text a byte count and a character count are the same.
    return RtlStringCchVPrintfA(destination, cbDest, format, args);
}

NTSTATUS RtlStringCchPrintfA(PSTR destination, SIZE_T cchDest, PCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    NTSTATUS status = RtlStringCchVPrintfA(destination, cchDest, format, args);
    va_end(args);
    return status;
}

NTSTATUS RtlStringCbPrintfA(PSTR destination, SIZE_T cbDest, PCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    NTSTATUS status = RtlStringCbVPrintfA(destination, cbDest, format, args);
    va_end(args);
    return status;
}

NTSTATUS RtlStringCchCopyW(PWSTR d, SIZE_T cch, PCWSTR s) { return CopyString(d, cch, s); }
NTSTATUS RtlStringCbCopyW(PWSTR d, SIZE_T cb, PCWSTR s) { return CopyString(d, cb / sizeof(WCHAR), s); }
NTSTATUS RtlStringCchCopyA(PSTR d, SIZE_T cch, PCSTR s) { return CopyString(d, cch, s); }
NTSTATUS RtlStringCbCopyA(PSTR d, SIZE_T cb, PCSTR s) { return CopyString(d, cb, s); }
NTSTATUS RtlStringCchCatW(PWSTR d, SIZE_T cch, PCWSTR s) { return CatString(d, cch, s); }
NTSTATUS RtlStringCbCatW(PWSTR d, SIZE_T cb, PCWSTR s) { return CatString(d, cb / sizeof(WCHAR), s); }
NTSTATUS RtlStringCchCatA(PSTR d, SIZE_T cch, PCSTR s) { return CatString(d, cch, s); }
NTSTATUS RtlStringCbCatA(PSTR d, SIZE_T cb, PCSTR s) { return CatString(d, cb, s); }

NTSTATUS RtlStringCchLengthW(PCWSTR s, SIZE_T cchMax, SIZE_T* length) { return StringLength(s, cchMax, length); }
NTSTATUS RtlStringCbLengthW(PCWSTR s, SIZE_T cbMax, SIZE_T* length)
{
    SIZE_T cch = 0;
    NTSTATUS status = StringLength(s, cbMax / sizeof(WCHAR), &cch);
    // The character count is turned back into bytes; it stays 0 on failure.
    if (length) *length = cch * sizeof(WCHAR);
    return status;
}
NTSTATUS RtlStringCchLengthA(PCSTR s, SIZE_T cchMax, SIZE_T* length) { return StringLength(s, cchMax, length); }
NTSTATUS RtlStringCbLengthA(PCSTR s, SIZE_T cbMax, SIZE_T* length) { return StringLength(s, cbMax, length); }

NTSTATUS RtlUnicodeStringPrintf(PUNICODE_STRING destination, PCWSTR format, ...)
{
    if (!destination || !destination->Buffer || !format) return STATUS_INVALID_PARAMETER;
    va_list args;
    va_start(args, format);
    std::u16string text = FormatWide(format, args);
    va_end(args);
    // Length and MaximumLength are in bytes, and an odd MaximumLength rounds down. No terminator
    // is written, so all capacity characters can hold text. Text that is cut fills the buffer and
    // returns STATUS_BUFFER_OVERFLOW.
    const size_t capacity = destination->MaximumLength / sizeof(WCHAR);
    const size_t n = text.size() < capacity ? text.size() : capacity;
    std::memcpy(destination->Buffer, text.data(), n * sizeof(WCHAR));
    destination->Length = static_cast<USHORT>(n * sizeof(WCHAR));
    return n == text.size() ? STATUS_SUCCESS : STATUS_BUFFER_OVERFLOW;
}
