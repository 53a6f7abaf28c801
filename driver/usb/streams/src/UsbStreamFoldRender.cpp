/*
 * Runs the stream's limiter over a finished render transfer, then folds it to stereo in place.
 * FinishTransfer checks the engine format and passes every whole frame through LimitChannels. It
 * then packs each frame's first two samples at the front of the buffer. Finally it divides the
 * URB's transfer length and every iso packet's offset and length by the same share.
 */
#include "UsbStreamFoldRender.h"

#include "LockGuards.h"

namespace {
constexpr ULONG kDeviceChannels = 2;
constexpr ULONG kMaxFoldChannels = 8;
}  // namespace

// Other users of the engine's float planes hold the list lock too.
VOID CUSBStreamFoldRender::LimitChannels(PUCHAR buffer, ULONG frames)
{
    const EngineFormat& format = CurrentFormat();
    // Without a limiter, a work buffer or a convertible PCM format, the samples go out unlimited,
    // but FinishTransfer still folds them.
    if (!m_Limiter || !m_WorkBuffer || !CanConvertPcm(format)) {
        return;
    }
    const ULONG blockAlign = format.Format.nBlockAlign;
    CSpinLockGuard guard(&m_ListLock);
    for (ULONG done = 0; done < frames;) {
        // Converts at most kEngineBlockFrames frames per pass; the last chunk takes whatever is
        // left, and each chunk is written back over the same bytes it was read from.
        const ULONG chunk = frames - done < kEngineBlockFrames ? frames - done : kEngineBlockFrames;
        PUCHAR at = buffer + done * blockAlign;
        PcmToFloat(at, chunk, format, m_WorkBuffer, m_ChannelBuffers);
        m_Limiter->Process(m_ChannelBuffers, chunk);
        FloatToPcm(at, chunk, format, m_WorkBuffer, m_ChannelBuffers);
        done += chunk;
    }
}

VOID CUSBStreamFoldRender::FinishTransfer(IrpRecord* record)
{
    const EngineFormat& format = CurrentFormat();
    const ULONG channels = format.Format.nChannels;
    const ULONG blockAlign = format.Format.nBlockAlign;
    // Only even channel counts from 2 to 8, with a block align that splits evenly per channel, are
    // folded; any other format leaves the transfer and its URB untouched.
    if (channels < kDeviceChannels || channels > kMaxFoldChannels || channels % 2 || blockAlign % channels) {
        return;
    }
    // For 8 channels of 16-bit: share 4, blockAlign 16, stereoBytes 4; a 7680-byte transfer is 480
    // frames and goes to the device as 1920 bytes.
    const ULONG share = channels / kDeviceChannels;
    const ULONG bytes = record->TransferLength;
    const ULONG frames = bytes / blockAlign;
    auto* buffer = static_cast<PUCHAR>(record->Buffer);
    LimitChannels(buffer, frames);

    // In place: frame i's first two samples move to the front, never overtaking a later frame.
    const ULONG stereoBytes = blockAlign / share;
    // Frame 0's stereo pair already sits at the front, so moving starts at frame 1.
    for (ULONG i = 1; i < frames; ++i) {
        RtlMoveMemory(buffer + i * stereoBytes, buffer + i * blockAlign, stereoBytes);
    }
    _URB_ISOCH_TRANSFER& iso = record->Urb->UrbIsochronousTransfer;
    iso.TransferBufferLength = bytes / share;
    for (ULONG p = 0; p < iso.NumberOfPackets; ++p) {
        iso.IsoPacket[p].Offset /= share;
        iso.IsoPacket[p].Length /= share;
    }
}
