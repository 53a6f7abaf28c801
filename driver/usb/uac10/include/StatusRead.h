// StatusRead: one IN transfer a HAL's status thread keeps pending on a pipe of the AudioControl
// interface (the status interrupt endpoint, or a bulk endpoint kept busy): its buffer, URB, IRP
// and completion event. Used by the status thread only, at PASSIVE_LEVEL.
#pragma once
#include "UsbDeviceIo.h"

struct StatusRead {
    PUCHAR Buffer;
    ULONG Length;
    PURB Urb;
    PIRP Irp;
    KEVENT Done;
    USBD_PIPE_HANDLE Pipe;
    BOOLEAN Pending;

    // Buffer and URB from non-paged pool with this tag; a failure leaves what was allocated for
    // Free.
    NTSTATUS Allocate(IUsbDeviceIo* io, USBD_PIPE_HANDLE pipe, ULONG length, ULONG tag);
    VOID Send(IUsbDeviceIo* io);
    // After a completion: the same IRP goes down again.
    VOID Resend(IUsbDeviceIo* io);
    // Cancels a pending transfer and waits for its completion.
    VOID Cancel();
    // Waits for a transfer still pending, then frees what Allocate made.
    VOID Free(IUsbDeviceIo* io);
    // Bytes the last completed transfer received.
    ULONG Received() const { return Urb->UrbBulkOrInterruptTransfer.TransferBufferLength; }
};
