// Start and stop of the Class 2.0 HAL, its status thread (6-byte interrupt messages, and a bulk
// IN endpoint kept busy when the AudioControl interface has one) and the renaming of wave
// subdevices whose endpoint type changed.
#include <ntstrsafe.h>
#include <usbdlib.h>

#include "EndpointTypes.h"
#include "ControlInterfaces.h"
#include "HalUac20.h"
#include "SettingsStore.h"
#include "StatusRead.h"
#include "Uac20Unit.h"

namespace {
// A Class 2.0 interrupt status message is 6 bytes, so only interrupt IN pipes with exactly this
// packet size are taken.
constexpr ULONG kStatusMessageSize = 6;
constexpr ULONG kBulkBufferSize = 512;
constexpr KPRIORITY kStatusThreadPriority = 16;
// bAttribute value for CUR; messages carrying any other attribute are ignored.
constexpr UCHAR kAttributeCur = 1;
// Marks that OnStatusInterrupt named no node, so no change notification is sent.
constexpr ULONG kNoNode = ULONG(-1);

}  // namespace

// The units' OnStart is not run by this HAL.
NTSTATUS CHalUAC20::Start()
{
    BOOLEAN selected = FALSE;
    ULONG pipes = 0;
    // When the status interface is not selected, the call's status is returned as is and no thread
    // starts.
    NTSTATUS status = OpenStatusInterface(m_StatusPipe != kNoStatusPipe, &selected, &pipes);
    if (!NT_SUCCESS(status) || !selected) {
        return status;
    }
    m_StatusPipe = kNoStatusPipe;
    m_BulkPipe = kNoStatusPipe;
    for (ULONG i = 0; i < pipes; ++i) {
        const USBD_PIPE_INFORMATION& pipe = m_InterfaceInfo->Pipes[i];
        // Only IN endpoints are considered.
        if (!(pipe.EndpointAddress & 0x80)) {
            continue;
        }
        if (pipe.PipeType == UsbdPipeTypeInterrupt && pipe.MaximumPacketSize == kStatusMessageSize) {
            // The scan stops at the second pipe of either kind, so pipes after it are not looked
            // at.
            if (m_StatusPipe != kNoStatusPipe) {
                break;
            }
            m_StatusPipe = static_cast<UCHAR>(i);
        } else if (pipe.PipeType == UsbdPipeTypeBulk) {
            if (m_BulkPipe != kNoStatusPipe) {
                break;
            }
            m_BulkPipe = static_cast<UCHAR>(i);
        }
    }
    // Without a status pipe the interface info is freed and no thread runs, yet Start still
    // succeeds.
    if (m_StatusPipe == kNoStatusPipe) {
        m_BulkPipe = kNoStatusPipe;
        FreeInterfaceInfo();
        return STATUS_SUCCESS;
    }
    status = StartStatusThread(kStatusThreadPriority);
    if (!NT_SUCCESS(status)) {
        // A thread that failed to start leaves no bulk pipe recorded; the status pipe index stays.
        m_BulkPipe = kNoStatusPipe;
    }
    return status;
}

// The units' OnStop is not run by this HAL.
NTSTATUS CHalUAC20::Stop()
{
    StopStatusThread();
    m_BulkPipe = kNoStatusPipe;
    return STATUS_SUCCESS;
}

