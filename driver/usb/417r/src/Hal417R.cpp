/*
 * HAL for the 417R chip family, built on the fold-render chip HAL. ProbHW reads the capability row
 * to decide whether a button thread may run. It then adds every vendor node 20 unit to each render
 * engine's processing path. Speaker and headphone output terminal descriptors become jack output
 * terminals. Start launches a system thread that polls a button register every 50 ms over vendor
 * control requests and toggles LED registers on each new press. Stop and the destructor signal a
 * stop event and wait for the thread's end event. The running flag, the two events and the timer
 * are shared between the caller and the thread.
 */
#include "Hal417R.h"

#include <usbdlib.h>

#include "417RJackOutputTerminal.h"
#include "StreamEngine.h"

namespace {
constexpr KPRIORITY kButtonThreadPriority = 16;
constexpr LONG kButtonPeriodMs = 50;
// Timer units per millisecond: 50 ms is 50 * 10000 = 500000 units of 100 ns.
constexpr LONGLONG kHundredNsPerMs = 10000;
constexpr UCHAR kButtonRequest = 0x00;
constexpr USHORT kButtonRegister = 0x0001;
constexpr UCHAR kButtonPressed = 0x01;
constexpr UCHAR kWriteRequest = 0x08;
// The LED registers written on each new press: the first two before the toggled one.
constexpr USHORT kLedControlRegister = 0x0004;
constexpr USHORT kLedToggleRegister = 0x0005;
constexpr USHORT kLedLatchRegister = 0x0006;
constexpr UCHAR kLedOn = 0x02;
constexpr UCHAR kLedOff = 0x00;
constexpr USHORT kSpeakerTerminal = 0x0301;
constexpr USHORT kHeadphoneTerminal = 0x0302;
}  // namespace

CHal417R::CHal417R(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
    : TFoldRenderChipHal(outerUnknown, vendorId, productId, HalVariant417R),
      m_ButtonThreadEnabled(FALSE),
      m_ButtonThreadRunning(FALSE),
      m_ButtonThread(nullptr)
{
    KeInitializeTimerEx(&m_Timer, SynchronizationTimer);
    KeInitializeEvent(&m_ButtonStop, NotificationEvent, FALSE);
    KeInitializeEvent(&m_ButtonEnded, NotificationEvent, FALSE);
}

CHal417R::~CHal417R() { StopButtonThread(); }

NTSTATUS CHal417R::ProbHW()
{
    PAGED_CODE();
    const ChipCapabilityRow* row = CapabilityRow();
    // Enabled only when a capability row exists and its ButtonThread flag is set.
    m_ButtonThreadEnabled = row && row->ButtonThread;
    NTSTATUS status = CHalChipFamily::ProbHW();
    if (NT_SUCCESS(status)) {
        status = AttachEffectUnits();
    }
    return status;
}

// The effect units sit behind the output terminals, off the walk upstream from them: every
// render stream runs them in its processing chain.
NTSTATUS CHal417R::AttachEffectUnits()
{
    PAGED_CODE();
    PSTREAMENGINE engine = nullptr;
    // Engines are walked until GetEngine fails; capture engines are skipped.
    for (ULONG e = 0; NT_SUCCESS(GetEngine(e, &engine)); ++e) {
        if (engine->IsCapture()) {
            continue;
        }
        PAUDIOUNIT unit = nullptr;
        // The first failing AddPathUnit ends the whole attach with its status; units already added
        // stay in their paths.
        for (ULONG u = 0; NT_SUCCESS(GetUnit(u, &unit)); ++u) {
            if (unit->GetKind() != UnitKindVendorNode20) {
                continue;
            }
            NTSTATUS status = static_cast<CStreamEngine*>(engine)->AddPathUnit(unit);
            if (!NT_SUCCESS(status)) {
                return status;
            }
        }
    }
    return STATUS_SUCCESS;
}

NTSTATUS CHal417R::CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit)
{
    *unit = nullptr;
    // For a UAC 1.0 output terminal, byte 0 is the length and byte 2 the subtype, and bytes 4 and
    // 5 are the little-endian terminal type. The length check ensures bytes 4 and 5 exist, so
    // bytes 0x02, 0x03 give 0x0302, which is headphones.
    if (descriptor[2] == AcOutputTerminal && descriptor[0] >= kOutputTerminalLength) {
        const USHORT type = static_cast<USHORT>(descriptor[4] | descriptor[5] << 8);
        if (type == kSpeakerTerminal || type == kHeadphoneTerminal) {
            // The new terminal's id is the current unit object count.
            auto* terminal = new (NonPagedPoolNx, kHal417RTag) C417RJackOutputTerminal(nullptr, GetUnitObjectCount());
            if (!terminal) {
                return STATUS_INSUFFICIENT_RESOURCES;
            }
            terminal->AddRef();
            *unit = terminal;
            // *unit is set before Init, so the caller receives the terminal and its reference
            // whatever Init returns.
            return terminal->Init(descriptor, OuterUnknown(), this, type == kHeadphoneTerminal);
        }
    }
    // Every other descriptor and terminal type is left to the UAC 1.0 HAL.
    return CHalUAC10::CreateUnitObject(descriptor, unit);
}

