// The kernel services the driver calls, as our user-mode model provides them (x64 layouts).
// Test-harness controls live in <kmodel.h>; driver code never includes that.
#pragma once
#include <cstdarg>
#include <cstring>

#include "ntdef.h"
#include "ntstatus.h"

// Forces 8-byte alignment on a member, as in the Windows layout. It is what puts IoControlCode at
// offset 24: the parameters start at 8, InputBufferLength is pushed to 16 and IoControlCode to 24.
#define POINTER_ALIGNMENT __attribute__((aligned(8)))
typedef CHAR CCHAR;

// ---------------------------------------------------------------------------------------------
// GUIDs and IUnknown

struct GUID {
    ULONG Data1;
    USHORT Data2;
    USHORT Data3;
    UCHAR Data4[8];
};
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;
typedef const GUID& REFGUID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;
typedef GUID IID;
typedef GUID CLSID;

// GUID has 4 + 2 + 2 + 8 = 16 bytes with no padding, so comparing the bytes is the same as
// comparing every field.
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
// Lets GUIDs be compared with == anywhere, including against the constants made by DEFINE_GUID.
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

// One definition per program whatever includes it, so INITGUID is not needed.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// Kernel-mode COM: results are NTSTATUS, no calling-convention words.
#define STDMETHODCALLTYPE
// STDMETHODIMP marks a method definition that returns NTSTATUS. STDMETHOD and STDMETHOD_ declare a
// virtual method, and appending PURE (= 0) makes it pure.
#define STDMETHODIMP NTSTATUS
#define STDMETHODIMP_(type) type
#define STDMETHOD(method) virtual NTSTATUS method
#define STDMETHOD_(type, method) virtual type method
#define PURE = 0
#define THIS_
// THIS fills an otherwise empty parameter list with void, and THIS_ vanishes before further
// parameters, since methods here reach the object through the C++ this.
#define THIS void
#define DECLARE_INTERFACE(iface) struct iface
#define DECLARE_INTERFACE_(iface, base) struct iface : public base

DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// The destructor is protected and not virtual, so an object cannot be deleted through an IUnknown
// pointer; its lifetime is left to AddRef and Release.
struct IUnknown {
    virtual NTSTATUS QueryInterface(REFIID iid, PVOID* object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
typedef IUnknown* PUNKNOWN;

// ---------------------------------------------------------------------------------------------
// Run-time library: memory, strings, version, debug output

#define RtlCopyMemory(d, s, n) std::memcpy((d), (s), (n))
#define RtlMoveMemory(d, s, n) std::memmove((d), (s), (n))
#define RtlFillMemory(d, n, v) std::memset((d), (v), (n))
#define RtlZeroMemory(d, n) std::memset((d), 0, (n))
#define RtlEqualMemory(a, b, n) (std::memcmp((a), (b), (n)) == 0)
// Unlike memcmp, this returns how many leading bytes match, so two blocks are equal when the
// result equals length. Comparing "abcd" with "abxd" over 4 bytes gives 2.
SIZE_T RtlCompareMemory(const VOID* a, const VOID* b, SIZE_T length);  // count of equal leading bytes

VOID RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source);
VOID RtlInitAnsiString(PANSI_STRING destination, PCSTR source);
LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive);
BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive);
VOID RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source);
NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING destination, PCWSTR source);
NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING destination, PCUNICODE_STRING source);
NTSTATUS RtlUnicodeStringToInteger(PCUNICODE_STRING string, ULONG base, PULONG value);
// To the system's ANSI code page, which is Windows-1252 in the model; characters it lacks become
// its default character '?'. Writes at most maxBytes bytes, no terminator.
NTSTATUS RtlUnicodeToMultiByteN(PCHAR out, ULONG maxBytes, PULONG bytesWritten, PCWCH unicode, ULONG unicodeBytes);
// Frees a string the system allocated (interface links); the buffer is paged pool.
VOID RtlFreeUnicodeString(PUNICODE_STRING string);

// The values rise with each release, so a larger constant names a later version when passed to
// RtlIsNtDdiVersionAvailable.
#define NTDDI_WINXP 0x05010000u
#define NTDDI_WS03 0x05020000u
#define NTDDI_VISTA 0x06000000u
#define NTDDI_WIN7 0x06010000u
#define NTDDI_WIN8 0x06020000u
#define NTDDI_WINBLUE 0x06030000u
#define NTDDI_WIN10 0x0A000000u
BOOLEAN RtlIsNtDdiVersionAvailable(ULONG version);

// Captured by the model line by line; returns the number of characters written.
ULONG DbgPrint(PCSTR format, ...);
// Takes a va_list so that variadic wrappers such as DbgPrintEx can forward their arguments.
// componentId and level take the DPFLTR values below.
ULONG vDbgPrintEx(ULONG componentId, ULONG level, PCSTR format, va_list args);
ULONG DbgPrintEx(ULONG componentId, ULONG level, PCSTR format, ...);
#define DPFLTR_IHVAUDIO_ID 80
#define DPFLTR_ERROR_LEVEL 0
#define DPFLTR_WARNING_LEVEL 1
#define DPFLTR_TRACE_LEVEL 2
#define DPFLTR_INFO_LEVEL 3
// Takes the whole argument list in its own parentheses: KdPrint(("n=%d", n)) becomes DbgPrint
// ("n=%d", n).
#define KdPrint(args) DbgPrint args
VOID DbgBreakPoint();
// A failed assertion is a kernel rule broken: it fails the running test.
VOID QyxAssertFailed(PCSTR expression, PCSTR file, ULONG line);
// The macro has no build condition, so the expression is evaluated in every build. When it is
// false, the macro passes the expression text, the file and the line.
#define ASSERT(e) ((e) ? (void)0 : QyxAssertFailed(#e, __FILE__, __LINE__))
#define NT_ASSERT(e) ASSERT(e)

// ---------------------------------------------------------------------------------------------
// IRQL and spin locks

typedef UCHAR KIRQL;
typedef KIRQL* PKIRQL;
// PASSIVE_LEVEL and LOW_LEVEL share 0. Code at DISPATCH_LEVEL (2) or above must not wait or touch
// paged memory.
#define PASSIVE_LEVEL 0
#define LOW_LEVEL 0
#define APC_LEVEL 1
#define DISPATCH_LEVEL 2
#define HIGH_LEVEL 15

KIRQL KeGetCurrentIrql();
// KeRaiseIrql stores the previous level in oldIrql, and that value is the one to hand back to
// KeLowerIrql.
VOID KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql);
VOID KeLowerIrql(KIRQL newIrql);
KIRQL KeRaiseIrqlToDpcLevel();

// Marks a routine that may be paged out: it must never run above APC_LEVEL. The model checks
// the IRQL on every call, as a checked build of Windows does.
VOID QyxPagedCodeCheck(PCSTR routine, PCSTR file, ULONG line);
#define PAGED_CODE() QyxPagedCodeCheck(__func__, __FILE__, __LINE__)

// A spin lock is a pointer-sized word. It must be initialised with KeInitializeSpinLock before the
// first acquire.
typedef ULONG_PTR KSPIN_LOCK;
typedef KSPIN_LOCK* PKSPIN_LOCK;

VOID KeInitializeSpinLock(PKSPIN_LOCK lock);
// KeAcquireSpinLock returns the previous IRQL through oldIrql, which must be passed to
// KeReleaseSpinLock. The AtDpcLevel and FromDpcLevel pair is for callers already at DISPATCH_LEVEL
// and leaves the IRQL alone.
VOID KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql);
VOID KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql);
VOID KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock);
VOID KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock);
BOOLEAN KeTestSpinLock(PKSPIN_LOCK lock);

struct KSPIN_LOCK_QUEUE {
    KSPIN_LOCK_QUEUE* volatile Next;
    PKSPIN_LOCK volatile Lock;
};
typedef KSPIN_LOCK_QUEUE* PKSPIN_LOCK_QUEUE;
// The queue handle is 8 + 8 + 1 bytes padded to 24. It lives on the acquiring caller's stack, and
// the same handle must reach the matching release, which restores OldIrql.
struct KLOCK_QUEUE_HANDLE {
    KSPIN_LOCK_QUEUE LockQueue;
    KIRQL OldIrql;
};
typedef KLOCK_QUEUE_HANDLE* PKLOCK_QUEUE_HANDLE;

