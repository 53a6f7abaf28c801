// Object references, handles, processes, threads and the serving-device record.
#include <chrono>
#include <pthread.h>
#include <thread>

#include "internal.h"

namespace {

// A type object is only a tag carrying an ObjectKind. ObReferenceObjectByHandle casts a
// POBJECT_TYPE back to this struct to learn which kind a handle must refer to.
struct ObjectTypeTag {
    kmodel::detail::ObjectKind kind;
};
ObjectTypeTag g_eventType{kmodel::detail::ObjectKind::Event};
ObjectTypeTag g_threadType{kmodel::detail::ObjectKind::Thread};
ObjectTypeTag g_fileType{kmodel::detail::ObjectKind::File};
ObjectTypeTag g_deviceType{kmodel::detail::ObjectKind::Device};
ObjectTypeTag g_callbackType{kmodel::detail::ObjectKind::Callback};
// The exported type names have the type POBJECT_TYPE*, so each one needs a static POBJECT_TYPE to
// point at. That is this second level of pointers.
POBJECT_TYPE g_eventTypePointer = reinterpret_cast<POBJECT_TYPE>(&g_eventType);
POBJECT_TYPE g_threadTypePointer = reinterpret_cast<POBJECT_TYPE>(&g_threadType);
POBJECT_TYPE g_fileTypePointer = reinterpret_cast<POBJECT_TYPE>(&g_fileType);
POBJECT_TYPE g_deviceTypePointer = reinterpret_cast<POBJECT_TYPE>(&g_deviceType);
POBJECT_TYPE g_callbackTypePointer = reinterpret_cast<POBJECT_TYPE>(&g_callbackType);

}  // namespace

POBJECT_TYPE* ExEventObjectType = &g_eventTypePointer;
POBJECT_TYPE* PsThreadType = &g_threadTypePointer;
POBJECT_TYPE* IoFileObjectType = &g_fileTypePointer;
POBJECT_TYPE* IoDeviceObjectType = &g_deviceTypePointer;
POBJECT_TYPE* ExCallbackObjectType = &g_callbackTypePointer;

