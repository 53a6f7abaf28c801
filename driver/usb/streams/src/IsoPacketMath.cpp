/*
 * Arithmetic for isochronous audio transfers: sizing render packets from a measured rate, turning
 * device feedback values into Hz and averaging them, and bounding frame counts per transfer or
 * packet. The only state carried between calls is the carry that SizeRenderPackets keeps through
 * its caller's pointer.
 */
#include "IsoPacketMath.h"

namespace IsoPacketMath {
namespace {

// Feedback readings farther than this from the nominal rate are dropped from the average.
constexpr ULONG kFeedbackWindowHz = 1000;

// Three-byte values (already x 4) that read a little below 43.6/44.1/44.6, 87.7/88.2/88.7 and
// 175.9/176.4/176.9 kHz, and the exact values of those rates.
struct FeedbackFix {
    ULONG reported;
    ULONG exact;
};
constexpr FeedbackFix kFeedbackFixes[] = {
    {0x2B9900, 0x2B99A0}, {0x2C1900, 0x2C199A}, {0x2C9900, 0x2C99A0}, {0x57B300, 0x57B338}, {0x583300, 0x583338},
    {0x58B300, 0x58B338}, {0xAFE600, 0xAFE668}, {0xB06600, 0xB06668}, {0xB0E600, 0xB0E668},
};

}  // namespace

ULONG MaxFramesPerUrb(ULONG rateHz, ULONG msPerUrb)
{
    // Rounds up: 45100 Hz over 1 ms gives (45100 + 999) / 1000 = 46 frames.
    const ULONGLONG milliFrames = static_cast<ULONGLONG>(rateHz) * msPerUrb;
    return static_cast<ULONG>((milliFrames + 999) / 1000);
}

ULONG SizeRenderPackets(ULONG measuredRate, ULONG packetsPerMs, ULONG framesPerPacket, LONG* carry, ULONG blockAlign,
                        PUSBD_ISO_PACKET_DESCRIPTOR packets, ULONG packetCount, ULONG capacity)
{
    const LONG k = static_cast<LONG>(packetsPerMs * 1000);
    // delta is the frames per second beyond framesPerPacket in every packet, and the carry turns
    // it into single extra frames. At 44100 Hz with one packet per ms and 44 frames per packet,
    // delta is 100, so every tenth packet gets 45 frames. A negative delta removes frames the same
    // way, since division truncates toward zero.
    const LONG delta = static_cast<LONG>(measuredRate) - k * static_cast<LONG>(framesPerPacket);
    ULONG total = 0;
    for (ULONG i = 0; i < packetCount; ++i) {
        LONG accumulated = *carry + delta;
        const LONG extra = accumulated / k;
        *carry = accumulated % k;
        LONG frames = static_cast<LONG>(framesPerPacket) + extra;
        if (frames < 0) {
            frames = 0;
        }
        ULONG length = static_cast<ULONG>(frames) * blockAlign;
        // Near capacity a packet gets only the whole frames left, and every later packet gets zero
        // bytes, so total never exceeds capacity.
        if (length > capacity - total) {
            length = blockAlign ? (capacity - total) / blockAlign * blockAlign : 0;
        }
        packets[i].Offset = total;
        packets[i].Length = length;
        total += length;
    }
    return total;
}

ULONG FeedbackToHz(const UCHAR* value, ULONG width, ULONG packetsPerMs)
{
    ULONG v;
    if (width == 3) {
        // Shifted left by two, the three-byte value takes the same 16.16 fixed-point
        // frames-per-packet form as the four-byte one.
        v = (static_cast<ULONG>(value[0]) | static_cast<ULONG>(value[1]) << 8 | static_cast<ULONG>(value[2]) << 16)
            << 2;
        for (const FeedbackFix& fix : kFeedbackFixes) {
            if (v == fix.reported) {
                v = fix.exact;
                break;
            }
        }
    } else {
        v = static_cast<ULONG>(value[0]) | static_cast<ULONG>(value[1]) << 8 | static_cast<ULONG>(value[2]) << 16 |
            static_cast<ULONG>(value[3]) << 24;
    }
    const ULONGLONG k = static_cast<ULONGLONG>(packetsPerMs) * 1000;
    // Integer and fraction are scaled separately by packets per second. For example, 48 frames
    // (0x300000) at one packet per ms gives 48000 Hz.
    return static_cast<ULONG>((v >> 16) * k + (((v & 0xFFFF) * k) >> 16));
}

BOOLEAN AverageFeedback(const UCHAR* buffer, const USBD_ISO_PACKET_DESCRIPTOR* packets, ULONG packetCount, ULONG width,
                        ULONG bufferLength, ULONG packetsPerMs, ULONG nominalRate, ULONG* measured)
{
    ULONGLONG sum = 0;
    ULONG counted = 0;
    // Clamped so that a nominal rate under 1000 Hz does not wrap the unsigned lower bound.
    const ULONG low = nominalRate > kFeedbackWindowHz ? nominalRate - kFeedbackWindowHz : 0;
    for (ULONG i = 0; i < packetCount; ++i) {
        const USBD_ISO_PACKET_DESCRIPTOR& packet = packets[i];
        // Only bytes the device wrote in this transfer.
        if (!USBD_SUCCESS(packet.Status) || packet.Length < width || packet.Offset > bufferLength ||
            bufferLength - packet.Offset < width) {
            continue;
        }
        const ULONG hz = FeedbackToHz(buffer + packet.Offset, width, packetsPerMs);
        if (hz >= low && hz <= nominalRate + kFeedbackWindowHz) {
            sum += hz;
            ++counted;
        }
    }
    // With no reading in the window, *measured is left as it was.
    if (counted == 0) {
        return FALSE;
    }
    *measured = static_cast<ULONG>(sum / counted);
    return TRUE;
}

ULONG SilenceFrames(ULONG nominalRate, ULONG packetsPerMs, ULONG framesPerPacket)
{
    // One frame above the nominal share per packet, but never more than a packet's slot: 44100 Hz
    // at one packet per ms gives 45.
    const ULONG frames = nominalRate / (packetsPerMs * 1000) + 1;
    return frames < framesPerPacket ? frames : framesPerPacket;
}

}  // namespace IsoPacketMath