VOID CHalUAC20::RunStatusThread()
{
    CInterfaceRef<IUsbDeviceIo> io;
    if (!NT_SUCCESS(io.Query(OuterUnknown(), IID_IUsbDeviceIo))) {
        return;
    }
    // The bulk decision is made once, when the thread starts.
    const BOOLEAN bulk = m_BulkPipe != kNoStatusPipe;
    StatusRead status{};
    StatusRead data{};
    NTSTATUS ready =
        status.Allocate(io.Get(), m_InterfaceInfo->Pipes[m_StatusPipe].PipeHandle, kStatusMessageSize, kHalUac20Tag);
    if (NT_SUCCESS(ready) && bulk) {
        ready = data.Allocate(io.Get(), m_InterfaceInfo->Pipes[m_BulkPipe].PipeHandle, kBulkBufferSize, kHalUac20Tag);
    }
    if (NT_SUCCESS(ready)) {
        if (bulk) {
            data.Send(io.Get());
        }
        status.Send(io.Get());
        // Wait index 0 is a completed status read, 1 is stop and 2 is a completed bulk read;
        // without bulk, only the first two are waited on.
        PVOID events[3] = {&status.Done, &m_StopEvent, &data.Done};
        for (;;) {
            NTSTATUS wait =
                KeWaitForMultipleObjects(bulk ? 3 : 2, events, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
            if (wait == STATUS_WAIT_0) {
                status.Pending = FALSE;
                // A failed status read ends the loop, and with it status handling until the thread
                // is started again.
                if (!NT_SUCCESS(status.Irp->IoStatus.Status)) {
                    break;
                }
                const UCHAR* m = status.Buffer;
                ULONG received = status.Received();
                // bInfo, bAttribute, wValue (channel, selector), wIndex (interface, entity).
                if (received >= kStatusMessageSize && (m[0] & 3) == 0 && m[1] == kAttributeCur &&
                    m[4] == m_ControlInterface) {
                    RefreshControl(m[5], m[3], m[2]);
                }
                status.Resend(io.Get());
            } else if (wait == STATUS_WAIT_0 + 2) {
                data.Pending = FALSE;
                if (!NT_SUCCESS(data.Irp->IoStatus.Status)) {
                    break;
                }
                // Bulk data is discarded; the read is only reissued so the endpoint stays
                // serviced.
                data.Resend(io.Get());
            } else if (wait == STATUS_WAIT_1) {
                break;
            } else if (!NT_SUCCESS(wait)) {
                break;
            }
        }
        // Outstanding reads are cancelled before their buffers are freed below.
        status.Cancel();
        if (bulk) {
            data.Cancel();
        }
    }
    status.Free(io.Get());
    if (bulk) {
        data.Free(io.Get());
    }
}

NTSTATUS CHalUAC20::RefreshControl(ULONG entityId, ULONG selector, ULONG channel)
{
    CUac10Unit* unit = FindUnitObject(entityId);
    if (!unit) {
        // A message for an entity with no unit object is dropped with an error.
        return STATUS_UNSUCCESSFUL;
    }
    ULONG nodeId = kNoNode;
    NTSTATUS status = unit->OnStatusInterrupt(selector, channel, &nodeId);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    const BOOLEAN terminal = unit->GetKind() == AcInputTerminal || unit->GetKind() == AcOutputTerminal;
    // Non-terminal units report a changed node, which is announced through the callback object.
    if (!terminal) {
        if (nodeId != kNoNode) {
            ControlChangeNotification change{kControlChangeValue, 1, nodeId, 0};
            ExNotifyCallback(m_CallbackObject, &change, nullptr);
        }
        return status;
    }
    // For terminals, only the connector selector updates the wave subdevice of every engine,
    // stopping at the first failure; other terminal selectors send no notification.
    if (selector == kConnectorSelector) {
        PSTREAMENGINE engine;
        for (ULONG i = 0; NT_SUCCESS(GetEngine(i, &engine)); ++i) {
            status = engine->UpdateWaveSubdevice(m_FunctionalDevice, nullptr, static_cast<IHalAdapter*>(this));
            if (!NT_SUCCESS(status)) {
                break;
            }
        }
    }
    return status;
}

// A renamed engine takes the lowest index below the number of render engines of its type that
// no other engine of that type carries, else that number.
NTSTATUS CHalUAC20::NameRenamedEngine(ULONG index, ULONG engines, PSTREAMENGINE engine, PWCHAR name, PWCHAR other)
{
    NTSTATUS status = STATUS_SUCCESS;
    const ULONG type = engine->GetEndpointType();
    // Counts render engines of this endpoint type, capture engines included in the search but not
    // in the count.
    ULONG renders = 0;
    PSTREAMENGINE peer = nullptr;
    for (ULONG o = 0; NT_SUCCESS(GetEngine(o, &peer)); ++o) {
        renders += !peer->IsCapture() && peer->GetEndpointType() == type ? 1 : 0;
    }
    ULONG chosen = renders;
    // Stops at the first free index. For example, with 2 renders and another engine named with
    // index 00, index 0 is taken and 1 is chosen. With no renders the name gets index 00.
    for (ULONG i = 0; i < renders && chosen == renders; ++i) {
        BOOLEAN taken = FALSE;
        for (ULONG o = 0; o < engines && !taken; ++o) {
            if (o == index || !NT_SUCCESS(GetEngine(o, &peer)) || peer->GetEndpointType() != type ||
                !NT_SUCCESS(peer->GetName(other))) {
                continue;
            }
            // name is scratch here; each candidate uses the peer's direction and is compared with
            // the peer's actual name in other.
            status = RtlStringCchPrintfW(name, kEngineNameChars, peer->IsCapture() ? u"%sIn%02d" : u"%sOut%02d",
                                         EndpointTypeName(type), i);
            taken = NT_SUCCESS(status) && SameEngineName(name, other);
        }
        if (!taken) {
            chosen = i;
        }
    }
    // The final name uses the renamed engine's own direction.
    return RtlStringCchPrintfW(name, kEngineNameChars, engine->IsCapture() ? u"%sIn%02d" : u"%sOut%02d",
                               EndpointTypeName(type), chosen);
}

// Pool tag the rename buffers are allocated with.
ULONG CHalUAC20::RenameBufferTag() const { return kHalUac20Tag; }

// The device may ask for a pause between the rename and the new registration.
NTSTATUS CHalUAC20::PublishRenamedEngine(PSTREAMENGINE engine, ULONG)
{
    ULONG delayMs = 0;
    if (NT_SUCCESS(
            AccessSetting(m_FunctionalDevice, SettingsRead, &delayMs, sizeof(delayMs), u"UpdateMiniportDelay"))) {
        LARGE_INTEGER delay;
        // A negative value is a relative wait in 100 ns units; 50 ms becomes -500000.
        delay.QuadPart = -static_cast<LONGLONG>(delayMs) * 10000;
        KeDelayExecutionThread(KernelMode, FALSE, &delay);
    }
    return engine->UpdateWaveSubdevice(m_FunctionalDevice, nullptr, static_cast<IHalAdapter*>(this));
}
