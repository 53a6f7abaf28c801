// Basic kernel types of our user-mode model of the Windows kernel (x64 layout).
#pragma once
#include <cstddef>
#include <cstdint>

typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t NTSTATUS;
typedef uint16_t USHORT;
typedef uint8_t UCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t ULONG_PTR;
typedef int64_t LONG_PTR;
typedef size_t SIZE_T;
typedef void VOID;
typedef void* PVOID;
typedef UCHAR BOOLEAN;
// WCHAR is UTF-16 as on Windows; the native wchar_t here is 32-bit.
typedef char16_t WCHAR;
typedef WCHAR* PWCH;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;

#define TRUE 1
#define FALSE 0

// Severity lives in the top two bits: 0 success, 1 informational, 2 warning, 3 error.
constexpr bool NT_SUCCESS(NTSTATUS s) { return s >= 0; }
constexpr bool NT_INFORMATION(NTSTATUS s) { return (static_cast<ULONG>(s) >> 30) == 1; }
constexpr bool NT_WARNING(NTSTATUS s) { return (static_cast<ULONG>(s) >> 30) == 2; }
constexpr bool NT_ERROR(NTSTATUS s) { return (static_cast<ULONG>(s) >> 30) == 3; }

struct UNICODE_STRING {
    USHORT Length;         // bytes, without terminator
    USHORT MaximumLength;  // bytes
    PWCH Buffer;
};
typedef UNICODE_STRING* PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;
static_assert(sizeof(UNICODE_STRING) == 16, "x64 layout");
