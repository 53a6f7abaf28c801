/*
 * Tests VirtualUsbPdo under the kmodel kernel model by sending it real IRPs. The IRPs carry URB
 * submission, bus-interface queries, port status and cycling, idle notification, power changes and
 * re-enumeration. Send builds each IRP in the next stack location and hooks OnDone. OnDone records
 * the IRQL, signals an event and keeps the IRP from completing further, so the test can read
 * IoStatus and then must free the IRP with IoFreeIrp. The fixture routes kmodel failures into
 * gtest. At teardown it destroys the PDO before checking for leaks and resetting the model, so
 * objects the PDO owns do not show up as leaks.
 */
#include <gtest/gtest.h>
#include <wdm.h>

#include <kmodel.h>
#include <usbbusif.h>
#include <usbdlib.h>

#include "qyx/usb/VirtualAudioDevice.h"
#include "qyx/usb/VirtualUsbPdo.h"

using namespace qyx::usb;

namespace {
// Completion record for one sent IRP. The 0xFF IRQL marks that OnDone has not run yet.
struct SentIrp {
    KEVENT done;
    PIRP irp = nullptr;
    KIRQL irql = 0xFF;
    // The event is a notification event, so once set it stays signalled and can be polled any
    // number of times.
    bool Done() { return KeReadStateEvent(&done) != 0; }
};

NTSTATUS OnDone(PDEVICE_OBJECT, PIRP, PVOID context)
{
    auto* s = static_cast<SentIrp*>(context);
    s->irql = KeGetCurrentIrql();
    KeSetEvent(&s->done, IO_NO_INCREMENT, FALSE);
    // STATUS_MORE_PROCESSING_REQUIRED stops the I/O manager's completion processing, which leaves
    // the IRP allocated for the test to inspect and free.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

class PdoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Model failures, such as a driver-rule violation the model detects, become test failures
        // unless a ScopedFailureCapture takes them.
        kmodel::SetFailureHandler([](const std::string& m) { ADD_FAILURE() << m; });
        device = MakeUac1Headset();
        pdo = std::make_unique<VirtualUsbPdo>(*device);
    }
    void TearDown() override
    {
        // The PDO goes first so that whatever it holds is released before CheckNoLeaks counts
        // allocations.
        pdo.reset();
        kmodel::CheckNoLeaks();
        kmodel::Reset();
    }

    NTSTATUS Send(SentIrp& s, ULONG ioctl, PVOID argument1, PVOID type3 = nullptr, ULONG inputLength = 0)
    {
        KeInitializeEvent(&s.done, NotificationEvent, FALSE);
        // The IRP gets as many stack locations as the PDO needs, and the request is written into
        // the next location because IoCallDriver advances to it.
        s.irp = IoAllocateIrp(pdo->Pdo()->StackSize, FALSE);
        PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(s.irp);
        next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
        next->Parameters.DeviceIoControl.IoControlCode = ioctl;
        next->Parameters.DeviceIoControl.InputBufferLength = inputLength;
        next->Parameters.DeviceIoControl.Type3InputBuffer = type3;
        // For IOCTL_INTERNAL_USB_SUBMIT_URB the URB pointer travels in Argument1. The
        // idle-notification IOCTL instead passes its callback info through Type3InputBuffer.
        next->Parameters.Others.Argument1 = argument1;
        // The routine is asked for on success, error and cancel alike, so every path signals the
        // event.
        IoSetCompletionRoutine(s.irp, OnDone, &s, TRUE, TRUE, TRUE);
        return IoCallDriver(pdo->Pdo(), s.irp);
    }

    std::unique_ptr<VirtualAudioDevice> device;
    std::unique_ptr<VirtualUsbPdo> pdo;
};

// Shared transfer buffer for every string URB in this file; each test overwrites it.
std::vector<uint8_t> g_buffer(104);
void StringUrb(URB& urb)
{
    // Zeroing first clears header fields the build macro does not set.
    std::memset(&urb, 0, sizeof urb);
    UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_STRING_DESCRIPTOR_TYPE, 0x50,
                                 0x0409, g_buffer.data(), nullptr, 104, nullptr);
}
}  // namespace

// Completions never run inside the submit call; they run in the frame DPC at DISPATCH_LEVEL.
TEST_F(PdoTest, UrbCompletesLaterAtDispatchLevel)
{
    URB urb;
    StringUrb(urb);
    SentIrp s;
    EXPECT_EQ(Send(s, IOCTL_INTERNAL_USB_SUBMIT_URB, &urb), STATUS_PENDING);
    // The model completes URBs only from its frame processing, so nothing has happened before the
    // clock moves.
    EXPECT_FALSE(s.Done());
    kmodel::AdvanceMs(2);
    ASSERT_TRUE(s.Done());
    EXPECT_EQ(s.irp->IoStatus.Status, STATUS_SUCCESS);
    EXPECT_EQ(s.irql, DISPATCH_LEVEL);
    // 2 header bytes plus 9 UTF-16 units of the identification text, 20 bytes in all.
    EXPECT_EQ(urb.UrbControlDescriptorRequest.TransferBufferLength, 2u + 2 * 9);
    IoFreeIrp(s.irp);
}