VOID KeAcquireInStackQueuedSpinLock(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle);
VOID KeReleaseInStackQueuedSpinLock(PKLOCK_QUEUE_HANDLE handle);
VOID KeAcquireInStackQueuedSpinLockAtDpcLevel(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle);
VOID KeReleaseInStackQueuedSpinLockFromDpcLevel(PKLOCK_QUEUE_HANDLE handle);

// ---------------------------------------------------------------------------------------------
// Interlocked operations (full barriers)

LONG InterlockedIncrement(LONG volatile* target);
LONG InterlockedDecrement(LONG volatile* target);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);
// Stores exchange only if the target still equals comparand, and returns the value it found either
// way. The swap therefore succeeded exactly when the result equals comparand.
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
LONG InterlockedOr(LONG volatile* target, LONG value);
LONG InterlockedAnd(LONG volatile* target, LONG value);
LONG64 InterlockedIncrement64(LONG64 volatile* target);
LONG64 InterlockedDecrement64(LONG64 volatile* target);
LONG64 InterlockedExchange64(LONG64 volatile* target, LONG64 value);
LONG64 InterlockedExchangeAdd64(LONG64 volatile* target, LONG64 value);
LONG64 InterlockedCompareExchange64(LONG64 volatile* target, LONG64 exchange, LONG64 comparand);
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand);

// ---------------------------------------------------------------------------------------------
// Processes, threads and object references

typedef CCHAR KPROCESSOR_MODE;
// KernelMode is 0 and UserMode is 1; KPROCESSOR_MODE parameters take these values.
enum MODE { KernelMode, UserMode, MaximumMode };
typedef ULONG ACCESS_MASK;
typedef ACCESS_MASK* PACCESS_MASK;

#define DELETE 0x00010000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L
#define EVENT_QUERY_STATE 0x0001
#define EVENT_MODIFY_STATE 0x0002
// Adds up to 0x000F0000 | 0x00100000 | 0x3 = 0x001F0003.
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define THREAD_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFF)

// The thread and process types are only declared, so the driver handles them through pointers.
// Since ETHREAD and KTHREAD name one type, a PETHREAD passes wherever a PKTHREAD is expected.
struct _KTHREAD;  // the model's thread object
typedef _KTHREAD KTHREAD;
typedef _KTHREAD* PKTHREAD;
typedef _KTHREAD* PRKTHREAD;
typedef _KTHREAD ETHREAD;
typedef _KTHREAD* PETHREAD;
struct _KPROCESS;  // the model's process
typedef _KPROCESS KPROCESS;
typedef _KPROCESS* PKPROCESS;
typedef _KPROCESS* PRKPROCESS;
typedef _KPROCESS EPROCESS;
typedef _KPROCESS* PEPROCESS;
struct _OBJECT_TYPE;
typedef _OBJECT_TYPE* POBJECT_TYPE;

// Each object type is reached through a pointer to a pointer, so callers dereference it at the
// call, as in ObReferenceObjectByHandle(handle, access, *ExEventObjectType, KernelMode, &object,
// nullptr).
extern POBJECT_TYPE* ExEventObjectType;
extern POBJECT_TYPE* PsThreadType;
extern POBJECT_TYPE* IoFileObjectType;
extern POBJECT_TYPE* IoDeviceObjectType;
extern POBJECT_TYPE* ExCallbackObjectType;

struct OBJECT_HANDLE_INFORMATION {
    ULONG HandleAttributes;
    ACCESS_MASK GrantedAccess;
};
typedef OBJECT_HANDLE_INFORMATION* POBJECT_HANDLE_INFORMATION;

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK desiredAccess, POBJECT_TYPE objectType,
                                   KPROCESSOR_MODE accessMode, PVOID* object,
                                   POBJECT_HANDLE_INFORMATION handleInformation);
// Each reference taken here or by ObReferenceObjectByHandle must be balanced by exactly one
// ObDereferenceObject; otherwise the object outlives its last user.
LONG_PTR ObfReferenceObject(PVOID object);
LONG_PTR ObfDereferenceObject(PVOID object);
#define ObReferenceObject(o) ObfReferenceObject(o)
#define ObDereferenceObject(o) ObfDereferenceObject(o)
NTSTATUS ZwClose(HANDLE handle);

PKTHREAD KeGetCurrentThread();
PETHREAD PsGetCurrentThread();
PEPROCESS PsGetCurrentProcess();
PEPROCESS IoGetCurrentProcess();
HANDLE PsGetCurrentProcessId();
HANDLE PsGetCurrentThreadId();

typedef LONG KPRIORITY;
#define LOW_PRIORITY 0
#define LOW_REALTIME_PRIORITY 16
#define HIGH_PRIORITY 31
KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority);
KPRIORITY KeQueryPriorityThread(PKTHREAD thread);

// Thread entry point for PsCreateSystemThread; it receives the startContext given there.
typedef VOID KSTART_ROUTINE(PVOID startContext);
typedef KSTART_ROUTINE* PKSTART_ROUTINE;
struct CLIENT_ID {
    HANDLE UniqueProcess;
    HANDLE UniqueThread;
};
typedef CLIENT_ID* PCLIENT_ID;

// The thread runs at PASSIVE_LEVEL; its object is signalled when it ends.
NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ULONG desiredAccess, POBJECT_ATTRIBUTES objectAttributes,
                              HANDLE processHandle, PCLIENT_ID clientId, PKSTART_ROUTINE startRoutine,
                              PVOID startContext);
// Ends the calling system thread and does not return, so code after the call never runs.
[[noreturn]] NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus);

// ---------------------------------------------------------------------------------------------
// Dispatcher objects and waits

struct DISPATCHER_HEADER {
    UCHAR Type;
    UCHAR Signalling;
    UCHAR Size;
    UCHAR Reserved1;
    LONG SignalState;
    LIST_ENTRY WaitListHead;
};

// A NotificationEvent stays signalled and releases every waiter until it is cleared. A
// SynchronizationEvent releases one waiter and resets itself.
enum EVENT_TYPE { NotificationEvent, SynchronizationEvent };
enum TIMER_TYPE { NotificationTimer, SynchronizationTimer };
enum WAIT_TYPE { WaitAll, WaitAny };
enum KWAIT_REASON { Executive = 0, UserRequest = 6, WrExecutive = 7 };
typedef LONG KPRIORITY_INCREMENT;
#define IO_NO_INCREMENT 0
#define EVENT_INCREMENT 1
#define IO_SOUND_INCREMENT 8
#define SEMAPHORE_INCREMENT 1

struct KEVENT {
    DISPATCHER_HEADER Header;
};
typedef KEVENT* PKEVENT;
typedef KEVENT* PRKEVENT;

// 24 header bytes, 16 for the list entry, 8 for the owner and two one-byte flags padded to 8 give
// the 56 bytes checked at the end of this header.
struct KMUTEX {
    DISPATCHER_HEADER Header;  // SignalState 1 free, <= 0 owned (minus the recursion depth)
    LIST_ENTRY MutantListEntry;
    PKTHREAD OwnerThread;
    BOOLEAN Abandoned;
    UCHAR ApcDisable;
};
typedef KMUTEX* PKMUTEX;
typedef KMUTEX* PRKMUTEX;
typedef KMUTEX KMUTANT;

VOID KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state);
// Returns the previous signal state. Passing wait TRUE promises that a wait call follows at once.
LONG KeSetEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN wait);
VOID KeClearEvent(PRKEVENT event);
LONG KeResetEvent(PRKEVENT event);
LONG KeReadStateEvent(PRKEVENT event);

VOID KeInitializeMutex(PRKMUTEX mutex, ULONG level);
LONG KeReleaseMutex(PRKMUTEX mutex, BOOLEAN wait);
LONG KeReadStateMutex(PRKMUTEX mutex);

// A null timeout waits for ever, 0 polls, negative is relative and positive absolute system
// time, both in 100 ns units on the model's virtual clock.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON waitReason, KPROCESSOR_MODE waitMode, BOOLEAN alertable,
                               PLARGE_INTEGER timeout);
