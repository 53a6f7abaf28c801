// Basic kernel types of our user-mode model of the Windows kernel (x64 layout).
#pragma once
#include <cstddef>
#include <cstdint>

// Annotation and calling-convention words of the DDK: nothing on this platform.
#define IN
#define OUT
#define OPTIONAL
#define NTAPI
#define NTSYSAPI
#define NTKERNELAPI
#define FASTCALL
#define CALLBACK
// DECLSPEC_ALIGN becomes the standard alignas. UNREFERENCED_PARAMETER evaluates its argument as a
// discarded void expression, so an unused parameter counts as used.
#define DECLSPEC_ALIGN(x) alignas(x)
#define UNREFERENCED_PARAMETER(p) ((void)(p))

typedef void VOID;
typedef char CHAR;
typedef int16_t SHORT;
typedef int16_t CSHORT;
typedef int32_t LONG;
typedef int64_t LONGLONG;
typedef uint8_t UCHAR;
typedef uint16_t USHORT;
typedef uint32_t ULONG;
typedef uint64_t ULONGLONG;
typedef int8_t INT8;
typedef int16_t INT16;
typedef int32_t INT32;
typedef int64_t INT64;
typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int32_t LONG32;
typedef uint32_t ULONG32;
typedef int64_t LONG64;
typedef uint64_t ULONG64;
typedef uint64_t DWORD64;
typedef int INT;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
// Pointer-sized integers are 64 bits to match x64, so a pointer round-trips through ULONG_PTR.
// SIZE_T and KAFFINITY inherit that width.
typedef int64_t LONG_PTR;
typedef uint64_t ULONG_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;
typedef ULONG_PTR KAFFINITY;
typedef int32_t NTSTATUS;
// BOOLEAN is one byte and holds TRUE or FALSE, while BOOL is a full int. The two are not
// interchangeable inside structure layouts.
typedef UCHAR BOOLEAN;
typedef int BOOL;
typedef float FLOAT;
typedef double DOUBLE;
// WCHAR is UTF-16 as on Windows; the native wchar_t here is 32-bit, so wide literals are u"".
typedef char16_t WCHAR;

typedef VOID* PVOID;
typedef const VOID* PCVOID;
typedef PVOID HANDLE;
typedef HANDLE* PHANDLE;
typedef CHAR* PCHAR;
typedef CHAR* PSTR;
typedef CHAR* PSZ;
typedef const CHAR* PCSTR;
typedef const CHAR* PCSZ;
typedef WCHAR* PWCHAR;
typedef WCHAR* PWCH;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWCH;
typedef const WCHAR* PCWSTR;
typedef UCHAR* PUCHAR;
typedef USHORT* PUSHORT;
typedef ULONG* PULONG;
typedef LONG* PLONG;
typedef SHORT* PSHORT;
typedef LONGLONG* PLONGLONG;
typedef ULONGLONG* PULONGLONG;
typedef ULONG64* PULONG64;
typedef ULONG_PTR* PULONG_PTR;
typedef SIZE_T* PSIZE_T;
typedef BOOLEAN* PBOOLEAN;
typedef NTSTATUS* PNTSTATUS;
typedef VOID** PPVOID;

#define TRUE 1
#define FALSE 0
#ifndef NULL
// Used only when NULL is still undefined at this point; otherwise the existing definition stays.
#define NULL nullptr
#endif

#define MAXUCHAR 0xff
#define MAXUSHORT 0xffff
#define MAXULONG 0xffffffffu
#define MAXLONG 0x7fffffff

// Severity lives in the top two bits: 0 success, 1 informational, 2 warning, 3 error.
constexpr bool NT_SUCCESS(NTSTATUS s) { return s >= 0; }
// The casts make the shift unsigned, so the top two bits land in 0..3: 0xC0000001 shifts to 3
// (error) and 0x80000005 to 2 (warning). NT_SUCCESS instead accepts any non-negative value, so it
// passes both severity 0 and severity 1.
constexpr bool NT_INFORMATION(NTSTATUS s) { return (static_cast<ULONG>(s) >> 30) == 1; }
constexpr bool NT_WARNING(NTSTATUS s) { return (static_cast<ULONG>(s) >> 30) == 2; }
constexpr bool NT_ERROR(NTSTATUS s) { return (static_cast<ULONG>(s) >> 30) == 3; }

