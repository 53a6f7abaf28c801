// The staging ring of a capture stream: isochronous IN packets go in as they arrive, whole
// frames come out. The ring memory belongs to the stream (allocated with its resources).
#pragma once
#include <usb.h>

struct CaptureRing {
    PUCHAR Buffer;
    ULONG Size;
    ULONG ReadPosition;
    ULONG WritePosition;

    VOID Reset() { ReadPosition = WritePosition = 0; }
    // Bytes written and not yet taken.
    ULONG Available() const;
    // Copies bytes in at the write position, in two pieces across the end. Never more than the
    // ring holds: of a longer run only the newest bytes are kept.
    VOID Put(const UCHAR* data, ULONG length);

    // Adds the packets of one completed IN transfer. An empty packet with a good status stands
    // for `silenceFrames` frames of silence (zeroed in the transfer buffer); a length above the
    // packet's room of blockAlign x framesPerPacket is cut to it; a packet whose region does not
    // lie inside the transfer buffer is skipped.
    VOID AddPackets(PUCHAR transferBuffer, ULONG transferLength, PUSBD_ISO_PACKET_DESCRIPTOR packets, ULONG packetCount,
                    ULONG blockAlign, ULONG framesPerPacket, ULONG silenceFrames);

    // Whole frames ready to deliver: in place when they do not wrap, else copied (the part up
    // to the ring's end first) into `scratch`, at most `scratchLength` bytes. Writes where the
    // bytes are and returns their count; the caller hands them on and then calls Consume.
    ULONG TakeFrames(ULONG blockAlign, PUCHAR scratch, ULONG scratchLength, PUCHAR* data);
    VOID Consume(ULONG bytes);
};