// Up to THREAD_WAIT_OBJECTS objects can be waited on without a waitBlockArray. From 4 up to
// MAXIMUM_WAIT_OBJECTS, the caller supplies one KWAIT_BLOCK per object.
#define THREAD_WAIT_OBJECTS 3
#define MAXIMUM_WAIT_OBJECTS 64
struct KWAIT_BLOCK {
    LIST_ENTRY WaitListEntry;
    UCHAR WaitType;
    UCHAR BlockState;
    USHORT WaitKey;
    LONG SpareLong;
    PVOID Thread;
    PVOID Object;
    PVOID SparePtr;
};
typedef KWAIT_BLOCK* PKWAIT_BLOCK;
// The timeout follows the KeWaitForSingleObject rules: -10000000 waits at most 10,000,000 × 100 ns
// = 1 second from now.
NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID object[], WAIT_TYPE waitType, KWAIT_REASON waitReason,
                                  KPROCESSOR_MODE waitMode, BOOLEAN alertable, PLARGE_INTEGER timeout,
                                  PKWAIT_BLOCK waitBlockArray);
// interval uses the same units and sign rule, so a negative value such as -100000 sleeps for 10
// ms.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE waitMode, BOOLEAN alertable, PLARGE_INTEGER interval);

// ---------------------------------------------------------------------------------------------
// Pool

enum POOL_TYPE {
    NonPagedPool = 0,
    NonPagedPoolExecute = NonPagedPool,
    PagedPool = 1,
    NonPagedPoolMustSucceed = 2,
    NonPagedPoolCacheAligned = 4,
    PagedPoolCacheAligned = 5,
    NonPagedPoolNx = 512,
    NonPagedPoolNxCacheAligned = NonPagedPoolNx + 4,
};

// Every block is freed once. A tagged block goes back through ExFreePoolWithTag with the same tag
// it was allocated with.
PVOID ExAllocatePoolWithTag(POOL_TYPE poolType, SIZE_T numberOfBytes, ULONG tag);
PVOID ExAllocatePool(POOL_TYPE poolType, SIZE_T numberOfBytes);
VOID ExFreePool(PVOID block);
VOID ExFreePoolWithTag(PVOID block, ULONG tag);

// Has the same signature as ExAllocatePoolWithTag, so a lookaside list can take that function or a
// driver's own allocator.
typedef PVOID ALLOCATE_FUNCTION(POOL_TYPE poolType, SIZE_T numberOfBytes, ULONG tag);
typedef ALLOCATE_FUNCTION* PALLOCATE_FUNCTION;
typedef VOID FREE_FUNCTION(PVOID buffer);
typedef FREE_FUNCTION* PFREE_FUNCTION;

// Every allocation goes to the pool (the model keeps no cache), so leaks and use after free
// of lookaside entries show up like any other block's.
struct NPAGED_LOOKASIDE_LIST {
    // The fields add up to 128 bytes on x64. ListHead takes eight, the depths, counters, type, tag
    // and size reach 40, and the two function pointers reach 56. ListEntry, two counters, Future
    // and Lock follow, then 32 reserved bytes.
    SINGLE_LIST_ENTRY ListHead;
    USHORT Depth;
    USHORT MaximumDepth;
    ULONG TotalAllocates;
    ULONG AllocateMisses;
    ULONG TotalFrees;
    ULONG FreeMisses;
    POOL_TYPE Type;
    ULONG Tag;
    ULONG Size;
    PALLOCATE_FUNCTION Allocate;
    PFREE_FUNCTION Free;
    LIST_ENTRY ListEntry;
    ULONG LastTotalAllocates;
    ULONG LastAllocateMisses;
    ULONG Future[2];
    KSPIN_LOCK Lock;
    ULONG_PTR Reserved[4];
};
typedef NPAGED_LOOKASIDE_LIST* PNPAGED_LOOKASIDE_LIST;
#define POOL_NX_ALLOCATION 512

// size is the fixed entry size and tag marks every entry. Each entry taken from the list goes back
// with ExFreeToNPagedLookasideList before ExDeleteNPagedLookasideList is called.
VOID ExInitializeNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside, PALLOCATE_FUNCTION allocate, PFREE_FUNCTION free,
                                     ULONG flags, SIZE_T size, ULONG tag, USHORT depth);
VOID ExDeleteNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside);
PVOID ExAllocateFromNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside);
VOID ExFreeToNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside, PVOID entry);

// ---------------------------------------------------------------------------------------------
// Time, timers and DPCs (on the model's virtual clock)

LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER performanceFrequency);
VOID KeQuerySystemTime(PLARGE_INTEGER currentTime);
VOID KeQuerySystemTimePrecise(PLARGE_INTEGER currentTime);
// Interrupt time counts 100 ns units, so one second is 10,000,000.
ULONGLONG KeQueryInterruptTime();
VOID KeQueryTickCount(PLARGE_INTEGER tickCount);
// The tick count times this increment gives 100 ns units: 64 ticks at an increment of 156250 is
// 10,000,000, which is one second.
ULONG KeQueryTimeIncrement();
// Requests (SetResolution TRUE) and releases (FALSE) are counted per calling device.
ULONG ExSetTimerResolution(ULONG desiredTime, BOOLEAN setResolution);

// Declared ahead so the deferred-routine type can take a PKDPC before the structure body appears.
struct KDPC;
typedef KDPC* PKDPC;
typedef KDPC* PRKDPC;
typedef VOID KDEFERRED_ROUTINE(PKDPC dpc, PVOID deferredContext, PVOID systemArgument1, PVOID systemArgument2);
typedef KDEFERRED_ROUTINE* PKDEFERRED_ROUTINE;

// Eight bytes of type, importance, number and reserved, then the list link, history, routine,
// context, two arguments and DpcData, give 64 bytes.
struct KDPC {
    UCHAR Type;
    UCHAR Importance;
    USHORT Number;
    ULONG Reserved;
    SINGLE_LIST_ENTRY DpcListEntry;
    KAFFINITY ProcessorHistory;
    PKDEFERRED_ROUTINE DeferredRoutine;
    PVOID DeferredContext;
    PVOID SystemArgument1;
    PVOID SystemArgument2;
    PVOID DpcData;  // non-null while queued
};

// Header 24, DueTime 8, list entry 16, DPC pointer 8, and processor and period at 4 each: 64
// bytes.
struct KTIMER {
    DISPATCHER_HEADER Header;
    ULARGE_INTEGER DueTime;  // virtual interrupt time, 100 ns
    LIST_ENTRY TimerListEntry;
    PKDPC Dpc;
    ULONG Processor;
    ULONG Period;  // ms
};
typedef KTIMER* PKTIMER;

VOID KeInitializeDpc(PRKDPC dpc, PKDEFERRED_ROUTINE deferredRoutine, PVOID deferredContext);
// Returns FALSE when the DPC is already queued, and the earlier system arguments are kept. A DPC
// initialised once can be queued again after it has run.
BOOLEAN KeInsertQueueDpc(PRKDPC dpc, PVOID systemArgument1, PVOID systemArgument2);
BOOLEAN KeRemoveQueueDpc(PRKDPC dpc);
// Returns only after every queued DPC has run, so it comes before freeing memory that a DPC
// routine still uses.
VOID KeFlushQueuedDpcs();

VOID KeInitializeTimer(PKTIMER timer);
VOID KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type);
// A negative dueTime is relative, in 100 ns units. The result is TRUE when the timer was already
// set and is being restarted. With KeSetTimerEx, dueTime -100000 and period 10 fire first after 10
// ms and then every 10 ms, while period 0 fires once.
BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc);
BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG period, PKDPC dpc);
// Returns TRUE if the timer was still set. A DPC that the timer already queued is not withdrawn by
// this call.
BOOLEAN KeCancelTimer(PKTIMER timer);
BOOLEAN KeReadStateTimer(PKTIMER timer);

// ---------------------------------------------------------------------------------------------
// Callback objects

struct _CALLBACK_OBJECT;
typedef _CALLBACK_OBJECT CALLBACK_OBJECT;
typedef _CALLBACK_OBJECT* PCALLBACK_OBJECT;
typedef VOID CALLBACK_FUNCTION(PVOID callbackContext, PVOID argument1, PVOID argument2);
typedef CALLBACK_FUNCTION* PCALLBACK_FUNCTION;

