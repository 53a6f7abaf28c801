// Callback objects: create-or-open by name, synchronous notification, unregister waiting.
#include <atomic>
#include <chrono>
#include <thread>

#include <kmodel_test.h>
#include <ntstrsafe.h>
#include <wdm.h>

namespace {

using CallbackTest = KernelModelTest;

// Opens or creates the named callback object, case-insensitively and permanent unless extra says
// otherwise. The status is stored only when a pointer is given.
PCALLBACK_OBJECT Create(const char16_t* name, NTSTATUS* status = nullptr, ULONG extra = OBJ_PERMANENT)
{
    UNICODE_STRING text;
    RtlInitUnicodeString(&text, name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE | extra, nullptr, nullptr);
    PCALLBACK_OBJECT object = nullptr;
    // Create is TRUE, so an existing object of the same name is opened instead; the first test
    // relies on getting the same pointer twice.
    NTSTATUS s = ExCreateCallback(&object, &attributes, TRUE, TRUE);
    if (status) *status = s;
    return object;
}

struct Record {
    ULONG code, count, nodeId;
    ULONGLONG reserved;
};
// Three ULONGs take 12 bytes, then 4 bytes of padding align the ULONGLONG at offset 16, for 24
// bytes in all.
static_assert(sizeof(Record) == 24);

// Filled in by Listen, which may run on another thread. entered and release are used only when
// block is set, and the test that sets block initializes them first.
struct Listener {
    std::atomic<int> calls{0};
    std::atomic<KIRQL> irql{PASSIVE_LEVEL};
    ULONG lastNode = 0;
    KEVENT entered;
    KEVENT release;
    bool block = false;
};

VOID Listen(PVOID context, PVOID argument1, PVOID)
{
    auto* listener = static_cast<Listener*>(context);
    listener->irql = KeGetCurrentIrql();
    // argument1 must point to a Record; every notification in these tests that reaches Listen
    // passes one.
    listener->lastNode = static_cast<Record*>(argument1)->nodeId;
    listener->calls++;
    if (listener->block) {
        KeSetEvent(&listener->entered, IO_NO_INCREMENT, FALSE);
        // A real callback would not block; the test holds it to race the unregister.
        while (KeReadStateEvent(&listener->release) == 0)
            std::this_thread::yield();
    }
}

TEST_F(CallbackTest, NamedObjectIsCreatedOnceAndNotifiedSynchronouslyAtTheCallersIrql)
{
    WCHAR name[64];
    int owner = 0;
    ASSERT_EQ(RtlStringCbPrintfW(name, sizeof(name), u"\\Callback\\AudioHalAddr%p", &owner), STATUS_SUCCESS);
    PCALLBACK_OBJECT first = Create(name);
    PCALLBACK_OBJECT second = Create(name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);  // opened, not created again

    Listener listener;
    PVOID registration = ExRegisterCallback(first, Listen, &listener);
    ASSERT_NE(registration, nullptr);
    Record record{1, 1, 7, 0};
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    // Notified through the second pointer while at DISPATCH_LEVEL. The checks below show the call
    // ran before ExNotifyCallback returned, and at that IRQL.
    ExNotifyCallback(second, &record, nullptr);
    KeLowerIrql(old);
    EXPECT_EQ(listener.calls.load(), 1);
    EXPECT_EQ(listener.irql.load(), DISPATCH_LEVEL);
    EXPECT_EQ(listener.lastNode, 7u);

    ExUnregisterCallback(registration);
    // After unregistering, a further notify reaches no listener, so calls stays at 1.
    ExNotifyCallback(first, &record, nullptr);
    EXPECT_EQ(listener.calls.load(), 1);
    ObDereferenceObject(second);
    ObDereferenceObject(first);
    // OBJ_PERMANENT: the object stays and is listed at teardown, not as a leak.
    EXPECT_NE(kmodel::LeakReport().find("permanent"), std::string::npos);
}

TEST_F(CallbackTest, UnregisterWaitsForACallRunningOnAnotherThread)
{
    // An extra of 0 drops OBJ_PERMANENT, so this object is not kept as permanent.
    PCALLBACK_OBJECT object = Create(u"\\Callback\\CyclicControlAddr1", nullptr, 0);
    Listener listener;
    listener.block = true;
    KeInitializeEvent(&listener.entered, NotificationEvent, FALSE);
    KeInitializeEvent(&listener.release, NotificationEvent, FALSE);
    PVOID registration = ExRegisterCallback(object, Listen, &listener);

    std::thread notifier([&] {
        Record record{1, 1, 3, 0};
        ExNotifyCallback(object, &record, nullptr);
    });
    // Waits until the notifier thread is inside Listen before starting the unregister, so the call
    // is running when the unregister begins.
    KeWaitForSingleObject(&listener.entered, Executive, KernelMode, FALSE, nullptr);
    std::atomic<bool> unregistered{false};
    std::thread unregister([&] {
        ExUnregisterCallback(registration);
        unregistered = true;
    });
    // The 50 ms pause gives the unregister thread time to finish if it did not wait. unregistered
    // still being false shows it is held by the running call.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(unregistered.load());  // the call is still running
    KeSetEvent(&listener.release, IO_NO_INCREMENT, FALSE);
    unregister.join();
    notifier.join();
    EXPECT_TRUE(unregistered.load());
    ObDereferenceObject(object);
}

VOID UnregisterSelf(PVOID context, PVOID, PVOID) { ExUnregisterCallback(*static_cast<PVOID*>(context)); }

TEST_F(CallbackTest, UnregisteringFromInsideTheCallbackIsReported)
{
    PCALLBACK_OBJECT object = Create(u"\\Callback\\StreamEngineAddr1", nullptr, 0);
    PVOID registration = nullptr;
    // The handle is stored in registration after the call returns and before any notify, so
    // UnregisterSelf reads it through the context pointer.
    registration = ExRegisterCallback(object, UnregisterSelf, &registration);
    {
        kmodel::ScopedFailureCapture capture;
        ExNotifyCallback(object, nullptr, nullptr);
        EXPECT_TRUE(capture.Saw("from inside its own callback function"));
    }
    // The capture scope has ended, and this unregister runs outside any callback.
    ExUnregisterCallback(registration);
    ObDereferenceObject(object);
}

}  // namespace