// The driver's synchronous submit: a 500 ms wait ends with the URB's status when the clock moves
// by itself (the frame timer's DPC completes it on the way).
TEST_F(PdoTest, SynchronousWaitUnderAutoAdvance)
{
    // In AutoAdvance mode a wait on a timeout lets the model clock run forward instead of
    // blocking.
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    URB urb;
    StringUrb(urb);
    SentIrp s;
    EXPECT_EQ(Send(s, IOCTL_INTERNAL_USB_SUBMIT_URB, &urb), STATUS_PENDING);
    LARGE_INTEGER timeout;
    // A negative timeout is relative in 100 ns units: 500 × 10000 gives 500 ms.
    timeout.QuadPart = -500 * 10000LL;
    EXPECT_EQ(KeWaitForSingleObject(&s.done, Executive, KernelMode, FALSE, &timeout), STATUS_SUCCESS);
    EXPECT_EQ(s.irp->IoStatus.Status, STATUS_SUCCESS);
    IoFreeIrp(s.irp);
    // Back to Manual, the mode the other tests use when they step the clock with AdvanceMs.
    kmodel::SetClockMode(kmodel::ClockMode::Manual);
}

TEST_F(PdoTest, DelayedRequestIsCancelled)
{
    device->Delay({0x80, USB_REQUEST_GET_DESCRIPTOR, 0x0350, std::nullopt}, 800);
    URB urb;
    StringUrb(urb);
    SentIrp s;
    Send(s, IOCTL_INTERNAL_USB_SUBMIT_URB, &urb);
    // 500 ms of the 800 ms delay have passed, so the URB must still be held.
    kmodel::AdvanceMs(500);
    EXPECT_FALSE(s.Done());
    // The cancel completes the IRP within IoCancelIrp, as the Done check right after shows.
    IoCancelIrp(s.irp);
    ASSERT_TRUE(s.Done());
    EXPECT_EQ(s.irp->IoStatus.Status, STATUS_CANCELLED);
    IoFreeIrp(s.irp);
}

TEST_F(PdoTest, BusInterfaceAndPortStatus)
{
    USB_BUS_INTERFACE_USBDI_V1 bus{};
    SentIrp q;
    KeInitializeEvent(&q.done, NotificationEvent, FALSE);
    PIRP irp = IoAllocateIrp(pdo->Pdo()->StackSize, FALSE);
    // PnP IRPs start as STATUS_NOT_SUPPORTED; a PDO that handles the query overwrites it with its
    // own result.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = IRP_MN_QUERY_INTERFACE;
    next->Parameters.QueryInterface.InterfaceType = &USB_BUS_INTERFACE_USBDI_GUID;
    next->Parameters.QueryInterface.Size = sizeof bus;
    next->Parameters.QueryInterface.Version = USB_BUSIF_USBDI_VERSION_1;
    next->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(&bus);
    IoSetCompletionRoutine(irp, OnDone, &q, TRUE, TRUE, TRUE);
    // The query completes inside IoCallDriver, so the IRP is freed at once and no wait on the
    // event is needed.
    EXPECT_EQ(IoCallDriver(pdo->Pdo(), irp), STATUS_SUCCESS);
    IoFreeIrp(irp);
    ASSERT_NE(bus.BusContext, nullptr);
    // The UAC1 headset is built as a full-speed device.
    EXPECT_FALSE(bus.IsDeviceHighSpeed(bus.BusContext));
    ULONG before = 0, after = 0;
    EXPECT_EQ(bus.QueryBusTime(bus.BusContext, &before), STATUS_SUCCESS);
    kmodel::AdvanceMs(7);
    bus.QueryBusTime(bus.BusContext, &after);
    // Bus time counts 1 ms frames, so advancing the model by 7 ms moves it by exactly 7.
    EXPECT_EQ(after - before, 7u);

    ULONG port = 0;
    SentIrp s;
    Send(s, IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port);
    // Port status is answered within the call, with no clock movement.
    ASSERT_TRUE(s.Done());
    EXPECT_EQ(port & USBD_PORT_CONNECTED, ULONG(USBD_PORT_CONNECTED));
    IoFreeIrp(s.irp);
}

namespace {
// Carries the event that IdleCallback sets, so the test can wait for the hub's callback.
struct IdleState {
    KEVENT called;
};
VOID IdleCallback(PVOID context) { KeSetEvent(&static_cast<IdleState*>(context)->called, IO_NO_INCREMENT, FALSE); }
}  // namespace