// With create FALSE, only an existing callback object is opened. allowMultipleCallbacks decides
// whether more than one function may register.
NTSTATUS ExCreateCallback(PCALLBACK_OBJECT* callbackObject, POBJECT_ATTRIBUTES objectAttributes, BOOLEAN create,
                          BOOLEAN allowMultipleCallbacks);
// The returned registration is what ExUnregisterCallback takes; null means the registration
// failed.
PVOID ExRegisterCallback(PCALLBACK_OBJECT callbackObject, PCALLBACK_FUNCTION callbackFunction, PVOID callbackContext);
VOID ExUnregisterCallback(PVOID callbackRegistration);
// Calls each registered function with its own context and the two arguments given here.
VOID ExNotifyCallback(PVOID callbackObject, PVOID argument1, PVOID argument2);

// ---------------------------------------------------------------------------------------------
// I/O: objects, IRPs, stack locations

struct DEVICE_OBJECT;
struct DRIVER_OBJECT;
struct FILE_OBJECT;
struct IRP;
struct IO_STACK_LOCATION;
struct MDL;
typedef DEVICE_OBJECT* PDEVICE_OBJECT;
typedef DRIVER_OBJECT* PDRIVER_OBJECT;
typedef FILE_OBJECT* PFILE_OBJECT;
typedef IRP* PIRP;
typedef IO_STACK_LOCATION* PIO_STACK_LOCATION;
typedef MDL* PMDL;
typedef ULONG DEVICE_TYPE;
typedef LARGE_INTEGER PHYSICAL_ADDRESS;
typedef LARGE_INTEGER* PPHYSICAL_ADDRESS;

// Status and Pointer share the first 8 bytes, and Information usually carries the count of bytes
// transferred; 16 bytes in all.
struct IO_STATUS_BLOCK {
    union {
        NTSTATUS Status;
        PVOID Pointer;
    };
    ULONG_PTR Information;
};
typedef IO_STATUS_BLOCK* PIO_STATUS_BLOCK;

typedef NTSTATUS DRIVER_INITIALIZE(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath);
typedef DRIVER_INITIALIZE* PDRIVER_INITIALIZE;
typedef NTSTATUS DRIVER_ADD_DEVICE(PDRIVER_OBJECT driverObject, PDEVICE_OBJECT physicalDeviceObject);
typedef DRIVER_ADD_DEVICE* PDRIVER_ADD_DEVICE;
typedef NTSTATUS DRIVER_DISPATCH(PDEVICE_OBJECT deviceObject, PIRP irp);
typedef DRIVER_DISPATCH* PDRIVER_DISPATCH;
typedef VOID DRIVER_UNLOAD(PDRIVER_OBJECT driverObject);
typedef DRIVER_UNLOAD* PDRIVER_UNLOAD;
typedef VOID DRIVER_STARTIO(PDEVICE_OBJECT deviceObject, PIRP irp);
typedef DRIVER_STARTIO* PDRIVER_STARTIO;
typedef VOID DRIVER_CANCEL(PDEVICE_OBJECT deviceObject, PIRP irp);
typedef DRIVER_CANCEL* PDRIVER_CANCEL;
typedef NTSTATUS IO_COMPLETION_ROUTINE(PDEVICE_OBJECT deviceObject, PIRP irp, PVOID context);
typedef IO_COMPLETION_ROUTINE* PIO_COMPLETION_ROUTINE;

// Major codes index DRIVER_OBJECT::MajorFunction, which has IRP_MJ_MAXIMUM_FUNCTION + 1 = 28
// slots.
#define IRP_MJ_CREATE 0x00
#define IRP_MJ_CREATE_NAMED_PIPE 0x01
#define IRP_MJ_CLOSE 0x02
#define IRP_MJ_READ 0x03
#define IRP_MJ_WRITE 0x04
#define IRP_MJ_QUERY_INFORMATION 0x05
#define IRP_MJ_SET_INFORMATION 0x06
#define IRP_MJ_FLUSH_BUFFERS 0x09
#define IRP_MJ_DEVICE_CONTROL 0x0e
#define IRP_MJ_INTERNAL_DEVICE_CONTROL 0x0f
#define IRP_MJ_SHUTDOWN 0x10
#define IRP_MJ_CLEANUP 0x12
#define IRP_MJ_POWER 0x16
#define IRP_MJ_SYSTEM_CONTROL 0x17
#define IRP_MJ_PNP 0x1b
#define IRP_MJ_MAXIMUM_FUNCTION 0x1b

#define IRP_MN_START_DEVICE 0x00
#define IRP_MN_QUERY_REMOVE_DEVICE 0x01
#define IRP_MN_REMOVE_DEVICE 0x02
#define IRP_MN_CANCEL_REMOVE_DEVICE 0x03
#define IRP_MN_STOP_DEVICE 0x04
#define IRP_MN_QUERY_STOP_DEVICE 0x05
#define IRP_MN_CANCEL_STOP_DEVICE 0x06
#define IRP_MN_QUERY_DEVICE_RELATIONS 0x07
#define IRP_MN_QUERY_INTERFACE 0x08
#define IRP_MN_QUERY_CAPABILITIES 0x09
#define IRP_MN_QUERY_RESOURCES 0x0A
#define IRP_MN_QUERY_RESOURCE_REQUIREMENTS 0x0B
#define IRP_MN_QUERY_PNP_DEVICE_STATE 0x14
#define IRP_MN_SURPRISE_REMOVAL 0x17

#define IRP_MN_WAIT_WAKE 0x00
#define IRP_MN_POWER_SEQUENCE 0x01
#define IRP_MN_SET_POWER 0x02
#define IRP_MN_QUERY_POWER 0x03

#define FILE_DEVICE_UNKNOWN 0x00000022
#define FILE_DEVICE_SOUND 0x0000001d
#define FILE_DEVICE_KS 0x0000002f
#define FILE_DEVICE_BUS_EXTENDER 0x0000002a
#define FILE_DEVICE_USB FILE_DEVICE_UNKNOWN
#define FILE_DEVICE_SECURE_OPEN 0x00000100
#define FILE_AUTOGENERATED_DEVICE_NAME 0x00000080

#define METHOD_BUFFERED 0
#define METHOD_IN_DIRECT 1
#define METHOD_OUT_DIRECT 2
#define METHOD_NEITHER 3
#define FILE_ANY_ACCESS 0
#define FILE_READ_ACCESS 0x0001
#define FILE_WRITE_ACCESS 0x0002
// Packs device type, access, function and method. CTL_CODE(FILE_DEVICE_KS, 1, METHOD_NEITHER,
// FILE_ANY_ACCESS) is 0x2F0000 | 0 | 0x4 | 3 = 0x2F0007, and the two helpers below read back 0x2F
// and 3.
#define CTL_CODE(deviceType, function, method, access) \
    (((deviceType) << 16) | ((access) << 14) | ((function) << 2) | (method))
#define DEVICE_TYPE_FROM_CTL_CODE(code) (((ULONG)((code)&0xffff0000)) >> 16)
#define METHOD_FROM_CTL_CODE(code) ((ULONG)((code)&3))

// Device flags. DO_DEVICE_INITIALIZING has to be cleared once AddDevice has finished setting up a
// new device.
#define DO_BUFFERED_IO 0x00000004
#define DO_EXCLUSIVE 0x00000008
#define DO_DIRECT_IO 0x00000010
#define DO_DEVICE_INITIALIZING 0x00000080
#define DO_POWER_PAGABLE 0x00002000
#define DO_POWER_INRUSH 0x00004000

#define IO_TYPE_DEVICE 3
#define IO_TYPE_DRIVER 4
#define IO_TYPE_FILE 5
#define IO_TYPE_IRP 6

// Control bits of a stack location. SL_PENDING_RETURNED is set by IoMarkIrpPending, and the three
// SL_INVOKE bits are set by IoSetCompletionRoutine.
#define SL_PENDING_RETURNED 0x01
#define SL_ERROR_RETURNED 0x02
#define SL_INVOKE_ON_CANCEL 0x20
#define SL_INVOKE_ON_SUCCESS 0x40
#define SL_INVOKE_ON_ERROR 0x80

