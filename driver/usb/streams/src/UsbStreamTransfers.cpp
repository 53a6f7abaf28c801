// The stream base's transfer machinery: the pool of IRP/URB records, their submission to the
// USB stack and their completion. Formats, alternate settings and clients are in
// UsbStreamBase.cpp.
#include <usbioctl.h>

#include "InterfaceRef.h"
#include "UsbStreamBase.h"

// ---- Transfer records -------------------------------------------------------------------------

NTSTATUS CUSBStreamBase::AllocateIrpRecord(ULONG slot, IrpRecord** out)
{
    *out = nullptr;
    // All three lookaside entries are taken before any check, and an IRP is requested only when
    // all three came back. Any failure returns every entry already taken, so a record is either
    // complete or not made at all.
    auto* record = static_cast<IrpRecord*>(ExAllocateFromNPagedLookasideList(&m_RecordPool));
    PVOID buffer = ExAllocateFromNPagedLookasideList(&m_BufferPool);
    auto* urb = static_cast<PURB>(ExAllocateFromNPagedLookasideList(&m_UrbPool));
    PIRP irp = nullptr;
    if (record && buffer && urb) {
        CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
        irp = io ? io->AllocateIrp() : nullptr;
    }
    if (!irp) {
        if (record) {
            ExFreeToNPagedLookasideList(&m_RecordPool, record);
        }
        if (buffer) {
            ExFreeToNPagedLookasideList(&m_BufferPool, buffer);
        }
        if (urb) {
            ExFreeToNPagedLookasideList(&m_UrbPool, urb);
        }
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Fields not set below start at zero.
    RtlZeroMemory(record, sizeof(*record));
    record->Irp = irp;
    record->Urb = urb;
    record->Stream = this;
    record->Buffer = buffer;
    record->SlotIndex = slot;
    // This is the same status that ReturnIdleRecord resets a reused IRP to, so a fresh record and
    // a recycled one look alike to the next submission.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    *out = record;
    return STATUS_SUCCESS;
}

// Frees the IRP and all three pool entries; the record must not be touched afterwards and must not
// have a transfer in flight.
VOID CUSBStreamBase::ReleaseIrpRecord(IrpRecord* record)
{
    IoFreeIrp(record->Irp);
    ExFreeToNPagedLookasideList(&m_BufferPool, record->Buffer);
    ExFreeToNPagedLookasideList(&m_UrbPool, record->Urb);
    ExFreeToNPagedLookasideList(&m_RecordPool, record);
}

NTSTATUS CUSBStreamBase::FillPool(IrpRecordPool& pool)
{
    // Each record's SlotIndex is its array index, which ReturnIdleRecord uses to put it back. On a
    // failed allocation the slot is left null, because AllocateIrpRecord clears its output first,
    // and filling stops. ReleasePool skips null slots when freeing.
    for (ULONG i = 0; i < kMaxUrbsInFlight; ++i) {
        pool.Busy[i] = nullptr;
        NTSTATUS status = AllocateIrpRecord(i, &pool.Idle[i]);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    return STATUS_SUCCESS;
}

VOID CUSBStreamBase::ReleasePool(IrpRecordPool& pool)
{
    for (ULONG i = 0; i < kMaxUrbsInFlight; ++i) {
        if (pool.Idle[i]) {
            ReleaseIrpRecord(pool.Idle[i]);
        }
        pool.Idle[i] = nullptr;
        pool.Busy[i] = nullptr;
    }
}

IrpRecord* CUSBStreamBase::TakeIdleRecord(IrpRecordPool& pool, ULONG slots)
{
    // Only the first slots entries are searched, clamped to the array size; with slots 2, only
    // records 0 and 1 can be handed out.
    if (slots > kMaxUrbsInFlight) {
        slots = kMaxUrbsInFlight;
    }
    IrpRecord* record = nullptr;
    KIRQL irql;
    KeAcquireSpinLock(&pool.Lock, &irql);
    for (ULONG i = 0; i < slots; ++i) {
        IrpRecord* idle = pool.Idle[i];
        // A slot is taken only when it holds an idle record and its Busy entry swaps from null to
        // that record. The function returns null when every searched slot is busy or empty.
        if (idle &&
            !InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&pool.Busy[i]), idle, nullptr)) {
            pool.Idle[i] = nullptr;
            record = idle;
            break;
        }
    }
    KeReleaseSpinLock(&pool.Lock, irql);
    return record;
}

VOID CUSBStreamBase::ReturnIdleRecord(IrpRecordPool& pool, IrpRecord* record)
{
    KIRQL irql;
    KeAcquireSpinLock(&pool.Lock, &irql);
    pool.Idle[record->SlotIndex] = record;
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&pool.Busy[record->SlotIndex]), nullptr);
    // Readies the IRP for its next submission with the status AllocateIrpRecord gave it, still
    // under the pool lock so no taker sees the slot before that.
    IoReuseIrp(record->Irp, STATUS_NOT_SUPPORTED);
    KeReleaseSpinLock(&pool.Lock, irql);
}

