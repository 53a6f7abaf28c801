// Start and stop of the RAVX hardware abstraction: its only thread is the jack poll of one
// device model.
#include "HalRavx.h"
#include "RavxFeatureUnits.h"
#include "RavxJackMonitor.h"

namespace {
constexpr KPRIORITY kJackThreadPriority = 16;
constexpr LONGLONG kHundredNanosecondsPerMs = 10000;
}  // namespace

NTSTATUS CHalRAVX::Start()
{
    PAGED_CODE();
    if (!m_JackThreadEnabled || m_JackThreadRunning) {
        return STATUS_SUCCESS;
    }
    KeClearEvent(&m_JackStop);
    HANDLE handle = nullptr;
    NTSTATUS status =
        PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, JackThreadStart, this);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    status = ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, *PsThreadType, KernelMode,
                                       reinterpret_cast<PVOID*>(&m_JackThread), nullptr);
    if (NT_SUCCESS(status)) {
        KeSetPriorityThread(m_JackThread, kJackThreadPriority);
    } else {
        m_JackThread = nullptr;
    }
    ZwClose(handle);
    m_JackThreadRunning = TRUE;
    return STATUS_SUCCESS;
}

// The thread is waited for until it has ended, also when it ended by itself after a failed
// report read.
VOID CHalRAVX::StopJackThread()
{
    PAGED_CODE();
    if (!m_JackThreadRunning) {
        return;
    }
    KeSetEvent(&m_JackStop, IO_NO_INCREMENT, FALSE);
    if (m_JackThread) {
        KeWaitForSingleObject(m_JackThread, Executive, KernelMode, FALSE, nullptr);
        ObDereferenceObject(m_JackThread);
        m_JackThread = nullptr;
    }
    m_JackThreadRunning = FALSE;
    KeClearEvent(&m_JackStop);
}

NTSTATUS CHalRAVX::Stop()
{
    PAGED_CODE();
    StopJackThread();
    return STATUS_SUCCESS;
}

VOID CHalRAVX::JackThreadStart(PVOID context)
{
    static_cast<CHalRAVX*>(context)->RunJackThread();
    PsTerminateSystemThread(STATUS_SUCCESS);
}

// Playback passes with the line monitor muted by the override; attenuated or silent playback
// lifts the override.
VOID CHalRAVX::ApplyJackMode(RavxJackMode mode)
{
    PAGED_CODE();
    if (!m_JackProcessor) {
        return;
    }
    if (m_OverrideUnit) {
        m_OverrideUnit->SetMuteOverride(mode == RavxJackPass ? 1 : 0);
    }
    m_JackProcessor->SetMode(mode);
}

VOID CHalRAVX::RunJackThread()
{
    PAGED_CODE();
    CInterfaceRef<IUsbDeviceIo> io;
    if (!NT_SUCCESS(io.Query(OuterUnknown(), IID_IUsbDeviceIo))) {
        return;
    }
    UCHAR report = 0;
    if (!NT_SUCCESS(ReadRavxJackReport(io.Get(), &report))) {
        return;
    }
    CRavxJackMonitor monitor;
    monitor.Begin(report);
    LARGE_INTEGER due;
    due.QuadPart = -kRavxJackPollPeriodMs * kHundredNanosecondsPerMs;
    KeSetTimerEx(&m_Timer, due, static_cast<LONG>(kRavxJackPollPeriodMs), nullptr);
    ApplyJackMode(RavxJackPass);
    PVOID events[2] = {&m_Timer, &m_JackStop};
    for (;;) {
        NTSTATUS wait = KeWaitForMultipleObjects(2, events, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
        if (wait != STATUS_WAIT_0) {
            break;  // stop, or a failed wait
        }
        if (!NT_SUCCESS(ReadRavxJackReport(io.Get(), &report))) {
            break;  // the processor keeps its last mode
        }
        RavxJackMode mode = RavxJackPass;
        if (monitor.Next(report, &mode)) {
            ApplyJackMode(mode);
        }
    }
    KeCancelTimer(&m_Timer);
}