// D0 is 1 and D3 is 4; 0 means unspecified.
enum DEVICE_POWER_STATE {
    PowerDeviceUnspecified = 0,
    PowerDeviceD0,
    PowerDeviceD1,
    PowerDeviceD2,
    PowerDeviceD3,
    PowerDeviceMaximum
};
typedef DEVICE_POWER_STATE* PDEVICE_POWER_STATE;
enum SYSTEM_POWER_STATE {
    PowerSystemUnspecified = 0,
    PowerSystemWorking,
    PowerSystemSleeping1,
    PowerSystemSleeping2,
    PowerSystemSleeping3,
    PowerSystemHibernate,
    PowerSystemShutdown,
    PowerSystemMaximum
};
typedef SYSTEM_POWER_STATE* PSYSTEM_POWER_STATE;
enum POWER_STATE_TYPE { SystemPowerState = 0, DevicePowerState };
// Four bytes holding either kind of state; the matching POWER_STATE_TYPE tells which member is
// valid.
union POWER_STATE {
    SYSTEM_POWER_STATE SystemState;
    DEVICE_POWER_STATE DeviceState;
};
typedef POWER_STATE* PPOWER_STATE;
enum POWER_ACTION {
    PowerActionNone = 0,
    PowerActionReserved,
    PowerActionSleep,
    PowerActionHibernate,
    PowerActionShutdown,
    PowerActionShutdownReset,
    PowerActionShutdownOff,
    PowerActionWarmEject,
    PowerActionDisplayOff
};

// 23 named one-bit flags plus 9 reserved bits fill one ULONG. With DeviceState indexed by
// SYSTEM_POWER_STATE (7 entries), the structure comes to 64 bytes.
struct DEVICE_CAPABILITIES {
    USHORT Size;
    USHORT Version;
    ULONG DeviceD1 : 1;
    ULONG DeviceD2 : 1;
    ULONG LockSupported : 1;
    ULONG EjectSupported : 1;
    ULONG Removable : 1;
    ULONG DockDevice : 1;
    ULONG UniqueID : 1;
    ULONG SilentInstall : 1;
    ULONG RawDeviceOK : 1;
    ULONG SurpriseRemovalOK : 1;
    ULONG WakeFromD0 : 1;
    ULONG WakeFromD1 : 1;
    ULONG WakeFromD2 : 1;
    ULONG WakeFromD3 : 1;
    ULONG HardwareDisabled : 1;
    ULONG NonDynamic : 1;
    ULONG WarmEjectSupported : 1;
    ULONG NoDisplayInUI : 1;
    ULONG Reserved1 : 1;
    ULONG WakeFromInterrupt : 1;
    ULONG SecureDevice : 1;
    ULONG ChildOfVgaEnabledBridge : 1;
    ULONG DecodeIoOnBoot : 1;
    ULONG Reserved : 9;
    ULONG Address;
    ULONG UINumber;
    DEVICE_POWER_STATE DeviceState[PowerSystemMaximum];
    SYSTEM_POWER_STATE SystemWake;
    DEVICE_POWER_STATE DeviceWake;
    ULONG D1Latency;
    ULONG D2Latency;
    ULONG D3Latency;
};
typedef DEVICE_CAPABILITIES* PDEVICE_CAPABILITIES;

// Resources: a USB function has none, so the start IRP carries an empty list.
struct CM_RESOURCE_LIST {
    ULONG Count;
};
typedef CM_RESOURCE_LIST* PCM_RESOURCE_LIST;

typedef VOID INTERFACE_REFERENCE(PVOID context);
typedef INTERFACE_REFERENCE* PINTERFACE_REFERENCE;
typedef VOID INTERFACE_DEREFERENCE(PVOID context);
typedef INTERFACE_DEREFERENCE* PINTERFACE_DEREFERENCE;
// A bus fills in Size and Version for the interface it returns. InterfaceReference and
// InterfaceDereference are called with Context to keep the provider alive; the base structure is
// 32 bytes.
struct INTERFACE {
    USHORT Size;
    USHORT Version;
    PVOID Context;
    PINTERFACE_REFERENCE InterfaceReference;
    PINTERFACE_DEREFERENCE InterfaceDereference;
};
typedef INTERFACE* PINTERFACE;

enum DEVICE_RELATION_TYPE { BusRelations, EjectionRelations, PowerRelations, RemovalRelations, TargetDeviceRelation };

// Four control bytes come first, then a 32-byte parameter union at offset 8, then the device,
// file, completion routine and context pointers: 72 bytes. Only the union member for the
// MajorFunction and MinorFunction in use is meaningful.
struct IO_STACK_LOCATION {
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    UCHAR Flags;
    UCHAR Control;
    union {
        struct {
            PVOID SecurityContext;
            ULONG Options;
            // POINTER_ALIGNMENT pushes FileAttributes to offset 16 and EaLength to 24 within the
            // union, matching the Windows layout.
            USHORT POINTER_ALIGNMENT FileAttributes;
            USHORT ShareAccess;
            ULONG POINTER_ALIGNMENT EaLength;
        } Create;
        struct {
            ULONG Length;
            ULONG POINTER_ALIGNMENT Key;
            LARGE_INTEGER ByteOffset;
        } Read;
        struct {
            ULONG Length;
            ULONG POINTER_ALIGNMENT Key;
            LARGE_INTEGER ByteOffset;
        } Write;
        struct {
            ULONG OutputBufferLength;
            ULONG POINTER_ALIGNMENT InputBufferLength;
            ULONG POINTER_ALIGNMENT IoControlCode;
            PVOID Type3InputBuffer;
        } DeviceIoControl;
        struct {
            DEVICE_RELATION_TYPE Type;
        } QueryDeviceRelations;
        struct {
            const GUID* InterfaceType;
            USHORT Size;
            USHORT Version;
            PINTERFACE Interface;
            PVOID InterfaceSpecificData;
        } QueryInterface;
        struct {
            PDEVICE_CAPABILITIES Capabilities;
        } DeviceCapabilities;
        struct {
            PCM_RESOURCE_LIST AllocatedResources;
            PCM_RESOURCE_LIST AllocatedResourcesTranslated;
        } StartDevice;
        struct {
            ULONG SystemContext;
            POWER_STATE_TYPE POINTER_ALIGNMENT Type;
            POWER_STATE POINTER_ALIGNMENT State;
            POWER_ACTION POINTER_ALIGNMENT ShutdownType;
        } Power;
        struct {
            PVOID Argument1;
            PVOID Argument2;
            PVOID Argument3;
            PVOID Argument4;
        } Others;
    } Parameters;
    PDEVICE_OBJECT DeviceObject;
    PFILE_OBJECT FileObject;
    PIO_COMPLETION_ROUTINE CompletionRoutine;
    PVOID Context;
};

// Next and the two shorts, padded to 16, are followed by Process, MappedSystemVa, StartVa, and the
// byte count and offset: 48 bytes.
struct MDL {
    MDL* Next;
    CSHORT Size;
    CSHORT MdlFlags;
    PEPROCESS Process;
    PVOID MappedSystemVa;
    PVOID StartVa;
    ULONG ByteCount;
    ULONG ByteOffset;
};
#define MDL_MAPPED_TO_SYSTEM_VA 0x0001
#define MDL_PAGES_LOCKED 0x0002
#define MDL_SOURCE_IS_NONPAGED_POOL 0x0004
#define MDL_ALLOCATED_FIXED_SIZE 0x0008
#define MDL_PARTIAL 0x0010
#define MDL_IO_SPACE 0x0800

struct KDEVICE_QUEUE_ENTRY {
    LIST_ENTRY DeviceListEntry;
    ULONG SortKey;
    BOOLEAN Inserted;
};
// Only reserves the 0x58 bytes an APC takes, so the IRP tail union keeps its Windows size.
struct KAPC {
    UCHAR Body[0x58];
};

typedef VOID IO_APC_ROUTINE(PVOID apcContext, PIO_STATUS_BLOCK ioStatusBlock, ULONG reserved);
typedef IO_APC_ROUTINE* PIO_APC_ROUTINE;

