// Shared internals of the kernel model. Not part of any public header.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kmodel.h"
#include "wdm.h"

namespace kmodel::detail {

// --- rules ----------------------------------------------------------------------------------

// Fails when the current IRQL is above the level; `what` names the call.
void RequireIrqlAtMost(KIRQL level, const char* what);
void RequireIrqlExactly(KIRQL level, const char* what);
void SetCurrentIrql(KIRQL irql);

// --- text -----------------------------------------------------------------------------------

std::string Narrow(const std::u16string& text);
std::u16string Widen(const std::string& text);
std::u16string FromUnicodeString(PCUNICODE_STRING string);
std::u16string Upper(const std::u16string& text);
bool EqualNoCase(const std::u16string& a, const std::u16string& b);
// Formats into a std::string / std::u16string with the Windows conversions of <ntstrsafe.h>.
std::string FormatNarrow(const char* format, va_list args);
std::u16string FormatWide(const char16_t* format, va_list args);

// --- dispatcher -----------------------------------------------------------------------------

// One lock guards every dispatcher object's state, as the kernel's dispatcher lock does.
std::mutex& DispatcherLock();
// Waiters sleep on this; it is notified whenever a signal state or the clock changes.
void NotifyDispatcher();        // takes the lock
void NotifyDispatcherLocked();  // lock already held
std::condition_variable& DispatcherCondition();

constexpr UCHAR kObjectInitialised = 0x5A;  // DISPATCHER_HEADER.Reserved1 once initialised
enum DispatcherType : UCHAR {
    kEventNotification = 0,
    kEventSynchronization = 1,
    kMutant = 2,
    kThread = 6,
    kTimerNotification = 8,
    kTimerSynchronization = 9,
};

// Threads the model runs (DPC, workers, system threads) are tracked, so Settle can tell when
// each has come to rest: ended, idle, or blocked in a wait that nothing satisfies yet.
struct TrackedThread {
    explicit TrackedThread(const char* r) : role(r) {}
    const char* role;
    bool inWait = false;
    ULONG count = 0;
    DISPATCHER_HEADER* objects[MAXIMUM_WAIT_OBJECTS] = {};
    WAIT_TYPE type = WaitAny;
    LONGLONG deadline = -1;
    bool finished = false;
};
void TrackCurrentThread(TrackedThread* state);  // null stops tracking
TrackedThread* CurrentTrackedThread();
// With the dispatcher lock held: the thread is in a wait that cannot complete now.
bool BlockedLocked(const TrackedThread* state);
void AddSystemThreadState(TrackedThread* state);
void RemoveSystemThreadState(TrackedThread* state);
// With the dispatcher lock held: whether any system thread is still tracked (not yet ended).
bool SystemThreadsRemainLocked();
// With the dispatcher lock held: one line per tracked thread, for deadlock reports.
std::string DescribeLocked(const TrackedThread* state);
std::string DescribeSystemThreadsLocked();
// With the dispatcher lock held: every system thread other than the caller is at rest.
bool SystemThreadsAtRestLocked();
// With the dispatcher lock held: the earliest wait deadline of a system thread after `after`
// (-1 when none).
LONGLONG EarliestSystemThreadDeadlineLocked(LONGLONG after);

// --- clock ----------------------------------------------------------------------------------

LONGLONG InterruptTime();  // 100 ns
PDEVICE_OBJECT CallerOf(PDEVICE_OBJECT device);
LONGLONG SystemTimeBase();  // system time at interrupt time 0
// Turns a kernel timeout (null, 0, relative negative, absolute positive) into an interrupt-time
// deadline; -1 means none (wait for ever).
LONGLONG DeadlineFrom(const LARGE_INTEGER* timeout);
// AutoAdvance mode, for a harness thread (one the model does not run) that waits: lets the
// model's threads come to rest; unless `done` then holds or `deadline` (-1: none) has passed,
// moves the clock to the next timer due time, model-thread wait deadline or `deadline`,
// whichever is first, and lets the threads come to rest again. False when nothing in the model
// is scheduled (only another host thread can end the wait). Called without the dispatcher lock.
bool AutoAdvanceStep(LONGLONG deadline, const std::function<bool()>& done);
// One line per model thread (DPC thread, workers, system threads), for deadlock reports.
std::string DescribeModelThreads();
// Wall-clock time after which a model that never comes to rest, or a wait that the moving clock
// never satisfies, is reported as a deadlock. Only a failsafe: a healthy model rests within
// milliseconds, however loaded the machine is.
constexpr std::chrono::seconds kDeadlockFailsafe{120};
// Wall-clock time after which a wait of a harness thread in manual mode, which only another
// thread can satisfy, is reported as a deadlock. Generous, so a loaded machine never trips it.
constexpr std::chrono::milliseconds kHarnessWaitLimit{60000};
// Wakes whoever waits for the model's threads to come to rest (a thread blocked or ended).
void NotifyRest();
bool IsDpcThread();
bool DpcOrTimerActiveIn(const void* begin, size_t size, std::string* what);
void StopClockThreads();
void ResetClock();
std::vector<Leak> ClockOutstanding();

// --- threads, processes, objects, handles ---------------------------------------------------

// The device whose request this thread is serving (for per-caller accounting).
PDEVICE_OBJECT ServingDevice();
class ScopedServingDevice {
public:
    explicit ScopedServingDevice(PDEVICE_OBJECT device);
    ~ScopedServingDevice();

private:
    PDEVICE_OBJECT previous_;
};

enum class ObjectKind { Event, Thread, Device, File, Callback, RegistryKey, SystemFile };

// Objects that ObReferenceObject and handles can name. The record owns the object's memory
// through `destroy`, called when the last reference goes.
struct ObjectRecord {
    ObjectKind kind;
    LONG_PTR references = 0;
    std::function<void()> destroy;
    std::string name;
    bool permanent = false;
};
void RegisterObject(void* object, ObjectKind kind, std::function<void()> destroy, const std::string& name,
                    LONG_PTR initialReferences);
bool IsObject(void* object, ObjectKind kind);
LONG_PTR ObjectReferences(void* object);
// Dereference without the IRQL rule (model-internal releases).
void ReleaseObject(void* object);
// Kept after its last reference (OBJ_PERMANENT); listed at teardown.
void MarkPermanent(void* object);
std::vector<Leak> ObjectsOutstanding();
void ForgetObjects();

// Handles: kernel handles live in the system process; values of kernel handles have the top
// bit set, as on Windows.
HANDLE InsertHandle(PEPROCESS process, void* object, ACCESS_MASK access, bool kernelHandle);
// Looks the handle up for the current process (kernel handles in the system table); takes a
// reference on success.
NTSTATUS ReferenceHandle(HANDLE handle, ObjectKind kind, KPROCESSOR_MODE mode, void** object);
std::vector<Leak> HandlesOutstanding();
void ForgetProcesses();
bool ProcessIs32bit(PEPROCESS process);

// User mappings of MDLs per process.
void AddUserMapping(PEPROCESS process, PMDL mdl, PVOID address);
bool RemoveUserMapping(PMDL mdl, PVOID address);  // reports unmapping from another process
bool MdlHasUserMapping(PMDL mdl);

// --- pool -----------------------------------------------------------------------------------

// The pool block that contains the address, if any.
bool FindPoolBlock(const void* address, const void** base, size_t* size, POOL_TYPE* type);
std::vector<Leak> PoolOutstanding();
void ForgetPool();
// Allocation of system memory the driver does not own (IRPs' system buffers and the like):
// not counted per tag and never failed by fault injection.
void* SystemAllocate(size_t size);
void SystemFree(void* block);

// --- I/O ------------------------------------------------------------------------------------

struct DeviceRecord {
    PDEVICE_OBJECT device = nullptr;
    PDEVICE_OBJECT lower = nullptr;     // the device this one is attached to
    PDEVICE_OBJECT stackPdo = nullptr;  // the PDO of the stack it joined, kept after detaching
    bool deleted = false;
    std::u16string name;
    // Physical device objects only.
    bool isPdo = false;
    DeviceDescription description;
    std::u16string hardwareKey;
    std::u16string driverKey;
    std::vector<DEVICE_POWER_STATE> powerRequests;
};
DeviceRecord* RecordOf(PDEVICE_OBJECT device);
// The driver object of a driver the model loaded (for UnloadDriver and teardown).
PDRIVER_OBJECT CreateDriverObject(const std::u16string& serviceName);
bool SpinLockHeldByCurrentThread(PKSPIN_LOCK lock);
// A harness cancel pins the IRP so its memory outlives a completion racing with the cancel;
// false when the IRP is already complete.
bool PinIrp(PIRP irp);
void UnpinIrp(PIRP irp);
// Whether user-mode mappings fail (the harness's fault injection).
bool UserMappingsFail();
std::vector<Leak> IoOutstanding();
void ForgetIo();
// Registry paths of a PDO (empty for other devices).
std::u16string HardwareKeyPath(PDEVICE_OBJECT pdo);
std::u16string DriverKeyPath(PDEVICE_OBJECT pdo);
PDEVICE_OBJECT PdoOf(PDEVICE_OBJECT device);
// Process that made the request (null when the IRP was allocated by a driver).
void SetIrpRequestor(PIRP irp, PEPROCESS process);
// Process exit: every file the process still has open gets its cleanup and close, in the
// process's own context, as the handle table is run down.
void CloseFilesOf(PEPROCESS process);
// Process exit: the requests the process still has in drivers are cancelled.
void CancelIrpsOf(PEPROCESS process);

// --- registry, files, callbacks -------------------------------------------------------------

NTSTATUS OpenRegistryKeyByPath(const std::u16string& path, bool create, PHANDLE handle, PULONG disposition);
void ForgetRegistry();
void ForgetFiles();
std::vector<Leak> CallbackOutstanding();
void ForgetCallbacks();
void ForgetDebugOutput();
void ForgetPnp();
void ForgetTimerResolution();
std::vector<Leak> TimerResolutionOutstanding();

}  // namespace kmodel::detail

// The model's thread object: a dispatcher object signalled when the thread ends.
struct _KTHREAD {
    DISPATCHER_HEADER Header;
    KPRIORITY priority = 8;
    bool system = false;
    std::atomic<bool> running{true};
    ULONG_PTR id = 0;
};

// The model's process: handle table, 32-bit flag and user mappings.
struct _KPROCESS {
    struct HandleEntry {
        void* object;
        ACCESS_MASK access;
    };
    ULONG_PTR id = 0;
    bool is32bit = false;
    bool system = false;
    std::map<ULONG_PTR, HandleEntry> handles;
    ULONG_PTR nextHandle = 4;
    struct Mapping {
        PMDL mdl;
        PVOID address;
    };
    std::vector<Mapping> mappings;
};