// No status thread and no unit start on this family: only the button thread, where enabled.
NTSTATUS CHal417R::Start()
{
    // A disabled button thread or one already running leaves Start successful without creating
    // another thread.
    if (!m_ButtonThreadEnabled || m_ButtonThreadRunning) {
        return STATUS_SUCCESS;
    }
    // Both events are cleared so a signal left from an earlier run neither ends the new thread nor
    // satisfies the next wait at once.
    KeClearEvent(&m_ButtonStop);
    KeClearEvent(&m_ButtonEnded);
    HANDLE handle = nullptr;
    NTSTATUS status =
        PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, ButtonThreadProc, this);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The thread object reference outlives the handle closed below and is dropped only in
    // StopButtonThread. If no reference was obtained, the priority is not set.
    ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, *PsThreadType, KernelMode,
                              reinterpret_cast<PVOID*>(&m_ButtonThread), nullptr);
    if (m_ButtonThread) {
        KeSetPriorityThread(m_ButtonThread, kButtonThreadPriority);
    }
    ZwClose(handle);
    m_ButtonThreadRunning = TRUE;
    return status;
}

NTSTATUS CHal417R::Stop()
{
    StopButtonThread();
    return STATUS_SUCCESS;
}

VOID CHal417R::StopButtonThread()
{
    if (!m_ButtonThreadRunning) {
        return;
    }
    // The end event is set by ButtonThreadProc after RunButtonThread returns, for any reason. The
    // wait therefore also ends for a thread that already stopped on an I/O failure; it has no
    // timeout.
    KeSetEvent(&m_ButtonStop, IO_NO_INCREMENT, FALSE);
    KeWaitForSingleObject(&m_ButtonEnded, Executive, KernelMode, FALSE, nullptr);
    if (m_ButtonThread) {
        ObDereferenceObject(m_ButtonThread);
        m_ButtonThread = nullptr;
    }
    m_ButtonThreadRunning = FALSE;
    KeClearEvent(&m_ButtonStop);
    KeClearEvent(&m_ButtonEnded);
}

VOID CHal417R::ButtonThreadProc(PVOID context)
{
    auto* hal = static_cast<CHal417R*>(context);
    hal->RunButtonThread();
    // Signalled whether the loop ended on the stop event, a failed query or a failed transfer.
    KeSetEvent(&hal->m_ButtonEnded, IO_NO_INCREMENT, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

NTSTATUS CHal417R::ReadButton(IUsbDeviceIo* io, PUCHAR value)
{
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    // A vendor IN request to the "other" recipient: request 0 with the button register as wValue
    // reads one byte into value.
    UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_OTHER, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                          USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, 0, kButtonRequest, kButtonRegister, 0,
                          value, nullptr, 1, nullptr);
    return io->SubmitUrbSync(&urb);
}

NTSTATUS CHal417R::WriteRegister(IUsbDeviceIo* io, USHORT reg, UCHAR value)
{
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    // Direction flags of 0 make this an OUT request: request 8 writes the one byte of value to
    // register reg.
    UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_OTHER, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST), 0, 0,
                          kWriteRequest, reg, 0, &value, nullptr, 1, nullptr);
    return io->SubmitUrbSync(&urb);
}

VOID CHal417R::RunButtonThread()
{
    CInterfaceRef<IUsbDeviceIo> io;
    if (!NT_SUCCESS(io.Query(OuterUnknown(), IID_IUsbDeviceIo))) {
        return;
    }
    LARGE_INTEGER due;
    KeQuerySystemTime(&due);
    // A positive due time is absolute: now plus 500000 units, then every 50 ms.
    due.QuadPart += kButtonPeriodMs * kHundredNsPerMs;
    KeSetTimerEx(&m_Timer, due, kButtonPeriodMs, nullptr);
    USHORT held = 0;
    BOOLEAN toggled = FALSE;
    PVOID objects[2] = {&m_Timer, &m_ButtonStop};
    for (;;) {
        // STATUS_WAIT_0 is the timer; the stop event (STATUS_WAIT_1) or any other result ends the
        // loop.
        NTSTATUS wait = KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
        if (wait != STATUS_WAIT_0) {
            break;
        }
        UCHAR button = 0;
        if (!NT_SUCCESS(ReadButton(io.Get(), &button))) {
            break;
        }
        // A release resets held, so the next pressed poll is a new press.
        if (!(button & kButtonPressed)) {
            held = 0;
            continue;
        }
        // The LEDs change only on the first pressed poll, so a held button toggles once. The
        // toggle register gets 0x02 on the first press and 0x00 on the second. Only a failed latch
        // write ends the thread.
        if (held == 0) {
            WriteRegister(io.Get(), kLedControlRegister, kLedOff);
            WriteRegister(io.Get(), kLedToggleRegister, toggled ? kLedOff : kLedOn);
            toggled = !toggled;
            if (!NT_SUCCESS(WriteRegister(io.Get(), kLedLatchRegister, kLedOn))) {
                break;
            }
        }
        ++held;  // a wrap to 0 counts as a new press
    }
    // The periodic timer stops with the thread; the next Start sets it again.
    KeCancelTimer(&m_Timer);
}

NTSTATUS CreateHal417R(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant)
{
    return CreateChipHal<CHal417R>(outerUnknown, vendorId, productId, kHal417RTag, variant);
}