#define FIELD_OFFSET(type, field) offsetof(type, field)
#define RTL_FIELD_SIZE(type, field) (sizeof(((type*)0)->field))
// Works only on real arrays: for a ULONG[8] it gives 32 / 4 = 8, but on a pointer it divides the
// pointer size instead.
#define RTL_NUMBER_OF(a) (sizeof(a) / sizeof((a)[0]))
#define ARRAYSIZE(a) RTL_NUMBER_OF(a)
// Steps back from a member's address by that member's offset to reach the enclosing object. This
// is how a LIST_ENTRY is turned back into the record that embeds it.
#define CONTAINING_RECORD(address, type, field) \
    (reinterpret_cast<type*>(reinterpret_cast<PCHAR>(address) - offsetof(type, field)))
// The alignment must be a power of two for the mask to work. Length 13 with alignment 8 gives (13
// + 7) & ~7 = 16, and ALIGN_DOWN_BY gives 13 & ~7 = 8.
#define ALIGN_UP_BY(length, alignment) \
    ((static_cast<ULONG_PTR>(length) + (alignment)-1) & ~(static_cast<ULONG_PTR>(alignment) - 1))
#define ALIGN_DOWN_BY(length, alignment) (static_cast<ULONG_PTR>(length) & ~(static_cast<ULONG_PTR>(alignment) - 1))

// Both structs alias the same eight bytes as QuadPart, low half first as on little-endian x64.
// QuadPart 0x100000002 reads back as LowPart 2 and HighPart 1.
union LARGE_INTEGER {
    struct {
        ULONG LowPart;
        LONG HighPart;
    };
    struct {
        ULONG LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
typedef LARGE_INTEGER* PLARGE_INTEGER;
typedef LARGE_INTEGER _LARGE_INTEGER;

union ULARGE_INTEGER {
    struct {
        ULONG LowPart;
        ULONG HighPart;
    };
    struct {
        ULONG LowPart;
        ULONG HighPart;
    } u;
    ULONGLONG QuadPart;
};
typedef ULARGE_INTEGER* PULARGE_INTEGER;

// Doubly linked lists with a sentinel head, as the kernel keeps them.
struct LIST_ENTRY {
    LIST_ENTRY* Flink;
    LIST_ENTRY* Blink;
};
typedef LIST_ENTRY* PLIST_ENTRY;

struct SINGLE_LIST_ENTRY {
    SINGLE_LIST_ENTRY* Next;
};
typedef SINGLE_LIST_ENTRY* PSINGLE_LIST_ENTRY;

// An empty list is a head whose two links both point to itself, so IsListEmpty only needs to check
// Flink.
inline VOID InitializeListHead(PLIST_ENTRY head) { head->Flink = head->Blink = head; }
inline BOOLEAN IsListEmpty(const LIST_ENTRY* head) { return head->Flink == head; }
// Joins the entry's neighbours to each other and leaves the entry's own links untouched. The
// result is TRUE only when both neighbours are the same node, that is when the removed entry was
// the last one and the head is now empty.
inline BOOLEAN RemoveEntryList(PLIST_ENTRY entry)
{
    PLIST_ENTRY next = entry->Flink;
    PLIST_ENTRY prev = entry->Blink;
    prev->Flink = next;
    next->Blink = prev;
    return next == prev;
}
// On an empty list the head is its own Flink, so this returns the head itself; callers check
// IsListEmpty first.
inline PLIST_ENTRY RemoveHeadList(PLIST_ENTRY head)
{
    PLIST_ENTRY entry = head->Flink;
    RemoveEntryList(entry);
    return entry;
}
inline PLIST_ENTRY RemoveTailList(PLIST_ENTRY head)
{
    PLIST_ENTRY entry = head->Blink;
    RemoveEntryList(entry);
    return entry;
}
// The new entry is wired up before the neighbours point at it. On an empty list last is the head,
// so the entry becomes both first and last.
inline VOID InsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry)
{
    PLIST_ENTRY last = head->Blink;
    entry->Flink = head;
    entry->Blink = last;
    last->Flink = entry;
    head->Blink = entry;
}
inline VOID InsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry)
{
    PLIST_ENTRY first = head->Flink;
    entry->Flink = first;
    entry->Blink = head;
    first->Blink = entry;
    head->Flink = entry;
}
inline VOID PushEntryList(PSINGLE_LIST_ENTRY head, PSINGLE_LIST_ENTRY entry)
{
    entry->Next = head->Next;
    head->Next = entry;
}
// The single list works as a stack: PushEntryList adds at the front and this takes from the front.
// It returns null and changes nothing when the list is empty.
inline PSINGLE_LIST_ENTRY PopEntryList(PSINGLE_LIST_ENTRY head)
{
    PSINGLE_LIST_ENTRY first = head->Next;
    if (first) head->Next = first->Next;
    return first;
}