namespace kmodel::detail {
namespace {

// Gives names for leak reports. A kind not listed falls through to "object".
const char* KindName(ObjectKind kind)
{
    switch (kind) {
        case ObjectKind::Event:
            return "event";
        case ObjectKind::Thread:
            return "thread";
        case ObjectKind::Device:
            return "device";
        case ObjectKind::File:
            return "file";
        case ObjectKind::Callback:
            return "callback";
        case ObjectKind::RegistryKey:
            return "key";
        case ObjectKind::SystemFile:
            return "system file";
    }
    return "object";
}

// records maps each object's address to its kind, count, name and destroyer. processes owns every
// process except the system one, keyed by id. lock guards these and each process's handle and
// mapping tables. threadLock separately guards systemThreads and runningSystemThreads, and
// threadsChanged is signalled when that count drops.
struct Objects {
    // It is recursive because code holding it calls functions that lock it again; UserEvent calls
    // IsObject, for example.
    std::recursive_mutex lock;
    std::map<void*, ObjectRecord> records;
    std::map<ULONG_PTR, std::unique_ptr<_KPROCESS>> processes;
    // Ids go 8, 12, 16 and so on, clear of the system process's id 4.
    ULONG_PTR nextProcessId = 8;
    std::mutex threadLock;
    std::condition_variable threadsChanged;
    std::vector<_KTHREAD*> systemThreads;
    int runningSystemThreads = 0;
};

Objects& O()
{
    // Never destroyed: a system thread that is still finishing when the program exits signals
    // its end through this table.
    static Objects& objects = *new Objects;
    return objects;
}

_KPROCESS& TheSystemProcess()
{
    // The system process is built once, with id 4. It is not in processes, so AnyProcess and
    // HandlesOutstanding visit it separately.
    static _KPROCESS process = [] {
        _KPROCESS p;
        p.id = 4;
        p.system = true;
        return p;
    }();
    return process;
}

// A null t_process makes CurrentProcess fall back to the system process. t_serving is set only
// through ScopedServingDevice.
thread_local PEPROCESS t_process = nullptr;
thread_local PDEVICE_OBJECT t_serving = nullptr;

// Kernel handles carry these high bits. Handle 8 in the system table is given out as
// 0xFFFFFFFF80000008, and ReferenceHandle and ZwClose strip the bits to find the entry again.
constexpr ULONG_PTR kKernelHandleBit = 0xFFFFFFFF80000000ull;

// The thread object of a thread the model did not start (tests, the DPC thread, workers).
struct ForeignThread {
    _KTHREAD thread;
    // Ids come from one counter shared by all such threads. The += returns the new value, so the
    // first foreign thread gets 1004 and the next 1008.
    ForeignThread()
    {
        static std::atomic<ULONG_PTR> nextId{1000};
        thread.Header.Type = kThread;
        thread.Header.Reserved1 = kObjectInitialised;
        thread.Header.SignalState = 0;
        InitializeListHead(&thread.Header.WaitListHead);
        thread.id = nextId += 4;
    }
};

// Stays null until SystemThreadMain or KeGetCurrentThread sets it.
thread_local _KTHREAD* t_thread = nullptr;

std::string Describe(void* object, const ObjectRecord& record)
{
    char text[160];
    // Text longer than the 160-byte buffer is cut off.
    std::snprintf(text, sizeof(text), "%s %p%s%s, %ld references", KindName(record.kind), object,
                  record.name.empty() ? "" : " ", record.name.c_str(), static_cast<long>(record.references));
    return text;
}

// Whether `test` holds for a process: the system process first, then the others.
// The caller holds the lock.
template <class Test>
bool AnyProcess(Objects& o, Test test)
{
    // Stops at the first process for which test is true, so at most one match acts.
    if (test(TheSystemProcess())) return true;
    for (auto& entry : o.processes)
        if (test(*entry.second)) return true;
    return false;
}

}  // namespace

PDEVICE_OBJECT ServingDevice() { return t_serving; }

// The previous device is saved and put back on destruction, so nested scopes unwind correctly.
ScopedServingDevice::ScopedServingDevice(PDEVICE_OBJECT device) : previous_(t_serving) { t_serving = device; }
ScopedServingDevice::~ScopedServingDevice() { t_serving = previous_; }

void RegisterObject(void* object, ObjectKind kind, std::function<void()> destroy, const std::string& name,
                    LONG_PTR initialReferences)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    // operator[] creates the record or overwrites one already there, so registering a reused
    // address starts its count and destroyer afresh.
    ObjectRecord& record = o.records[object];
    record.kind = kind;
    record.references = initialReferences;
    record.destroy = std::move(destroy);
    record.name = name;
    record.permanent = false;
}

bool IsObject(void* object, ObjectKind kind)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    auto it = o.records.find(object);
    return it != o.records.end() && it->second.kind == kind;
}

LONG_PTR ObjectReferences(void* object)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    auto it = o.records.find(object);
    // An unregistered object reads as 0 references.
    return it == o.records.end() ? 0 : it->second.references;
}

void ReleaseObject(void* object)
{
    Objects& o = O();
    std::function<void()> destroy;
    {
        std::lock_guard<std::recursive_mutex> guard(o.lock);
        auto it = o.records.find(object);
        if (it == o.records.end()) {
            Fail("ObDereferenceObject(%p): not a referenced object", object);
            return;
        }
        if (--it->second.references > 0) return;
        // The count can go negative only from 0. A permanent object kept at 0 and then
        // dereferenced again goes to -1.
        if (it->second.references < 0) {
            Fail("ObDereferenceObject(%p): more dereferences than references", object);
            return;
        }
        // A permanent object reaching zero keeps its record at 0 references. ObjectsOutstanding
        // then lists it under "permanent".
        if (it->second.permanent) {
            it->second.references = 0;
            return;
        }
        // The destroyer is taken out and the record erased under the lock, but it runs only after
        // the lock is dropped. The thread destroyer locks threadLock, and this keeps it from
        // running inside the table lock.
        destroy = std::move(it->second.destroy);
        o.records.erase(it);
    }
    if (destroy) destroy();
}

