// Bounded formatting and copying of wide and narrow strings. Formats follow the Windows
// meaning: in a wide format %s is a wide string and %S narrow; in a narrow format %s is narrow
// and %S wide; %ws/%ls are always wide, %hs always narrow, %wZ a PUNICODE_STRING.
// Supported: flags "-+ 0#", width and precision (also *), h l ll I64 z length words, and the
// conversions c C d i u x X o p s S Z %. A result that does not fit is cut, terminated and
// reported with STATUS_BUFFER_OVERFLOW.
#pragma once
#include <cstdarg>

#include "ntdef.h"
#include "ntstatus.h"

#define NTSTRSAFE_MAX_CCH 2147483647

NTSTATUS RtlStringCchPrintfW(PWSTR destination, SIZE_T cchDest, PCWSTR format, ...);
NTSTATUS RtlStringCbPrintfW(PWSTR destination, SIZE_T cbDest, PCWSTR format, ...);
NTSTATUS RtlStringCchVPrintfW(PWSTR destination, SIZE_T cchDest, PCWSTR format, va_list args);
NTSTATUS RtlStringCbVPrintfW(PWSTR destination, SIZE_T cbDest, PCWSTR format, va_list args);
NTSTATUS RtlStringCchPrintfA(PSTR destination, SIZE_T cchDest, PCSTR format, ...);
NTSTATUS RtlStringCbPrintfA(PSTR destination, SIZE_T cbDest, PCSTR format, ...);
NTSTATUS RtlStringCchVPrintfA(PSTR destination, SIZE_T cchDest, PCSTR format, va_list args);
NTSTATUS RtlStringCbVPrintfA(PSTR destination, SIZE_T cbDest, PCSTR format, va_list args);

NTSTATUS RtlStringCchCopyW(PWSTR destination, SIZE_T cchDest, PCWSTR source);
NTSTATUS RtlStringCbCopyW(PWSTR destination, SIZE_T cbDest, PCWSTR source);
NTSTATUS RtlStringCchCopyA(PSTR destination, SIZE_T cchDest, PCSTR source);
NTSTATUS RtlStringCbCopyA(PSTR destination, SIZE_T cbDest, PCSTR source);
NTSTATUS RtlStringCchCatW(PWSTR destination, SIZE_T cchDest, PCWSTR source);
NTSTATUS RtlStringCbCatW(PWSTR destination, SIZE_T cbDest, PCWSTR source);
NTSTATUS RtlStringCchCatA(PSTR destination, SIZE_T cchDest, PCSTR source);
NTSTATUS RtlStringCbCatA(PSTR destination, SIZE_T cbDest, PCSTR source);
NTSTATUS RtlStringCchLengthW(PCWSTR string, SIZE_T cchMax, SIZE_T* length);
NTSTATUS RtlStringCbLengthW(PCWSTR string, SIZE_T cbMax, SIZE_T* length);
NTSTATUS RtlStringCchLengthA(PCSTR string, SIZE_T cchMax, SIZE_T* length);
NTSTATUS RtlStringCbLengthA(PCSTR string, SIZE_T cbMax, SIZE_T* length);
NTSTATUS RtlUnicodeStringPrintf(PUNICODE_STRING destination, PCWSTR format, ...);
