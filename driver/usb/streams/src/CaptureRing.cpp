/*
 * Keeps captured isochronous bytes in a circular buffer between USB completions and the clients.
 * AddPackets copies each packet of a finished transfer in through Put. TakeFrames then exposes
 * whole frames without moving the read side, and Consume advances it once the caller is done, so a
 * caller runs the three in that order.
 */
#include "CaptureRing.h"

#include <wdm.h>

// Bytes waiting between read and write: with Size 100, WritePosition 20 and ReadPosition 90 this
// is (20 + 100 - 90) % 100 = 30.
ULONG CaptureRing::Available() const { return Size ? (WritePosition + Size - ReadPosition) % Size : 0; }

VOID CaptureRing::Put(const UCHAR* data, ULONG length)
{
    if (!Size) {
        return;
    }
    // Only the last Size bytes of an oversize block are kept.
    if (length > Size) {
        data += length - Size;
        length = Size;
    }
    // Copies up to the end of the buffer, then wraps: with Size 100, WritePosition 90 and 30
    // bytes, 10 go to 90..99, 20 go to 0..19, and WritePosition becomes 20.
    const ULONG first = length < Size - WritePosition ? length : Size - WritePosition;
    RtlCopyMemory(Buffer + WritePosition, data, first);
    RtlCopyMemory(Buffer, data + first, length - first);
    WritePosition = (WritePosition + length) % Size;
}

VOID CaptureRing::AddPackets(PUCHAR transferBuffer, ULONG transferLength, PUSBD_ISO_PACKET_DESCRIPTOR packets,
                             ULONG packetCount, ULONG blockAlign, ULONG framesPerPacket, ULONG silenceFrames)
{
    const ULONG room = blockAlign * framesPerPacket;
    for (ULONG i = 0; i < packetCount; ++i) {
        USBD_ISO_PACKET_DESCRIPTOR& packet = packets[i];
        // A successful empty packet is replaced by zeroed silence of silenceFrames frames, capped
        // to the packet's slot, so the clients still receive data for that packet.
        if (packet.Length == 0 && USBD_SUCCESS(packet.Status)) {
            packet.Length = silenceFrames * blockAlign;
            if (packet.Length > room) {
                packet.Length = room;
            }
            if (packet.Offset <= transferLength && packet.Length <= transferLength - packet.Offset) {
                RtlZeroMemory(transferBuffer + packet.Offset, packet.Length);
            }
        }
        if (packet.Length > room) {
            packet.Length = room;
        }
        if (packet.Length & 1) {
            DbgPrint("IsoPacket[Idx].Length = %d\n", packet.Length);
        }
        // Packets that would reach past the transfer buffer are skipped rather than copied.
        if (packet.Offset > transferLength || packet.Length > transferLength - packet.Offset) {
            continue;
        }
        Put(transferBuffer + packet.Offset, packet.Length);
    }
}

ULONG CaptureRing::TakeFrames(ULONG blockAlign, PUCHAR scratch, ULONG scratchLength, PUCHAR* data)
{
    ULONG available = Available();
    if (blockAlign && available % blockAlign) {
        DbgPrint("CaptureDataLen = %d\n", available);
        available -= available % blockAlign;
    }
    if (available == 0) {
        return 0;
    }
    // Contiguous data is handed out in place. Wrapped data is copied to scratch, at most
    // scratchLength rounded down to whole frames.
    if (ReadPosition + available <= Size) {
        *data = Buffer + ReadPosition;
        return available;
    }
    if (available > scratchLength) {
        DbgPrint("CaptureDataLen(%d) > TransferLen(%d)\n", available, scratchLength);
        available = blockAlign ? scratchLength / blockAlign * blockAlign : scratchLength;
    }
    const ULONG first = Size - ReadPosition < available ? Size - ReadPosition : available;
    RtlCopyMemory(scratch, Buffer + ReadPosition, first);
    RtlCopyMemory(scratch + first, Buffer, available - first);
    *data = scratch;
    return available;
}

// TakeFrames leaves ReadPosition alone, so the caller advances it here by the count it used.
VOID CaptureRing::Consume(ULONG bytes)
{
    if (Size) {
        ReadPosition = (ReadPosition + bytes) % Size;
    }
}