void MarkPermanent(void* object)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    auto it = o.records.find(object);
    if (it != o.records.end()) it->second.permanent = true;
}

std::vector<Leak> ObjectsOutstanding()
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    std::vector<Leak> leaks;
    for (auto& entry : o.records) {
        // Every record left is listed. Permanent records at zero go under "permanent"; all others,
        // permanent ones still referenced included, go under "object".
        if (entry.second.permanent && entry.second.references == 0)
            leaks.push_back({"permanent", Describe(entry.first, entry.second)});
        else
            leaks.push_back({"object", Describe(entry.first, entry.second)});
    }
    return leaks;
}

void ForgetObjects()
{
    Objects& o = O();
    // Records are dropped whatever their counts, and their destroyers run after the lock is
    // released.
    std::vector<std::function<void()>> destroys;
    {
        std::lock_guard<std::recursive_mutex> guard(o.lock);
        for (auto& entry : o.records)
            if (entry.second.destroy) destroys.push_back(std::move(entry.second.destroy));
        o.records.clear();
    }
    for (auto& destroy : destroys)
        destroy();
}

HANDLE InsertHandle(PEPROCESS process, void* object, ACCESS_MASK access, bool kernelHandle)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    // A kernel handle always goes into the system process's table, whatever process is passed.
    // Values in each table start at nextHandle and step by 4.
    _KPROCESS* p = kernelHandle ? &TheSystemProcess() : process;
    const ULONG_PTR value = p->nextHandle;
    p->nextHandle += 4;
    p->handles[value] = {object, access};
    return reinterpret_cast<HANDLE>(kernelHandle ? (value | kKernelHandleBit) : value);
}

NTSTATUS ReferenceHandle(HANDLE handle, ObjectKind kind, KPROCESSOR_MODE mode, void** object)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(handle);
    _KPROCESS* p = kmodel::CurrentProcess();
    ULONG_PTR key = value;
    // Only a value with all of these bits set counts as a kernel handle. User-mode callers get
    // STATUS_INVALID_HANDLE for it.
    if ((value & kKernelHandleBit) == kKernelHandleBit) {
        if (mode == UserMode) return STATUS_INVALID_HANDLE;
        p = &TheSystemProcess();
        key = value & ~kKernelHandleBit;
    }
    auto it = p->handles.find(key);
    if (it == p->handles.end()) return STATUS_INVALID_HANDLE;
    auto record = o.records.find(it->second.object);
    // A handle whose object has already been destroyed reads as invalid instead of pointing at
    // freed memory.
    if (record == o.records.end()) return STATUS_INVALID_HANDLE;
    if (record->second.kind != kind) return STATUS_OBJECT_TYPE_MISMATCH;
    // This reference belongs to the caller, who gives it back with ObDereferenceObject.
    record->second.references++;
    *object = it->second.object;
    return STATUS_SUCCESS;
}

// A null process reads as not 32-bit.
bool ProcessIs32bit(PEPROCESS process) { return process && process->is32bit; }

std::vector<Leak> HandlesOutstanding()
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    std::vector<Leak> leaks;
    auto list = [&](_KPROCESS& p) {
        for (auto& entry : p.handles) {
            auto record = o.records.find(entry.second.object);
            char text[160];
            std::snprintf(
                text, sizeof(text), "handle %#llx of process %llu to %s",
                static_cast<unsigned long long>(p.system ? (entry.first | kKernelHandleBit) : entry.first),
                static_cast<unsigned long long>(p.id),
                record == o.records.end() ? "a gone object" : Describe(entry.second.object, record->second).c_str());
            leaks.push_back({"handle", text});
        }
        for (auto& m : p.mappings) {
            char text[128];
            std::snprintf(text, sizeof(text), "user mapping %p of MDL %p in process %llu", m.address,
                          static_cast<void*>(m.mdl), static_cast<unsigned long long>(p.id));
            leaks.push_back({"mapping", text});
        }
    };
    list(TheSystemProcess());
    for (auto& entry : o.processes)
        list(*entry.second);
    return leaks;
}