// Length and MaximumLength count bytes, not characters, and Buffer need not be terminated. For
// example, u"abc" held exactly has Length 6.
struct UNICODE_STRING {
    USHORT Length;         // bytes, without terminator
    USHORT MaximumLength;  // bytes
    PWCH Buffer;
};
typedef UNICODE_STRING* PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

struct STRING {
    USHORT Length;
    USHORT MaximumLength;
    PCHAR Buffer;
};
typedef STRING ANSI_STRING;
typedef STRING* PSTRING;
typedef STRING* PANSI_STRING;
typedef const STRING* PCANSI_STRING;

// A UNICODE_STRING over a u"" literal, for initialisers.
#define RTL_CONSTANT_STRING(s)                                                                               \
    {                                                                                                        \
        static_cast<USHORT>(sizeof(s) - sizeof((s)[0])), static_cast<USHORT>(sizeof(s)), const_cast<PWCH>(s) \
    }
// For u"abc" sizeof is 8 bytes, so the string gets Length 6 and MaximumLength 8, which includes
// the terminator. The argument must be a literal or an array, because for a pointer the pointer's
// size would be used instead.
#define DECLARE_CONST_UNICODE_STRING(name, text) const UNICODE_STRING name = RTL_CONSTANT_STRING(text)

// Object attributes.
#define OBJ_INHERIT 0x00000002L
#define OBJ_PERMANENT 0x00000010L
#define OBJ_EXCLUSIVE 0x00000020L
#define OBJ_CASE_INSENSITIVE 0x00000040L
#define OBJ_OPENIF 0x00000080L
#define OBJ_OPENLINK 0x00000100L
#define OBJ_KERNEL_HANDLE 0x00000200L

struct OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    PUNICODE_STRING ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};
typedef OBJECT_ATTRIBUTES* POBJECT_ATTRIBUTES;
typedef const OBJECT_ATTRIBUTES* PCOBJECT_ATTRIBUTES;

// Length records the structure size, 48 bytes. The quality-of-service pointer is always cleared,
// and the name and root pointers are stored as given, not copied.
inline VOID InitializeObjectAttributes(POBJECT_ATTRIBUTES attributes, PUNICODE_STRING name, ULONG flags, HANDLE root,
                                       PVOID security)
{
    attributes->Length = sizeof(OBJECT_ATTRIBUTES);
    attributes->RootDirectory = root;
    attributes->ObjectName = name;
    attributes->Attributes = flags;
    attributes->SecurityDescriptor = security;
    attributes->SecurityQualityOfService = nullptr;
}

// These checks fail the build if a change to a field type or order moves a structure away from the
// x64 sizes the driver relies on.
static_assert(sizeof(LARGE_INTEGER) == 8, "x64 layout");
static_assert(sizeof(LIST_ENTRY) == 16, "x64 layout");
static_assert(sizeof(UNICODE_STRING) == 16, "x64 layout");
static_assert(sizeof(STRING) == 16, "x64 layout");
static_assert(sizeof(OBJECT_ATTRIBUTES) == 48, "x64 layout");
static_assert(sizeof(WCHAR) == 2, "UTF-16 code units");
