// Test-harness controls of the kernel model: clock, faults, debug output, processes, registry,
// files and the PnP manager. Tests, the simulator and the other platform models include this;
// driver code never does.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "wdm.h"

namespace kmodel {

// ---------------------------------------------------------------------------------------------
// Broken kernel rules. The model reports each through the failure handler; the default prints
// the message and aborts, as a bug check would. Tests install a handler that fails the test.

using FailureHandler = std::function<void(const std::string& message)>;
// Returns the previous handler.
FailureHandler SetFailureHandler(FailureHandler handler);
// Reports a broken rule (printf-style); other platform models use it for their own rules.
void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Collects reports instead of passing them on, for tests that check a violation is caught.
class ScopedFailureCapture {
public:
    ScopedFailureCapture();
    ~ScopedFailureCapture();
    ScopedFailureCapture(const ScopedFailureCapture&) = delete;
    ScopedFailureCapture& operator=(const ScopedFailureCapture&) = delete;
    std::vector<std::string> Messages() const;
    // True when some report contains the text.
    bool Saw(const std::string& text) const;

private:
    FailureHandler previous_;
    struct State;
    State* state_;
};

// ---------------------------------------------------------------------------------------------
// Teardown: what is still outstanding (pool blocks, IRPs, MDLs, work items, set timers, queued
// DPCs, handles, referenced objects, timer-resolution requests, permanent callback objects).

struct Leak {
    std::string kind;    // "pool", "irp", "mdl", "workitem", "timer", "handle", "object", ...
    std::string detail;  // e.g. "tag 'Temp' 3 blocks 48 bytes"
};
std::vector<Leak> Outstanding();
std::string LeakReport();
// Fails (through the handler) when anything but permanent callback objects is outstanding.
void CheckNoLeaks();
// Stops the model's threads, waits for system threads, and forgets every object, value and
// setting so the next test starts clean. Call CheckNoLeaks first when the test wants to know.
void Reset();

// ---------------------------------------------------------------------------------------------
// Debug output: every DbgPrint line is kept.

std::vector<std::string> DebugLines();
void ClearDebugOutput();
// Also write the lines to stderr (off by default).
void EchoDebugOutput(bool echo);

// ---------------------------------------------------------------------------------------------
// Pool

struct TagUsage {
    ULONG tag;
    std::string name;  // the four characters in memory order
    size_t blocks;
    size_t bytes;
    size_t totalAllocations;
};
std::vector<TagUsage> PoolUsage();  // outstanding blocks per tag
size_t OutstandingBlocks(ULONG tag);
size_t OutstandingBlocks();
// Fail the n-th allocation from now (1 = the next one); 0 cancels.
void FailNthAllocation(unsigned n);
// Fail every allocation with this tag until cleared.
void FailTag(ULONG tag, bool fail = true);
void ClearPoolFaults();
// Tags as pool tools show them: "PcCr" is the ULONG whose bytes in memory are 'P','c','C','r'.
ULONG TagFromText(const char* fourCharacters);
std::string TagText(ULONG tag);
// Byte written over freed blocks.
constexpr unsigned char kFreedPoolPoison = 0xDD;

// ---------------------------------------------------------------------------------------------
// Virtual clock. Interrupt time and the performance counter (10 MHz) start at 0 and move only
// when the clock is advanced. Advancing runs every timer that falls due, in due-time order,
// with its DPC on the DPC thread, and returns when the DPCs and work items it caused are done.

constexpr LONGLONG kPerformanceFrequency = 10000000;
LONGLONG Now();  // 100 ns units
void Advance(LONGLONG hundredNanoseconds);
void AdvanceMs(LONGLONG milliseconds);
void AdvanceUs(LONGLONG microseconds);

enum class ClockMode {
    Manual,       // only Advance moves time; timed waits block until someone advances
    AutoAdvance,  // a timed wait that would block moves the clock to its deadline
    Paced,        // a pacer thread moves the clock with wall-clock time (simulator)
};
void SetClockMode(ClockMode mode);
ClockMode GetClockMode();
// In Manual mode a wait of a harness thread (any thread the model does not run) that nothing
// satisfies within this wall-clock time is reported as a deadlock, naming the wait, its objects
// and its caller, and returns STATUS_TIMEOUT instead of hanging. Reset restores the default
// (60 s); tests of the report itself shorten it.
void SetHarnessWaitLimit(std::chrono::milliseconds limit);

// Fires timers already due and waits until the DPCs, work items and system threads are at
// rest (ended, idle, or blocked in a wait nothing can satisfy yet), without moving time.
void Settle();

// ExSetTimerResolution requests outstanding per caller: the device stack (any of its devices
// names it) whose IRP, work item or AddDevice was being served when it was called; null: none.
int TimerResolutionRequests(PDEVICE_OBJECT caller);
int TimerResolutionRequests();   // all callers
ULONG CurrentTimerResolution();  // 100 ns; 156250 with no request

// ---------------------------------------------------------------------------------------------
// System threads

struct ThreadInfo {
    PKTHREAD thread;
    KPRIORITY priority;
    bool running;
};
std::vector<ThreadInfo> SystemThreads();
// Waits until every system thread has ended (fails after a generous wall-clock time-out).
void JoinSystemThreads();

// ---------------------------------------------------------------------------------------------
// Processes. Each thread has a current process (the system process unless set); user handles,
// user mappings and the 32-bit flag of requests belong to it.

PEPROCESS SystemProcess();
PEPROCESS CreateProcess(bool is32bit);
// Closes its handles; mappings still present are reported as leaks.
void DestroyProcess(PEPROCESS process);
bool Is32bitProcess(PEPROCESS process);
PEPROCESS CurrentProcess();

class ScopedProcess {
public:
    explicit ScopedProcess(PEPROCESS process);
    ~ScopedProcess();
    ScopedProcess(const ScopedProcess&) = delete;
    ScopedProcess& operator=(const ScopedProcess&) = delete;

private:
    PEPROCESS previous_;
};

// A user-mode event in the process's handle table, as a caller of a device control passes it.
HANDLE CreateUserEvent(PEPROCESS process, EVENT_TYPE type = NotificationEvent, bool signalled = false);
bool IsUserEventSignalled(PEPROCESS process, HANDLE handle);
void ResetUserEvent(PEPROCESS process, HANDLE handle);
void CloseUserHandle(PEPROCESS process, HANDLE handle);

// User mappings of MDLs that the process still holds.
size_t UserMappings(PEPROCESS process);
// Makes MmMapLockedPagesSpecifyCache(UserMode) fail (return NULL) until cleared.
void FailUserMappings(bool fail);

// ---------------------------------------------------------------------------------------------
// Version answers of RtlIsNtDdiVersionAvailable: versions up to this one are available.

void SetNtDdiVersion(ULONG version);  // default NTDDI_WIN10

// ---------------------------------------------------------------------------------------------
// Registry: keys by full path ("\Registry\Machine\..."), names case-insensitive.

struct RegistryValue {
    ULONG type;
    std::vector<UCHAR> data;
};
void SetRegistryValue(const std::u16string& keyPath, const std::u16string& name, ULONG type, const void* data,
                      size_t size);
void SetRegistryDword(const std::u16string& keyPath, const std::u16string& name, ULONG value);
void SetRegistryString(const std::u16string& keyPath, const std::u16string& name, const std::u16string& value,
                       ULONG type = REG_SZ);
bool GetRegistryValue(const std::u16string& keyPath, const std::u16string& name, RegistryValue* value);
bool RegistryKeyExists(const std::u16string& keyPath);
void CreateRegistryKey(const std::u16string& keyPath);
void DeleteRegistryKey(const std::u16string& keyPath);  // with its subkeys
std::vector<std::u16string> RegistryValueNames(const std::u16string& keyPath);
std::vector<std::u16string> RegistrySubkeys(const std::u16string& keyPath);
// Opens and creates below this key (and the key itself) fail with the status; 0 clears.
void FailRegistryPath(const std::u16string& keyPath, NTSTATUS status);
// Keeps values between simulator runs; a text file.
bool SaveRegistry(const std::string& fileName);
bool LoadRegistry(const std::string& fileName);

// ---------------------------------------------------------------------------------------------
// Files: "\SystemRoot\<name>" opens a file of this folder, or of the in-memory set when the
// name is there.

void SetSystemRootFolder(const std::string& folder);
void SetSystemRootFile(const std::u16string& name, const std::string& contents);
void ClearSystemRootFiles();

// ---------------------------------------------------------------------------------------------
// Drivers and the PnP manager

// Creates a driver object and calls its entry with the service key
// "\Registry\Machine\SYSTEM\CurrentControlSet\Services\<service>".
PDRIVER_OBJECT LoadDriver(const std::u16string& serviceName, PDRIVER_INITIALIZE driverEntry,
                          NTSTATUS* entryStatus = nullptr);
// Calls DriverUnload when set, and fails the test when devices remain.
void UnloadDriver(PDRIVER_OBJECT driver);

struct DeviceDescription {
    std::vector<std::u16string> hardwareIds;  // e.g. u"USB\\VID_0D8C&PID_0014&REV_0100", u"USB\\VID_0D8C&PID_0014"
    std::vector<std::u16string> compatibleIds;
    std::u16string instanceId;  // e.g. u"5&1a2b3c4d&0&2"
    std::u16string deviceId;    // empty: the last hardware id
    std::u16string friendlyName;
    std::u16string manufacturer;
    bool surpriseRemovalOK = true;
};

// A physical device object made by a bus driver (the USB model) or, when busDriver is null, by
// the model's plain bus driver, which answers PnP and power IRPs with success.
PDEVICE_OBJECT CreatePdo(PDRIVER_OBJECT busDriver, const DeviceDescription& description, ULONG pdoExtensionSize = 0);
// Calls the function driver's AddDevice for the PDO, then starts the stack (start device with
// an empty resource list, then query capabilities); returns the first failure.
NTSTATUS PlugDevice(PDEVICE_OBJECT pdo, PDRIVER_OBJECT functionDriver);
NTSTATUS StartDevice(PDEVICE_OBJECT pdo);
NTSTATUS QueryCapabilities(PDEVICE_OBJECT pdo, DEVICE_CAPABILITIES* capabilities);
// A set-power IRP to the top of the stack, at PASSIVE_LEVEL; returns its final status.
NTSTATUS SetDevicePower(PDEVICE_OBJECT pdo, DEVICE_POWER_STATE state);
NTSTATUS SurpriseRemove(PDEVICE_OBJECT pdo);
// Sends remove to the stack, then deletes the PDO (unless the bus driver keeps it).
NTSTATUS RemoveDevice(PDEVICE_OBJECT pdo);
// Sends any PnP minor function to the top of the PDO's stack.
NTSTATUS SendPnp(PDEVICE_OBJECT pdo, UCHAR minorFunction);
PDEVICE_OBJECT TopOfStack(PDEVICE_OBJECT pdo);
// The registry key paths of a device: its hardware key (".../Enum/<hardware id>/<instance>")
// and its driver (software) key.
std::u16string DeviceHardwareKeyPath(PDEVICE_OBJECT pdo);
std::u16string DeviceDriverKeyPath(PDEVICE_OBJECT pdo);
// The set-power requests routed through PoRequestPowerIrp so far, oldest first.
std::vector<DEVICE_POWER_STATE> PowerRequests(PDEVICE_OBJECT pdo);

// ---------------------------------------------------------------------------------------------
// Device interfaces and user-mode callers

struct InterfaceInfo {
    GUID classGuid;
    std::u16string referenceString;
    std::u16string symbolicLink;
    PDEVICE_OBJECT pdo;
    bool enabled;
};
std::vector<InterfaceInfo> DeviceInterfaces();

// Opens the enabled interface of that class (the first, or the one with the reference string)
// as the current process: IRP_MJ_CREATE arrives at the top of the PDO's stack with FileName
// "\" + reference string. Returns null and sets *status on failure.
PFILE_OBJECT OpenInterface(const GUID& classGuid, const std::u16string& referenceString = u"",
                           NTSTATUS* status = nullptr);
// A METHOD_BUFFERED (or any) device control from the current process, waited for.
// *information receives the bytes the model copied back.
NTSTATUS DeviceIoControl(PFILE_OBJECT file, ULONG ioControlCode, const void* input, ULONG inputLength, void* output,
                         ULONG outputLength, ULONG_PTR* information = nullptr);
// The same, but returns at once with the IRP pending or complete; WaitIoControl waits.
struct PendingIoControl;
PendingIoControl* BeginDeviceIoControl(PFILE_OBJECT file, ULONG ioControlCode, const void* input, ULONG inputLength,
                                       void* output, ULONG outputLength);
bool IsIoControlComplete(PendingIoControl* request);
PIRP IoControlIrp(PendingIoControl* request);
// Cancels the IRP of a pending request (IoCancelIrp).
void CancelIoControl(PendingIoControl* request);
NTSTATUS WaitIoControl(PendingIoControl* request, ULONG_PTR* information = nullptr);
// IRP_MJ_CLEANUP then IRP_MJ_CLOSE, then frees the file object.
NTSTATUS CloseFile(PFILE_OBJECT file);

}  // namespace kmodel