// Processes and their handle tables are dropped without releasing the objects they refer to. The
// system table restarts at 4, and only the calling thread's t_process is cleared.
void ForgetProcesses()
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    o.processes.clear();
    TheSystemProcess().handles.clear();
    TheSystemProcess().mappings.clear();
    TheSystemProcess().nextHandle = 4;
    t_process = nullptr;
}

void AddUserMapping(PEPROCESS process, PMDL mdl, PVOID address)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    process->mappings.push_back({mdl, address});
}

bool RemoveUserMapping(PMDL mdl, PVOID address)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    _KPROCESS* current = kmodel::CurrentProcess();
    // A mapping found in another process fails and returns true, and the mapping stays. false
    // means no process has the pair.
    auto find = [&](_KPROCESS& p) -> bool {
        for (size_t i = 0; i < p.mappings.size(); ++i) {
            if (p.mappings[i].mdl == mdl && p.mappings[i].address == address) {
                if (&p != current) {
                    Fail("MmUnmapLockedPages(%p): the mapping belongs to process %llu, not to the current process %llu",
                         address, static_cast<unsigned long long>(p.id), static_cast<unsigned long long>(current->id));
                    return true;
                }
                p.mappings.erase(p.mappings.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    };
    return AnyProcess(o, find);
}

bool MdlHasUserMapping(PMDL mdl)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    return AnyProcess(o, [mdl](_KPROCESS& p) {
        for (auto& m : p.mappings)
            if (m.mdl == mdl) return true;
        return false;
    });
}

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

namespace kmodel {

PEPROCESS SystemProcess() { return &TheSystemProcess(); }

PEPROCESS CreateProcess(bool is32bit)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    auto process = std::make_unique<_KPROCESS>();
    process->id = o.nextProcessId;
    o.nextProcessId += 4;
    process->is32bit = is32bit;
    PEPROCESS raw = process.get();
    // The map owns the process. DestroyProcess does not erase it, so the pointer stays valid until
    // ForgetProcesses clears the map.
    o.processes[raw->id] = std::move(process);
    return raw;
}

void DestroyProcess(PEPROCESS process)
{
    // Requests still in drivers are cancelled, then the open files close: their cleanup runs
    // in this process and may still unmap its views.
    CancelIrpsOf(process);
    CloseFilesOf(process);
    std::vector<void*> objects;
    {
        Objects& o = O();
        std::lock_guard<std::recursive_mutex> guard(o.lock);
        // The handles are taken out under the lock, and their objects are released after unlocking
        // so that destroyers run without the table lock.
        for (auto& entry : process->handles)
            objects.push_back(entry.second.object);
        process->handles.clear();
    }
    // Like process exit: the handles close; mappings that remain stay reported.
    for (void* object : objects)
        ReleaseObject(object);
}

bool Is32bitProcess(PEPROCESS process) { return ProcessIs32bit(process); }

PEPROCESS CurrentProcess() { return t_process ? t_process : &TheSystemProcess(); }

ScopedProcess::ScopedProcess(PEPROCESS process) : previous_(t_process) { t_process = process; }
ScopedProcess::~ScopedProcess() { t_process = previous_; }

HANDLE CreateUserEvent(PEPROCESS process, EVENT_TYPE type, bool signalled)
{
    // The event's single reference belongs to the handle, so closing the handle deletes the event.
    KEVENT* event = new KEVENT;
    KeInitializeEvent(event, type, signalled ? TRUE : FALSE);
    RegisterObject(
        event, ObjectKind::Event, [event] { delete event; }, "user event", 1);
    return InsertHandle(process, event, EVENT_ALL_ACCESS, false);
}

static KEVENT* UserEvent(PEPROCESS process, HANDLE handle)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    // The handle is looked up as a raw key in the given process, with no kernel-bit decoding, so
    // only that process's user handles match.
    auto it = process->handles.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == process->handles.end() || !IsObject(it->second.object, ObjectKind::Event)) {
        Fail("no user event with handle %p in process %llu", handle, static_cast<unsigned long long>(process->id));
        return nullptr;
    }
    return static_cast<KEVENT*>(it->second.object);
}