// 208 bytes laid out as on x64. The header fields and ThreadListEntry put IoStatus at 0x30. The
// tail starts at 120, so CurrentStackLocation sits at 0xB8, and the 88-byte Apc member ends the
// tail union at 208.
struct IRP {
    CSHORT Type;
    USHORT Size;
    PMDL MdlAddress;
    ULONG Flags;
    union {
        IRP* MasterIrp;
        LONG IrpCount;
        PVOID SystemBuffer;
    } AssociatedIrp;
    LIST_ENTRY ThreadListEntry;
    IO_STATUS_BLOCK IoStatus;
    KPROCESSOR_MODE RequestorMode;
    BOOLEAN PendingReturned;
    CHAR StackCount;
    CHAR CurrentLocation;
    BOOLEAN Cancel;
    KIRQL CancelIrql;
    CCHAR ApcEnvironment;
    UCHAR AllocationFlags;
    PIO_STATUS_BLOCK UserIosb;
    PKEVENT UserEvent;
    union {
        struct {
            PIO_APC_ROUTINE UserApcRoutine;
            PVOID UserApcContext;
        } AsynchronousParameters;
        LARGE_INTEGER AllocationSize;
    } Overlay;
    PDRIVER_CANCEL CancelRoutine;
    PVOID UserBuffer;
    union {
        struct {
            union {
                KDEVICE_QUEUE_ENTRY DeviceQueueEntry;
                struct {
                    PVOID DriverContext[4];
                };
            };
            PETHREAD Thread;
            PCHAR AuxiliaryBuffer;
            struct {
                LIST_ENTRY ListEntry;
                union {
                    // Points at the current stack location; the helpers below move it and
                    // CurrentLocation together.
                    IO_STACK_LOCATION* CurrentStackLocation;
                    ULONG PacketType;
                };
            };
            PFILE_OBJECT OriginalFileObject;
        } Overlay;
        KAPC Apc;
        PVOID CompletionKey;
    } Tail;
};

#define IRP_BUFFERED_IO 0x00000010
#define IRP_DEALLOCATE_BUFFER 0x00000020
#define IRP_INPUT_OPERATION 0x00000040

// DriverEntry sets AddDevice, for the PnP manager to call for each new device.
struct DRIVER_EXTENSION {
    DRIVER_OBJECT* DriverObject;
    PDRIVER_ADD_DEVICE AddDevice;
    ULONG Count;
    UNICODE_STRING ServiceKeyName;
};
typedef DRIVER_EXTENSION* PDRIVER_EXTENSION;

struct DRIVER_OBJECT {
    CSHORT Type;
    CSHORT Size;
    PDEVICE_OBJECT DeviceObject;
    ULONG Flags;
    PVOID DriverStart;
    ULONG DriverSize;
    PVOID DriverSection;
    PDRIVER_EXTENSION DriverExtension;
    UNICODE_STRING DriverName;
    PUNICODE_STRING HardwareDatabase;
    PVOID FastIoDispatch;
    PDRIVER_INITIALIZE DriverInit;
    PDRIVER_STARTIO DriverStartIo;
    PDRIVER_UNLOAD DriverUnload;
    // Indexed by the IRP_MJ code; each slot holds the dispatch routine for that major function.
    PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
};

// Aligned to 16 and 336 bytes long. The header fields and pointers up to Vpb put DeviceExtension
// at offset 0x40.
struct alignas(16) DEVICE_OBJECT {
    CSHORT Type;
    USHORT Size;
    LONG ReferenceCount;
    DRIVER_OBJECT* DriverObject;
    DEVICE_OBJECT* NextDevice;
    DEVICE_OBJECT* AttachedDevice;
    IRP* CurrentIrp;
    PVOID Timer;
    ULONG Flags;
    ULONG Characteristics;
    PVOID Vpb;
    // Points at the deviceExtensionSize bytes requested in IoCreateDevice.
    PVOID DeviceExtension;
    DEVICE_TYPE DeviceType;
    CCHAR StackSize;
    union {
        LIST_ENTRY ListEntry;
        UCHAR Wcb[0x48];
    } Queue;
    ULONG AlignmentRequirement;
    UCHAR DeviceQueue[0x28];
    KDPC Dpc;
    ULONG ActiveThreadCount;
    PVOID SecurityDescriptor;
    KEVENT DeviceLock;
    USHORT SectorSize;
    USHORT Spare1;
    PVOID DeviceObjectExtension;  // the model's own record of the device
    PVOID Reserved;
};

// 216 bytes, with FileName at 0x58. FsContext and FsContext2 hold the driver's own per-open data.
struct FILE_OBJECT {
    CSHORT Type;
    CSHORT Size;
    PDEVICE_OBJECT DeviceObject;
    PVOID Vpb;
    PVOID FsContext;
    PVOID FsContext2;
    PVOID SectionObjectPointer;
    PVOID PrivateCacheMap;
    NTSTATUS FinalStatus;
    FILE_OBJECT* RelatedFileObject;
    BOOLEAN LockOperation;
    BOOLEAN DeletePending;
    BOOLEAN ReadAccess;
    BOOLEAN WriteAccess;
    BOOLEAN DeleteAccess;
    BOOLEAN SharedRead;
    BOOLEAN SharedWrite;
    BOOLEAN SharedDelete;
    ULONG Flags;
    UNICODE_STRING FileName;
    LARGE_INTEGER CurrentByteOffset;
    ULONG Waiters;
    ULONG Busy;
    PVOID LastLock;
    KEVENT Lock;
    KEVENT Event;
    PVOID CompletionContext;
    KSPIN_LOCK IrpListLock;
    LIST_ENTRY IrpList;
    PVOID FileObjectExtension;
};

// Devices and stacks.
NTSTATUS IoCreateDevice(PDRIVER_OBJECT driverObject, ULONG deviceExtensionSize, PUNICODE_STRING deviceName,
                        DEVICE_TYPE deviceType, ULONG deviceCharacteristics, BOOLEAN exclusive,
                        PDEVICE_OBJECT* deviceObject);
// IoAttachDeviceToDeviceStack returns the device that was on top before, which is where this
// device forwards IRPs, or null when attaching failed.
VOID IoDeleteDevice(PDEVICE_OBJECT deviceObject);
PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT sourceDevice, PDEVICE_OBJECT targetDevice);
VOID IoDetachDevice(PDEVICE_OBJECT targetDevice);
// IoGetAttachedDeviceReference takes a reference that the caller releases with
// ObDereferenceObject; IoGetAttachedDevice takes none.
PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT deviceObject);
PDEVICE_OBJECT IoGetAttachedDevice(PDEVICE_OBJECT deviceObject);
PDRIVER_EXTENSION IoGetDriverExtension(PDRIVER_OBJECT driverObject);

// IRPs.
PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN chargeQuota);
VOID IoFreeIrp(PIRP irp);
// IoReuseIrp prepares an IRP from IoAllocateIrp for another request, with the given status.
// IoInitializeIrp needs a packetSize from IoSizeOfIrp for the same stackSize.
VOID IoReuseIrp(PIRP irp, NTSTATUS status);
VOID IoInitializeIrp(PIRP irp, USHORT packetSize, CCHAR stackSize);
USHORT IoSizeOfIrp(CCHAR stackSize);
NTSTATUS IofCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp);
#define IoCallDriver(d, i) IofCallDriver(d, i)
// Completion hands the IRP back to its owner, so the completing driver must not touch it
// afterwards.
VOID IofCompleteRequest(PIRP irp, KPRIORITY priorityBoost);
#define IoCompleteRequest(i, b) IofCompleteRequest(i, b)
// Sets Cancel and calls the cancel routine if one is set, returning TRUE only in that case.
BOOLEAN IoCancelIrp(PIRP irp);
VOID IoAcquireCancelSpinLock(PKIRQL irql);
VOID IoReleaseCancelSpinLock(KIRQL irql);
// Exchanges the cancel routine and returns the old one. A null result when clearing means
// cancellation has already taken the routine and will complete the IRP.
PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL cancelRoutine);
BOOLEAN IoIs32bitProcess(PIRP irp);
// The built IRP belongs to the I/O manager: on completion it fills ioStatusBlock and signals
// event, and the caller does not free it.
PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT deviceObject, PVOID inputBuffer,
                                   ULONG inputBufferLength, PVOID outputBuffer, ULONG outputBufferLength,
                                   BOOLEAN internalDeviceIoControl, PKEVENT event, PIO_STATUS_BLOCK ioStatusBlock);

