#include "UsbStream20Capture.h"

#include "IsoPacketMath.h"
#include "UsbStream20Render.h"

CUSBStream20Capture::~CUSBStream20Capture()
{
    // Before any member or base part goes: the thread calls this object's virtual methods.
    StopRecoveryThread();
}

NTSTATUS CUSBStream20Capture::SelectInterface(UCHAR alternateSetting, StreamClient* client)
{
    if (client) {
        NTSTATUS status = Uac20Stream::SelectClockRate(m_Adapter, m_ClockNodeId, client->Format.Format.nSamplesPerSec);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    return SelectInterface10(alternateSetting, nullptr);
}

BOOLEAN CUSBStream20Capture::IsAltSettingValid(UCHAR alternateSetting)
{
    return Uac20Stream::IsAltSettingValid(m_Adapter, static_cast<UCHAR>(m_Id), alternateSetting);
}

// Every byte received is delivered at once. The ring only stages the packets: each packet is
// cut to its room of whole frames and read only inside its region of the transfer buffer, and
// the ring holds more than one transfer, so one transfer's bytes never lap themselves.
VOID CUSBStream20Capture::ProcessCaptureUrb(IrpRecord* record)
{
    KIRQL irql;
    KeAcquireSpinLock(&m_CaptureLock, &irql);
    _URB_ISOCH_TRANSFER& iso = record->Urb->UrbIsochronousTransfer;
    const ULONG blockAlign = CurrentFormat().Format.nBlockAlign;
    const ULONG built = m_PacketsPerMs * m_MsPerUrb;
    const ULONG packets = iso.NumberOfPackets < built ? iso.NumberOfPackets : built;
    const ULONG silence =
        IsoPacketMath::SilenceFrames(CurrentFormat().Format.nSamplesPerSec, m_PacketsPerMs, m_FramesPerPacket);
    const ULONG start = m_Ring.WritePosition;
    m_Ring.AddPackets(static_cast<PUCHAR>(record->Buffer), record->TransferLength, iso.IsoPacket, packets, blockAlign,
                      m_FramesPerPacket, silence);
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