TEST_F(PdoTest, HubHoldsIdleRequestAndCallsBack)
{
    IdleState state;
    KeInitializeEvent(&state.called, NotificationEvent, FALSE);
    USB_IDLE_CALLBACK_INFO info{IdleCallback, &state};
    SentIrp s;
    EXPECT_EQ(Send(s, IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION, nullptr, &info, sizeof info), STATUS_PENDING);
    // Within 2 ms of an idle device, the hub side calls the callback registered in the IRP.
    kmodel::AdvanceMs(2);
    KeWaitForSingleObject(&state.called, Executive, KernelMode, FALSE, nullptr);
    EXPECT_EQ(pdo->IdleCallbacks(), 1);
    EXPECT_FALSE(s.Done());  // held until resume or cancel
    IoCancelIrp(s.irp);
    ASSERT_TRUE(s.Done());
    EXPECT_EQ(s.irp->IoStatus.Status, STATUS_CANCELLED);
    IoFreeIrp(s.irp);

    // With idle refused, the PDO completes the notification at once instead of holding it.
    pdo->SetIdleNotSupported(true);
    SentIrp refused;
    Send(refused, IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION, nullptr, &info, sizeof info);
    ASSERT_TRUE(refused.Done());
    EXPECT_EQ(refused.irp->IoStatus.Status, STATUS_NOT_SUPPORTED);
    IoFreeIrp(refused.irp);
}

TEST_F(PdoTest, NoSuspendWhileStreaming)
{
    // Alternate setting 1 of interface 1 is selected, putting a streaming interface in use.
    device->SelectInterface(1, 1);
    IdleState state;
    KeInitializeEvent(&state.called, NotificationEvent, FALSE);
    USB_IDLE_CALLBACK_INFO info{IdleCallback, &state};
    SentIrp s;
    Send(s, IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION, nullptr, &info, sizeof info);
    kmodel::AdvanceMs(20);
    // Even after 20 ms no idle callback fires while streaming.
    EXPECT_EQ(pdo->IdleCallbacks(), 0);
    // CompleteIdleRequest completes the held IRP with the given status and returns true when there
    // was one to complete.
    EXPECT_TRUE(pdo->CompleteIdleRequest(STATUS_SUCCESS));
    ASSERT_TRUE(s.Done());
    IoFreeIrp(s.irp);
}

TEST_F(PdoTest, PowerStateFollowsSetPowerAndRefusesUrbsWhileSuspended)
{
    EXPECT_EQ(pdo->PowerState(), PowerDeviceD0);
    EXPECT_EQ(kmodel::SetDevicePower(pdo->Pdo(), PowerDeviceD2), STATUS_SUCCESS);
    EXPECT_EQ(pdo->PowerState(), PowerDeviceD2);
    URB urb;
    StringUrb(urb);
    SentIrp s;
    {
        // The capture takes the model's failure message in place of the handler installed in
        // SetUp, so the expected complaint does not fail the test.
        kmodel::ScopedFailureCapture capture;
        Send(s, IOCTL_INTERNAL_USB_SUBMIT_URB, &urb);
        EXPECT_TRUE(capture.Saw("suspended USB device (D2)"));
    }
    ASSERT_TRUE(s.Done());
    EXPECT_EQ(s.irp->IoStatus.Status, STATUS_DEVICE_POWERED_OFF);
    IoFreeIrp(s.irp);
    // An empty log shows the PDO refused the URB before any control transfer reached the device.
    EXPECT_EQ(device->Requests({}).size(), 0u);  // nothing reached the device

    EXPECT_EQ(kmodel::SetDevicePower(pdo->Pdo(), PowerDeviceD0), STATUS_SUCCESS);
    SentIrp again;
    EXPECT_EQ(Send(again, IOCTL_INTERNAL_USB_SUBMIT_URB, &urb), STATUS_PENDING);
    kmodel::AdvanceMs(2);
    ASSERT_TRUE(again.Done());
    EXPECT_EQ(again.irp->IoStatus.Status, STATUS_SUCCESS);
    IoFreeIrp(again.irp);
    // PowerStates keeps every device power change in order, not only the current state.
    EXPECT_EQ(pdo->PowerStates(), (std::vector<DEVICE_POWER_STATE>{PowerDeviceD2, PowerDeviceD0}));
}

