// String formatting, text conversion, mouse-queue flushing and critical-section
// wrappers shared by the whole panel. All functions are stateless and reentrant.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

// printf-style formatting into a wide string with the Microsoft conventions for
// wide formats: "%s" takes a wide text, "%S" a narrow one, "%c" a wide character.
// (mingw's C99 printf, which libstdc++ forces, would read "%s" as narrow; always
// format wide text through this function, never through swprintf.)
// A null format, or a format that produces nothing, gives an empty string.
std::wstring FormatString(const wchar_t* format, ...);
std::wstring FormatStringV(const wchar_t* format, va_list args);

// out becomes the non-empty pieces of text between any of the delimiter characters.
void SplitString(std::vector<std::wstring>& out, std::wstring_view text, std::wstring_view delimiters);

// Converts a terminated wide text to a newly allocated, terminated narrow text in the
// given code page. Null for a null or empty text or when the conversion fails.
// The caller frees the result with delete[].
char* WideToMultiByte(const wchar_t* text, UINT codePage);
char* WideToAnsi(const wchar_t* text);

// Upper-cases "a" to "z" in place; every other character, non-ASCII letters
// included, stays as it is. No locale is consulted.
void MakeUpperAscii(std::wstring& text);

// Removes every pending mouse message of the calling thread's queue, so that clicks
// made during an animation are not delivered afterwards. Always returns 0.
int FlushMouseMessages();

// Thin wrappers around a CRITICAL_SECTION member of the object it guards.
CRITICAL_SECTION* LockInit(CRITICAL_SECTION* section);
void LockEnter(CRITICAL_SECTION* section);
void LockLeave(CRITICAL_SECTION* section);
void LockDelete(CRITICAL_SECTION* section);
