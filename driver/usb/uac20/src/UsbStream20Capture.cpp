#include "UsbStream20Capture.h"

CUSBStream20Capture::~CUSBStream20Capture()
{
    // Before any member or base part goes: the thread calls this object's virtual methods.
    StopRecoveryThread();
}

// Every byte received is delivered at once. The ring only stages the packets: each packet is
// cut to its room of whole frames and read only inside its region of the transfer buffer, and
// the ring holds more than one transfer, so one transfer's bytes never lap themselves.
VOID CUSBStream20Capture::ProcessCaptureUrb(IrpRecord* record)
{
    KIRQL irql;
    KeAcquireSpinLock(&m_CaptureLock, &irql);
    const ULONG start = m_Ring.WritePosition;
    StageCapturePackets(record);
    const ULONG total = m_Ring.Size ? (m_Ring.WritePosition + m_Ring.Size - start) % m_Ring.Size : 0;
    if (total > 0) {
        const ULONG first = start + total > m_Ring.Size ? m_Ring.Size - start : total;
        ProcessAll(m_Ring.Buffer + start, first);
        Notify(m_RunningClient, kNotifyCaptureData, m_Ring.Buffer + start, first);
        if (first < total) {
            ProcessAll(m_Ring.Buffer, total - first);
            Notify(m_RunningClient, kNotifyCaptureData, m_Ring.Buffer, total - first);
        }
        Notify(m_RunningClient, kNotifyTransferDone, nullptr, total);
    }
    m_Ring.ReadPosition = m_Ring.WritePosition;
    KeReleaseSpinLock(&m_CaptureLock, irql);
}
