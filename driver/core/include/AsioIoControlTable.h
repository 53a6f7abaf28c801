// The I/O-control table of the ASIO interface: buffer rules per code, the IAsioPrivate call
// and the Information a request reports.
#pragma once
#include "AsioPrivate.h"

// Checks the request's buffers against its code's rule and calls the operation. Sets
// IoStatus.Information and returns the status; the caller completes the IRP unless the status
// is STATUS_PENDING (the operation then owns the IRP). Unknown codes: STATUS_NOT_SUPPORTED.
NTSTATUS DispatchAsioIoControl(PASIOPRIVATE asio, PIRP irp);