// Locations are used top-down, so the next driver's location sits one element below the current
// one in memory.
inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp) { return irp->Tail.Overlay.CurrentStackLocation; }
inline PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP irp) { return irp->Tail.Overlay.CurrentStackLocation - 1; }
// Moves one location up, so IoGetNextIrpStackLocation returns what was the current location. A
// lower driver given the IRP then sees this driver's parameters unchanged.
inline VOID IoSkipCurrentIrpStackLocation(PIRP irp)
{
    irp->CurrentLocation++;
    irp->Tail.Overlay.CurrentStackLocation++;
}
// Steps one location down, making the next location current; CurrentLocation and the pointer move
// together.
inline VOID IoSetNextIrpStackLocation(PIRP irp)
{
    irp->CurrentLocation--;
    irp->Tail.Overlay.CurrentStackLocation--;
}
// Copies every field before CompletionRoutine, the first 56 bytes, and clears Control. The lower
// location gets the same parameters but no inherited pending or invoke bits, and its completion
// routine and context stay as they were.
inline VOID IoCopyCurrentIrpStackLocationToNext(PIRP irp)
{
    PIO_STACK_LOCATION current = IoGetCurrentIrpStackLocation(irp);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    std::memcpy(static_cast<void*>(next), current, FIELD_OFFSET(IO_STACK_LOCATION, CompletionRoutine));
    next->Control = 0;
}
// Writes into the next location, so it runs after that location is prepared; calling
// IoCopyCurrentIrpStackLocationToNext afterwards would clear Control again. With success and error
// TRUE and cancel FALSE, Control becomes 0x40 | 0x80 = 0xC0.
inline VOID IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context, BOOLEAN onSuccess,
                                   BOOLEAN onError, BOOLEAN onCancel)
{
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->CompletionRoutine = routine;
    next->Context = context;
    next->Control = 0;
    if (onSuccess) next->Control |= SL_INVOKE_ON_SUCCESS;
    if (onError) next->Control |= SL_INVOKE_ON_ERROR;
    if (onCancel) next->Control |= SL_INVOKE_ON_CANCEL;
}
// Sets SL_PENDING_RETURNED in the current location. A dispatch routine that marks the IRP pending
// returns STATUS_PENDING.
inline VOID IoMarkIrpPending(PIRP irp) { IoGetCurrentIrpStackLocation(irp)->Control |= SL_PENDING_RETURNED; }

// Memory descriptors and mappings.
enum MEMORY_CACHING_TYPE { MmNonCached = 0, MmCached = 1, MmWriteCombined = 2 };
enum MM_PAGE_PRIORITY { LowPagePriority = 0, NormalPagePriority = 16, HighPagePriority = 32 };
#define MdlMappingNoWrite 0x80000000
#define MdlMappingNoExecute 0x40000000
#define PAGE_SIZE 0x1000
#define PAGE_SHIFT 12
// With 4 KB pages, an address ending in 0x12345 gives a BYTE_OFFSET of 0x345 and a PAGE_ALIGN of
// 0x12000.
#define BYTE_OFFSET(va) (static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(va) & (PAGE_SIZE - 1)))
#define PAGE_ALIGN(va) \
    (reinterpret_cast<PVOID>(reinterpret_cast<ULONG_PTR>(va) & ~static_cast<ULONG_PTR>(PAGE_SIZE - 1)))

// Describes length bytes starting at virtualAddress; the MDL is freed with IoFreeMdl.
PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN chargeQuota, PIRP irp);
VOID IoFreeMdl(PMDL mdl);
VOID MmBuildMdlForNonPagedPool(PMDL mdl);
// In user mode a failed mapping raises an exception on Windows; structured exceptions are not
// modelled, so the model returns NULL and the caller reports STATUS_INSUFFICIENT_RESOURCES.
PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE accessMode, MEMORY_CACHING_TYPE cacheType,
                                   PVOID requestedAddress, ULONG bugCheckOnFailure, ULONG priority);
VOID MmUnmapLockedPages(PVOID baseAddress, PMDL mdl);
// Returns null when the mapping fails, and callers check for that.
PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG priority);
// StartVa is page-aligned and ByteOffset is the start inside that page, so StartVa 0x12000 with
// ByteOffset 0x345 gives 0x12345.
inline PVOID MmGetMdlVirtualAddress(PMDL mdl) { return static_cast<PCHAR>(mdl->StartVa) + mdl->ByteOffset; }
inline ULONG MmGetMdlByteCount(PMDL mdl) { return mdl->ByteCount; }
inline ULONG MmGetMdlByteOffset(PMDL mdl) { return mdl->ByteOffset; }
// Pages for an MDL (WaveRT buffers); the memory is zeroed and non-paged.
PMDL MmAllocatePagesForMdl(PHYSICAL_ADDRESS lowAddress, PHYSICAL_ADDRESS highAddress, PHYSICAL_ADDRESS skipBytes,
                           SIZE_T totalBytes);
// Frees the pages only; the MDL structure from MmAllocatePagesForMdl is freed afterwards with
// ExFreePool.
VOID MmFreePagesFromMdl(PMDL mdl);
PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID baseAddress);

// Work items: routines run at PASSIVE_LEVEL on the model's worker thread.
struct _IO_WORKITEM;
typedef _IO_WORKITEM IO_WORKITEM;
typedef _IO_WORKITEM* PIO_WORKITEM;
typedef VOID IO_WORKITEM_ROUTINE(PDEVICE_OBJECT deviceObject, PVOID context);
typedef IO_WORKITEM_ROUTINE* PIO_WORKITEM_ROUTINE;
enum WORK_QUEUE_TYPE { CriticalWorkQueue, DelayedWorkQueue, HyperCriticalWorkQueue };
// The work item is tied to deviceObject. It may be queued again only after its routine has run,
// and it is freed with IoFreeWorkItem once it is no longer queued.
PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT deviceObject);
VOID IoFreeWorkItem(PIO_WORKITEM ioWorkItem);
VOID IoQueueWorkItem(PIO_WORKITEM ioWorkItem, PIO_WORKITEM_ROUTINE workerRoutine, WORK_QUEUE_TYPE queueType,
                     PVOID context);

// Device interfaces and properties.
NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT physicalDeviceObject, const GUID* interfaceClassGuid,
                                   PUNICODE_STRING referenceString, PUNICODE_STRING symbolicLinkName);
NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING symbolicLinkName, BOOLEAN enable);

enum DEVICE_REGISTRY_PROPERTY {
    DevicePropertyDeviceDescription = 0,
    DevicePropertyHardwareID = 1,
    DevicePropertyCompatibleIDs = 2,
    DevicePropertyClassName = 5,
    DevicePropertyClassGuid = 6,
    DevicePropertyDriverKeyName = 7,
    DevicePropertyManufacturer = 8,
    DevicePropertyFriendlyName = 9,
    DevicePropertyLocationInformation = 10,
    DevicePropertyPhysicalDeviceObjectName = 11,
    DevicePropertyEnumeratorName = 15,
    DevicePropertyAddress = 16,
    DevicePropertyInstallState = 18,
};
// When bufferLength is too small, resultLength reports the size needed, so callers often call
// twice.
NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT deviceObject, DEVICE_REGISTRY_PROPERTY deviceProperty, ULONG bufferLength,
                             PVOID propertyBuffer, PULONG resultLength);

// Power.
typedef VOID REQUEST_POWER_COMPLETE(PDEVICE_OBJECT deviceObject, UCHAR minorFunction, POWER_STATE powerState,
                                    PVOID context, PIO_STATUS_BLOCK ioStatus);
typedef REQUEST_POWER_COMPLETE* PREQUEST_POWER_COMPLETE;
// Sends a new power IRP to the top of deviceObject's stack. completionFunction runs with the final
// status once that IRP completes.
NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT deviceObject, UCHAR minorFunction, POWER_STATE powerState,
                           PREQUEST_POWER_COMPLETE completionFunction, PVOID context, PIRP* irp);
// Lets the next power IRP start. It is called for each power IRP before the IRP is passed on or
// completed.
VOID PoStartNextPowerIrp(PIRP irp);
NTSTATUS PoCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp);
// Records the new state and returns the previous one.
POWER_STATE PoSetPowerState(PDEVICE_OBJECT deviceObject, POWER_STATE_TYPE type, POWER_STATE state);