NTSTATUS CUSBStreamBase::FreeIrps()
{
    ReleasePool(m_PoolA);
    return STATUS_SUCCESS;
}

VOID CUSBStreamBase::DeletePools()
{
    // m_PoolsReady makes a second call do nothing, and keeps lists that were never initialised
    // from being deleted.
    if (m_PoolsReady) {
        ExDeleteNPagedLookasideList(&m_UrbPool);
        ExDeleteNPagedLookasideList(&m_RecordPool);
        ExDeleteNPagedLookasideList(&m_BufferPool);
        m_PoolsReady = FALSE;
    }
}

NTSTATUS CUSBStreamBase::SubmitNextUrb()
{
    CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
    if (!io) {
        return io.Status();
    }
    KIRQL irql;
    KeAcquireSpinLock(&m_UrbLock, &irql);
    NTSTATUS status = STATUS_SUCCESS;
    // A stopped stream or an unplugged device is not an error: nothing is submitted and
    // STATUS_SUCCESS comes back. Holding m_UrbLock keeps two callers from building URBs at once.
    if (m_DeviceGone || StreamState() != StreamRunning) {
        // nothing to build
    } else if (!DataPipe()) {
        status = STATUS_INVALID_DEVICE_STATE;
    } else {
        status = SubmitRunningUrb(io.Get());
    }
    KeReleaseSpinLock(&m_UrbLock, irql);
    return status;
}

NTSTATUS CUSBStreamBase::SubmitTransfer(IrpRecord* record, PIO_COMPLETION_ROUTINE routine)
{
    PrepareUrbSubmit(record->Irp, record->Urb, routine, record);
    // The count goes up before the IRP goes down, so the completion's TransferFinished, which may
    // run before CallLowerDriver returns, always has an increment to undo.
    TransferStarted();
    CInterfaceRef<IUsbDeviceIo> io(m_Adapter, IID_IUsbDeviceIo);
    if (!io) {
        // Nothing went down: the completion will not come.
        TransferFinished();
        return io.Status();
    }
    return io->CallLowerDriver(record->Irp);
}

// The count and the all-done event change together under the pending lock: otherwise a
// submission outside a completion (Start, the recovery thread) could clear the event between the
// last completion's decrement to 0 and its KeSetEvent, leaving the event set over a transfer on
// the bus, and a later Stop or recovery would not wait for it.
VOID CUSBStreamBase::TransferStarted()
{
    KIRQL irql;
    KeAcquireSpinLock(&m_PendingLock, &irql);
    if (InterlockedIncrement(&m_PendingCount) == 1) {
        KeClearEvent(&m_AllDoneEvent);
    }
    KeReleaseSpinLock(&m_PendingLock, irql);
}

VOID CUSBStreamBase::TransferFinished()
{
    KIRQL irql;
    KeAcquireSpinLock(&m_PendingLock, &irql);
    if (InterlockedDecrement(&m_PendingCount) == 0) {
        KeSetEvent(&m_AllDoneEvent, IO_NO_INCREMENT, FALSE);
    }
    KeReleaseSpinLock(&m_PendingLock, irql);
}

NTSTATUS CUSBStreamBase::TransferCompletion(PDEVICE_OBJECT deviceObject, PIRP irp, PVOID context)
{
    auto* record = static_cast<IrpRecord*>(context);
    record->Stream->UrbComplete(deviceObject, irp, record);
    // STATUS_MORE_PROCESSING_REQUIRED halts the I/O manager's completion of the IRP, so the record
    // keeps the IRP for reuse.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

VOID CUSBStreamBase::RaiseTransferError()
{
    // Only the change into ErrorTransferFailed signals the work event; further failures while the
    // flag is already set do not signal it again.
    if (InterlockedExchange(&m_ErrorFlag, ErrorTransferFailed) != ErrorTransferFailed) {
        KeSetEvent(&m_WorkEvent, IO_NO_INCREMENT, FALSE);
    }
}

NTSTATUS CUSBStreamBase::UrbComplete(PDEVICE_OBJECT, PIRP irp, IrpRecord* record)
{
    if (StreamState() == StreamRunning) {
        // A transfer counts as failed when either the IRP status or the URB's USBD status is a
        // failure. Outside StreamRunning, completions only recycle the record.
        if (!NT_SUCCESS(irp->IoStatus.Status) || !USBD_SUCCESS(record->Urb->UrbHeader.Status)) {
            RaiseTransferError();
        } else if (InterlockedCompareExchange(&m_ErrorFlag, ErrorSubmitNext, ErrorNone) == ErrorNone) {
            KeSetEvent(&m_WorkEvent, IO_NO_INCREMENT, FALSE);
        }
    }
    // The record is idle again before the pending count drops, so by the time the all-done event
    // is set the record is back in the pool.
    ReturnIdleRecord(m_PoolA, record);
    TransferFinished();
    return STATUS_MORE_PROCESSING_REQUIRED;
}