namespace {
// A minimal function driver: attaches in AddDevice, passes PnP down, detaches on removal.
int g_addDevice = 0;
// The function driver's device extension; it holds the device object below the FDO in the stack.
struct FdoExtension {
    PDEVICE_OBJECT lower;
};
NTSTATUS FdoPnp(PDEVICE_OBJECT fdo, PIRP irp)
{
    auto* ext = static_cast<FdoExtension*>(fdo->DeviceExtension);
    const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
    // The IRP goes down unchanged, reusing the current stack location.
    IoSkipCurrentIrpStackLocation(irp);
    const NTSTATUS status = IoCallDriver(ext->lower, irp);
    // On removal, detaching and deleting happen only after the lower driver has handled the IRP,
    // because the extension that names the lower device is freed with the FDO.
    if (minor == IRP_MN_REMOVE_DEVICE) {
        IoDetachDevice(ext->lower);
        IoDeleteDevice(fdo);
    }
    return status;
}
NTSTATUS FdoAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo)
{
    PDEVICE_OBJECT fdo = nullptr;
    NTSTATUS status = IoCreateDevice(driver, sizeof(FdoExtension), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo);
    if (!NT_SUCCESS(status)) return status;
    static_cast<FdoExtension*>(fdo->DeviceExtension)->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
    // Clearing DO_DEVICE_INITIALIZING lets the I/O manager route IRPs to the new device object.
    fdo->Flags &= ~DO_DEVICE_INITIALIZING;
    // Counts AddDevice calls so the test can see plug and re-enumeration each attach once.
    ++g_addDevice;
    return STATUS_SUCCESS;
}
NTSTATUS FdoEntry(PDRIVER_OBJECT driver, PUNICODE_STRING)
{
    driver->DriverExtension->AddDevice = FdoAddDevice;
    driver->MajorFunction[IRP_MJ_PNP] = FdoPnp;
    return STATUS_SUCCESS;
}
}  // namespace

TEST_F(PdoTest, CyclePortAndReenumeration)
{
    PDRIVER_OBJECT driver = kmodel::LoadDriver(u"QyxUsbTestFunction", FdoEntry);
    // The count is reset after loading so that only this test's plug and re-enumeration are
    // counted.
    g_addDevice = 0;
    ASSERT_EQ(kmodel::PlugDevice(pdo->Pdo(), driver), STATUS_SUCCESS);
    bool hooked = false;
    pdo->OnCyclePort([&] { hooked = true; });
    SentIrp s;
    Send(s, IOCTL_INTERNAL_USB_CYCLE_PORT, nullptr);
    ASSERT_TRUE(s.Done());
    EXPECT_EQ(s.irp->IoStatus.Status, STATUS_SUCCESS);
    IoFreeIrp(s.irp);
    EXPECT_TRUE(hooked);
    EXPECT_EQ(pdo->CycleCount(), 1);
    // Re-enumeration runs AddDevice a second time, bringing the count to 2.
    EXPECT_EQ(pdo->Reenumerate(driver), STATUS_SUCCESS);
    EXPECT_EQ(g_addDevice, 2);
    // Removal reaches FdoPnp, which detaches and deletes the FDO before the driver is unloaded.
    EXPECT_EQ(kmodel::RemoveDevice(pdo->Pdo()), STATUS_SUCCESS);
    kmodel::UnloadDriver(driver);
}

TEST(UsbdConfigurationRequest, LaysOutInterfacesInPool)
{
    auto device = MakeUac1SoundCard51();
    Bytes c = device->Descriptors().configuration;
    auto* config = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(c.data());
    // Picks alternate setting 0 of interfaces 0 to 2. The -1 arguments leave class, subclass and
    // protocol unmatched, and the null entry ends the list.
    USBD_INTERFACE_LIST_ENTRY list[4] = {
        {USBD_ParseConfigurationDescriptorEx(config, config, 0, 0, -1, -1, -1), nullptr},
        {USBD_ParseConfigurationDescriptorEx(config, config, 1, 0, -1, -1, -1), nullptr},
        {USBD_ParseConfigurationDescriptorEx(config, config, 2, 0, -1, -1, -1), nullptr},
        {nullptr, nullptr}};
    PURB urb = USBD_CreateConfigurationRequestEx(config, list);
    ASSERT_NE(urb, nullptr);
    EXPECT_EQ(urb->UrbHeader.Function, URB_FUNCTION_SELECT_CONFIGURATION);
    // The request is sized for three interfaces with one pipe in all.
    EXPECT_EQ(urb->UrbHeader.Length, GET_SELECT_CONFIGURATION_REQUEST_SIZE(3, 1));
    // The library points each list entry at its interface record inside the URB, in list order.
    EXPECT_EQ(list[0].Interface, &urb->UrbSelectConfiguration.Interface);
    EXPECT_EQ(list[0].Interface->Length, 24 + 24);  // the status endpoint
    EXPECT_EQ(list[0].Interface->Pipes[0].MaximumTransferSize, USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE);
    EXPECT_EQ(list[2].Interface->InterfaceNumber, 2);
    ExFreePool(urb);
    // This test has no fixture, so it checks for leaks and resets the model itself.
    kmodel::CheckNoLeaks();
    kmodel::Reset();
}
