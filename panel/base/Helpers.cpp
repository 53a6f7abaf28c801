/*
 * Formats wide text in two passes, converts wide text to newly allocated narrow text, splits and
 * upper-cases strings, drains the thread's mouse messages and forwards to the critical-section
 * calls. Formatting first measures with a copy of the argument list and then writes with a second
 * copy, because a va_list can be consumed only once. The functions share no state.
 */
#include "base/Helpers.h"

#include <cstdio>
#include <cwchar>
#include <new>
#include <vector>

std::wstring FormatStringV(const wchar_t* format, va_list args)
{
    std::wstring result;
    if (format == nullptr) {
        return result;
    }
    // msvcrt's own entries keep the Microsoft meaning of "%s" in wide formats.
    va_list measure;
    va_copy(measure, args);
    const int needed = _vscwprintf(format, measure);
    va_end(measure);
    if (needed <= 0) {
        return result;
    }
    // The extra element holds the terminator, which _vscwprintf does not count; "%d" with 42
    // measures 2 and allocates 3.
    std::vector<wchar_t> buffer(static_cast<size_t>(needed) + 1, L'\0');
    va_list emit;
    va_copy(emit, args);
    const int written = _vsnwprintf(buffer.data(), buffer.size(), format, emit);
    va_end(emit);
    if (written > 0) {
        // wcsnlen keeps the copy inside the buffer even if no terminator was written.
        result.assign(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
    }
    return result;
}

std::wstring FormatString(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring result = FormatStringV(format, args);
    va_end(args);
    return result;
}

char* WideToMultiByte(const wchar_t* text, UINT codePage)
{
    if (text == nullptr || text[0] == L'\0') {
        return nullptr;
    }
    // A length of -1 makes the size include the terminator, so "ab" gives 3.
    const int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return nullptr;
    }
    char* narrow = new (std::nothrow) char[static_cast<size_t>(size) + 1];
    if (narrow == nullptr) {
        return nullptr;
    }
    if (WideCharToMultiByte(codePage, 0, text, -1, narrow, size, nullptr, nullptr) <= 0) {
        delete[] narrow;
        return nullptr;
    }
    // Index size is the extra byte of the size + 1 allocation, so the text stays terminated past
    // what the conversion wrote.
    narrow[size] = '\0';
    return narrow;
}

char* WideToAnsi(const wchar_t* text) { return WideToMultiByte(text, CP_ACP); }

void MakeUpperAscii(std::wstring& text)
{
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - 32);
        }
    }
}

int FlushMouseMessages()
{
    MSG msg;
    BOOL found;
    do {
        // The filter reaches WM_MOUSEHWHEEL, so wheel messages are removed as well; the loop ends
        // only when nothing was found, so found is FALSE on return.
        found = PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSEHWHEEL, PM_REMOVE);
    } while (found);
    return found;
}

CRITICAL_SECTION* LockInit(CRITICAL_SECTION* section)
{
    InitializeCriticalSection(section);
    return section;
}

void LockEnter(CRITICAL_SECTION* section) { EnterCriticalSection(section); }

void LockLeave(CRITICAL_SECTION* section) { LeaveCriticalSection(section); }

void LockDelete(CRITICAL_SECTION* section) { DeleteCriticalSection(section); }

void SplitString(std::vector<std::wstring>& out, std::wstring_view text, std::wstring_view delimiters)
{
    out.clear();
    size_t pos = 0;
    // pos moves to the delimiter after each piece, so runs of delimiters give no empty pieces:
    // ",a,,b" with "," gives "a" and "b".
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(delimiters, pos);
        if (start == std::wstring_view::npos) break;
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::wstring_view::npos) end = text.size();
        out.emplace_back(text.substr(start, end - start));
        pos = end;
    }
}