bool IsUserEventSignalled(PEPROCESS process, HANDLE handle)
{
    KEVENT* event = UserEvent(process, handle);
    // An unknown handle has already failed in UserEvent and reads here as not signalled.
    return event && KeReadStateEvent(event) != 0;
}

void ResetUserEvent(PEPROCESS process, HANDLE handle)
{
    if (KEVENT* event = UserEvent(process, handle)) KeClearEvent(event);
}

void CloseUserHandle(PEPROCESS process, HANDLE handle)
{
    void* object = nullptr;
    {
        Objects& o = O();
        std::lock_guard<std::recursive_mutex> guard(o.lock);
        auto it = process->handles.find(reinterpret_cast<ULONG_PTR>(handle));
        if (it == process->handles.end()) {
            // Closing the same handle twice fails on the second call.
            Fail("CloseUserHandle(%p): no such handle", handle);
            return;
        }
        object = it->second.object;
        process->handles.erase(it);
    }
    ReleaseObject(object);
}

size_t UserMappings(PEPROCESS process)
{
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    return process->mappings.size();
}

std::vector<ThreadInfo> SystemThreads()
{
    Objects& o = O();
    std::lock_guard<std::mutex> guard(o.threadLock);
    std::vector<ThreadInfo> out;
    for (_KTHREAD* t : o.systemThreads)
        out.push_back({t, t->priority, t->running.load()});
    return out;
}

void JoinSystemThreads()
{
    Objects& o = O();
    // Each pass checks the threads the dispatcher still tracks, moves the clock if needed, then
    // waits up to 1 ms for the running count to reach 0. Once kDeadlockFailsafe has passed, it
    // fails with a description of the threads.
    const auto limit = std::chrono::steady_clock::now() + kDeadlockFailsafe;
    auto ended = [&o] {
        std::lock_guard<std::mutex> guard(o.threadLock);
        return o.runningSystemThreads == 0;
    };
    for (;;) {
        bool tracked;
        {
            std::lock_guard<std::mutex> guard(DispatcherLock());
            tracked = SystemThreadsRemainLocked();
        }
        // In AutoAdvance mode the caller owns the clock: threads still waiting on it need it moved.
        if (tracked && GetClockMode() == ClockMode::AutoAdvance && !CurrentTrackedThread() && !IsDpcThread()) {
            // A tracked thread or the DPC thread would be waiting on the clock itself, so only
            // another caller advances it here.
            if (AutoAdvanceStep(-1, ended) && ended()) return;
        }
        std::unique_lock<std::mutex> lock(o.threadLock);
        // The 1 ms bound means the clock step and the deadline are checked again even when no
        // thread ends.
        if (o.threadsChanged.wait_for(lock, std::chrono::milliseconds(1), [&] { return o.runningSystemThreads == 0; }))
            return;
        if (std::chrono::steady_clock::now() > limit) {
            // threadLock is released before the report is built and the failure raised.
            lock.unlock();
            Fail("system threads still running after %lld s (a deadlock):%s",
                 static_cast<long long>(kDeadlockFailsafe.count()), DescribeModelThreads().c_str());
            return;
        }
    }
}

}  // namespace kmodel

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK, POBJECT_TYPE objectType, KPROCESSOR_MODE accessMode,
                                   PVOID* object, POBJECT_HANDLE_INFORMATION handleInformation)
{
    RequireIrqlAtMost(APC_LEVEL, "ObReferenceObjectByHandle");
    if (!objectType) {
        kmodel::Fail("ObReferenceObjectByHandle without an object type is not modelled");
        return STATUS_OBJECT_TYPE_MISMATCH;
    }
    // Relies on objectType being one of the tag pointers defined above.
    const ObjectKind kind = reinterpret_cast<ObjectTypeTag*>(objectType)->kind;
    *object = nullptr;
    NTSTATUS status = ReferenceHandle(handle, kind, accessMode, object);
    if (NT_SUCCESS(status) && handleInformation) {
        // The requested access is ignored, and attributes and granted access are always reported
        // as 0.
        handleInformation->HandleAttributes = 0;
        handleInformation->GrantedAccess = 0;
    }
    return status;
}