// ---------------------------------------------------------------------------------------------
// Registry

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
// KEY_READ is 0x20000 | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY = 0x20019, and
// KEY_WRITE is 0x20000 | 0x2 | 0x4 = 0x20006.
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

// REG_DWORD data is four bytes and REG_SZ is a terminated UTF-16 string. REG_MULTI_SZ is a list of
// such strings that ends with an empty one.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

#define PLUGPLAY_REGKEY_DEVICE 1
#define PLUGPLAY_REGKEY_DRIVER 2
#define PLUGPLAY_REGKEY_CURRENT_HWPROFILE 4

enum KEY_INFORMATION_CLASS { KeyBasicInformation, KeyNodeInformation, KeyFullInformation, KeyNameInformation };
enum KEY_VALUE_INFORMATION_CLASS { KeyValueBasicInformation, KeyValueFullInformation, KeyValuePartialInformation };

// Name is variable length and not terminated. The record needs FIELD_OFFSET(Name) + NameLength
// bytes, so a five-character name takes 16 + 10 = 26.
struct KEY_BASIC_INFORMATION {
    LARGE_INTEGER LastWriteTime;
    ULONG TitleIndex;
    ULONG NameLength;  // bytes
    WCHAR Name[1];
};
typedef KEY_BASIC_INFORMATION* PKEY_BASIC_INFORMATION;

// Data starts at 12, so a REG_DWORD needs 12 + 4 = 16 bytes; this matches sizeof only because of
// padding.
struct KEY_VALUE_PARTIAL_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataLength;
    UCHAR Data[1];
};
typedef KEY_VALUE_PARTIAL_INFORMATION* PKEY_VALUE_PARTIAL_INFORMATION;

struct KEY_VALUE_BASIC_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG NameLength;
    WCHAR Name[1];
};
typedef KEY_VALUE_BASIC_INFORMATION* PKEY_VALUE_BASIC_INFORMATION;

NTSTATUS ZwCreateKey(PHANDLE keyHandle, ACCESS_MASK desiredAccess, POBJECT_ATTRIBUTES objectAttributes,
                     ULONG titleIndex, PUNICODE_STRING className, ULONG createOptions, PULONG disposition);
NTSTATUS ZwOpenKey(PHANDLE keyHandle, ACCESS_MASK desiredAccess, POBJECT_ATTRIBUTES objectAttributes);
NTSTATUS ZwQueryKey(HANDLE keyHandle, KEY_INFORMATION_CLASS keyInformationClass, PVOID keyInformation, ULONG length,
                    PULONG resultLength);
// When length is too small the call fails, and resultLength gives the number of bytes needed.
NTSTATUS ZwQueryValueKey(HANDLE keyHandle, PUNICODE_STRING valueName,
                         KEY_VALUE_INFORMATION_CLASS keyValueInformationClass, PVOID keyValueInformation, ULONG length,
                         PULONG resultLength);
NTSTATUS ZwSetValueKey(HANDLE keyHandle, PUNICODE_STRING valueName, ULONG titleIndex, ULONG type, PVOID data,
                       ULONG dataSize);
NTSTATUS ZwDeleteValueKey(HANDLE keyHandle, PUNICODE_STRING valueName);
// index counts from 0, and enumeration ends when the call returns STATUS_NO_MORE_ENTRIES.
NTSTATUS ZwEnumerateValueKey(HANDLE keyHandle, ULONG index, KEY_VALUE_INFORMATION_CLASS keyValueInformationClass,
                             PVOID keyValueInformation, ULONG length, PULONG resultLength);
NTSTATUS ZwEnumerateKey(HANDLE keyHandle, ULONG index, KEY_INFORMATION_CLASS keyInformationClass, PVOID keyInformation,
                        ULONG length, PULONG resultLength);
// devInstKeyType is one of the PLUGPLAY_REGKEY values; the handle is closed with ZwClose.
NTSTATUS IoOpenDeviceRegistryKey(PDEVICE_OBJECT deviceObject, ULONG devInstKeyType, ACCESS_MASK desiredAccess,
                                 PHANDLE devInstRegKey);

// ---------------------------------------------------------------------------------------------
// Files ("\SystemRoot" is a folder or an in-memory file set chosen by the harness)

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_SUPERSEDE 0x00000000
#define FILE_OPEN 0x00000001
#define FILE_CREATE 0x00000002
#define FILE_OPEN_IF 0x00000003
#define FILE_OVERWRITE 0x00000004
#define FILE_OVERWRITE_IF 0x00000005
#define FILE_DIRECTORY_FILE 0x00000001
#define FILE_SYNCHRONOUS_IO_ALERT 0x00000010
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020
#define FILE_NON_DIRECTORY_FILE 0x00000040
#define FILE_READ_DATA 0x0001

// createDisposition is one of FILE_SUPERSEDE through FILE_OVERWRITE_IF. Opening with
// FILE_SYNCHRONOUS_IO_NONALERT lets ZwReadFile finish before it returns. The handle is closed with
// ZwClose.
NTSTATUS ZwCreateFile(PHANDLE fileHandle, ACCESS_MASK desiredAccess, POBJECT_ATTRIBUTES objectAttributes,
                      PIO_STATUS_BLOCK ioStatusBlock, PLARGE_INTEGER allocationSize, ULONG fileAttributes,
                      ULONG shareAccess, ULONG createDisposition, ULONG createOptions, PVOID eaBuffer, ULONG eaLength);
// On success, ioStatusBlock->Information holds the number of bytes read.
NTSTATUS ZwReadFile(HANDLE fileHandle, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID apcContext,
                    PIO_STATUS_BLOCK ioStatusBlock, PVOID buffer, ULONG length, PLARGE_INTEGER byteOffset, PULONG key);

// ---------------------------------------------------------------------------------------------
// Layouts the driver computes with.

static_assert(sizeof(GUID) == 16, "x64 layout");
static_assert(sizeof(KSPIN_LOCK) == 8, "x64 layout");
static_assert(sizeof(KLOCK_QUEUE_HANDLE) == 24, "x64 layout");
static_assert(sizeof(DISPATCHER_HEADER) == 24, "x64 layout");
static_assert(sizeof(KEVENT) == 24, "x64 layout");
static_assert(sizeof(KMUTEX) == 56, "x64 layout");
static_assert(sizeof(KDPC) == 64, "x64 layout");
static_assert(sizeof(KTIMER) == 64, "x64 layout");
static_assert(sizeof(IO_STATUS_BLOCK) == 16, "x64 layout");
static_assert(sizeof(IO_STACK_LOCATION) == 72, "x64 layout");
static_assert(FIELD_OFFSET(IO_STACK_LOCATION, Parameters.DeviceIoControl.IoControlCode) == 24, "x64 layout");
static_assert(sizeof(IRP) == 208, "x64 layout");
static_assert(FIELD_OFFSET(IRP, IoStatus) == 0x30, "x64 layout");
static_assert(FIELD_OFFSET(IRP, Tail.Overlay.CurrentStackLocation) == 0xB8, "x64 layout");
static_assert(sizeof(MDL) == 48, "x64 layout");
static_assert(sizeof(DEVICE_OBJECT) == 336, "x64 layout");
static_assert(FIELD_OFFSET(DEVICE_OBJECT, DeviceExtension) == 0x40, "x64 layout");
static_assert(sizeof(DRIVER_OBJECT) == 336, "x64 layout");
static_assert(sizeof(FILE_OBJECT) == 216, "x64 layout");
static_assert(FIELD_OFFSET(FILE_OBJECT, FileName) == 0x58, "x64 layout");
static_assert(sizeof(DEVICE_CAPABILITIES) == 64, "x64 layout");
static_assert(sizeof(POWER_STATE) == 4, "x64 layout");
static_assert(sizeof(INTERFACE) == 32, "x64 layout");
static_assert(sizeof(NPAGED_LOOKASIDE_LIST) == 128, "x64 layout");
static_assert(sizeof(KEY_VALUE_PARTIAL_INFORMATION) == 16, "x64 layout");
static_assert(FIELD_OFFSET(KEY_VALUE_PARTIAL_INFORMATION, Data) == 12, "x64 layout");
static_assert(FIELD_OFFSET(KEY_BASIC_INFORMATION, Name) == 16, "x64 layout");