LONG_PTR ObfReferenceObject(PVOID object)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "ObReferenceObject");
    Objects& o = O();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    auto it = o.records.find(object);
    if (it == o.records.end()) {
        kmodel::Fail("ObReferenceObject(%p): not an object", object);
        return 0;
    }
    return ++it->second.references;
}

LONG_PTR ObfDereferenceObject(PVOID object)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "ObDereferenceObject");
    // The count is read before the release. An object with 1 reference makes this return 0, even
    // as it is destroyed.
    const LONG_PTR before = ObjectReferences(object);
    ReleaseObject(object);
    return before - 1;
}

NTSTATUS ZwClose(HANDLE handle)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "ZwClose");
    Objects& o = O();
    void* object = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(o.lock);
        const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(handle);
        _KPROCESS* p = kmodel::CurrentProcess();
        ULONG_PTR key = value;
        // Decodes kernel handles as ReferenceHandle does, but without any access-mode check.
        if ((value & kKernelHandleBit) == kKernelHandleBit) {
            p = &TheSystemProcess();
            key = value & ~kKernelHandleBit;
        }
        auto it = p->handles.find(key);
        if (it == p->handles.end()) {
            kmodel::Fail("ZwClose(%p): not an open handle of the current process", handle);
            return STATUS_INVALID_HANDLE;
        }
        object = it->second.object;
        p->handles.erase(it);
    }
    ReleaseObject(object);
    return STATUS_SUCCESS;
}

PKTHREAD KeGetCurrentThread()
{
    // A thread not started by PsCreateSystemThread gets a thread-local ForeignThread on its first
    // call, which lives as long as the thread.
    if (!t_thread) {
        static thread_local ForeignThread foreign;
        t_thread = &foreign.thread;
    }
    return t_thread;
}

PETHREAD PsGetCurrentThread() { return KeGetCurrentThread(); }
PEPROCESS PsGetCurrentProcess() { return kmodel::CurrentProcess(); }
PEPROCESS IoGetCurrentProcess() { return kmodel::CurrentProcess(); }
HANDLE PsGetCurrentProcessId() { return reinterpret_cast<HANDLE>(kmodel::CurrentProcess()->id); }
HANDLE PsGetCurrentThreadId() { return reinterpret_cast<HANDLE>(KeGetCurrentThread()->id); }

KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "KeSetPriorityThread");
    // The allowed range is 0 to HIGH_PRIORITY inclusive.
    if (priority < 0 || priority > HIGH_PRIORITY)
        kmodel::Fail("KeSetPriorityThread(%ld) out of range", static_cast<long>(priority));
    const KPRIORITY old = thread->priority;
    thread->priority = priority;
    return old;
}

KPRIORITY KeQueryPriorityThread(PKTHREAD thread) { return thread->priority; }

namespace {

// Allocated on the heap, handed to the new thread, and deleted by SystemThreadEnd.
struct SystemThreadStart {
    _KTHREAD* thread;
    PKSTART_ROUTINE routine;
    PVOID context;
    TrackedThread state{"system thread"};
};

// Runs when the thread ends, also when PsTerminateSystemThread unwinds it.
struct SystemThreadEnd {
    SystemThreadStart* start;
    ~SystemThreadEnd()
    {
        _KTHREAD* thread = start->thread;
        TrackCurrentThread(nullptr);
        // The thread's own reference goes at the moment it is signalled, so whoever sees the
        // thread end also sees that reference gone.
        Objects& o = O();
        std::function<void()> destroy;
        {
            std::lock_guard<std::recursive_mutex> objects(o.lock);
            std::lock_guard<std::mutex> guard(DispatcherLock());
            // The signal, the running flag and the thread's own reference change under both locks,
            // taken as o.lock then DispatcherLock. A waiter then never sees one of these changes
            // without the others.
            thread->Header.SignalState = 1;
            thread->running = false;
            auto it = o.records.find(thread);
            // If the handle is already closed, the thread's reference is the last one, and the
            // object is destroyed below.
            if (it != o.records.end() && --it->second.references == 0) {
                destroy = std::move(it->second.destroy);
                o.records.erase(it);
            }
            NotifyDispatcherLocked();
        }
        // Still counted as running until it is signalled, so no one sees it at rest before its
        // end is visible to waiters.
        RemoveSystemThreadState(&start->state);
        delete start;
        // The destroyer locks threadLock to remove the thread from systemThreads. That mutex is
        // not recursive, so the destroyer must run before the guard below takes it.
        if (destroy) destroy();
        std::lock_guard<std::mutex> guard(o.threadLock);
        // The count drops last, so JoinSystemThreads returns only after the start record is freed
        // and any destroyer has run.
        o.runningSystemThreads--;
        o.threadsChanged.notify_all();
        NotifyRest();
    }
};

void SystemThreadMain(SystemThreadStart* start)
{
    // Declared first, so its destructor covers every exit from here, including the unwinding from
    // pthread_exit.
    SystemThreadEnd end{start};
    // Set before the routine runs, so KeGetCurrentThread returns this object rather than creating
    // a ForeignThread.
    t_thread = start->thread;
    TrackCurrentThread(&start->state);
    start->routine(start->context);
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        kmodel::Fail("system thread routine returned at IRQL %u", KeGetCurrentIrql());
}

}  // namespace

NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ULONG desiredAccess, POBJECT_ATTRIBUTES objectAttributes, HANDLE,
                              PCLIENT_ID clientId, PKSTART_ROUTINE startRoutine, PVOID startContext)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "PsCreateSystemThread");
    _KTHREAD* thread = new _KTHREAD;
    static std::atomic<ULONG_PTR> nextId{100};
    thread->Header.Type = kThread;
    thread->Header.Reserved1 = kObjectInitialised;
    thread->Header.SignalState = 0;
    InitializeListHead(&thread->Header.WaitListHead);
    thread->system = true;
    // Ids come from one counter shared by all system threads, so the first is 104 and the next
    // 108.
    thread->id = nextId += 4;
    // One reference for the handle, one for the running thread.
    RegisterObject(
        thread, ObjectKind::Thread,
        [thread] {
            Objects& o = O();
            {
                std::lock_guard<std::mutex> guard(o.threadLock);
                auto& v = o.systemThreads;
                for (size_t i = 0; i < v.size(); ++i)
                    if (v[i] == thread) v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            }
            delete thread;
        },
        "system thread", 2);
    // OBJ_KERNEL_HANDLE puts the handle in the system table; otherwise it goes in the current
    // process's table.
    const bool kernelHandle = objectAttributes && (objectAttributes->Attributes & OBJ_KERNEL_HANDLE);
    *threadHandle = InsertHandle(kmodel::CurrentProcess(), thread, desiredAccess, kernelHandle);
    if (clientId) {
        // The process id reported is 4, the system process's id.
        clientId->UniqueProcess = reinterpret_cast<HANDLE>(ULONG_PTR{4});
        clientId->UniqueThread = reinterpret_cast<HANDLE>(thread->id);
    }
    auto* start = new SystemThreadStart{thread, startRoutine, startContext};
    // The thread is tracked and counted before the std::thread exists, so a JoinSystemThreads
    // called right away waits for it.
    AddSystemThreadState(&start->state);
    {
        Objects& o = O();
        std::lock_guard<std::mutex> guard(o.threadLock);
        o.systemThreads.push_back(thread);
        o.runningSystemThreads++;
    }
    // The thread is detached; its end is observed through runningSystemThreads instead of a join.
    std::thread(SystemThreadMain, start).detach();
    return STATUS_SUCCESS;
}

NTSTATUS PsTerminateSystemThread(NTSTATUS)
{
    // Only PsCreateSystemThread sets system on a thread object.
    if (!KeGetCurrentThread()->system) kmodel::Fail("PsTerminateSystemThread outside a system thread");
    // Unwinds the thread's frames, which runs SystemThreadEnd.
    pthread_exit(nullptr);
}
