/*
 * Turns isochronous feedback values into a sample rate. ToHz converts one 16.16 fixed-point
 * samples-per-packet value to Hz. Average takes the mean of the packets that fall within 1000 Hz
 * of the nominal rate, and MeasuredRate then adjusts that mean.
 */
#include "Uac20Feedback.h"

namespace Uac20Feedback {
namespace {
constexpr ULONG kWindowHz = 1000;
constexpr ULONG kDoublingSpan = 500;

struct FeedbackFix {
    ULONG reported;
    ULONG exact;
};
// About 9.3 Hz above 43.6/44.1/44.6 kHz at K = 8000, and 4.7 Hz and 13.3 Hz below the doubled
// and quadrupled rates.
constexpr FeedbackFix kFixes[] = {
    {0x57380, 0x57334}, {0x58380, 0x58334},   {0x59380, 0x59334},   {0xAF640, 0xAF667},   {0xB0640, 0xB0667},
    {0xB1640, 0xB1667}, {0x15FC60, 0x15FCCD}, {0x160C60, 0x160CCD}, {0x161C60, 0x161CCD},
};
}  // namespace

ULONG ToHz(ULONG value, ULONG packetsPerMs)
{
    // A value equal to a table entry's reported value is swapped for that entry's exact value
    // before conversion.
    for (const FeedbackFix& fix : kFixes) {
        if (value == fix.reported) {
            value = fix.exact;
            break;
        }
    }
    const ULONGLONG k = static_cast<ULONGLONG>(packetsPerMs) * 1000;
    // The integer and fraction parts are scaled separately so the fraction keeps its precision:
    // 5.5 samples per packet (0x58000) at 8 packets per ms gives 5 * 8000 + 4000 = 44000.
    return static_cast<ULONG>((value >> 16) * k + (((value & 0xFFFF) * k) >> 16));
}

BOOLEAN Average(const UCHAR* buffer, const USBD_ISO_PACKET_DESCRIPTOR* packets, ULONG packetCount, ULONG bufferLength,
                ULONG packetsPerMs, ULONG nominalRate, ULONG* mean)
{
    ULONGLONG sum = 0;
    ULONG counted = 0;
    const ULONG low = nominalRate > kWindowHz ? nominalRate - kWindowHz : 0;
    for (ULONG i = 0; i < packetCount; ++i) {
        const USBD_ISO_PACKET_DESCRIPTOR& packet = packets[i];
        // Packets are skipped when they failed, are too short, or start too close to the buffer
        // end to hold a value.
        if (!USBD_SUCCESS(packet.Status) || packet.Length < kValueBytes || packet.Offset > bufferLength ||
            bufferLength - packet.Offset < kValueBytes) {
            continue;
        }
        const UCHAR* p = buffer + packet.Offset;
        const ULONG value = static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16 |
                            static_cast<ULONG>(p[3]) << 24;
        const ULONG hz = ToHz(value, packetsPerMs);
        if (hz >= low && hz <= nominalRate + kWindowHz) {
            sum += hz;
            ++counted;
        }
    }
    if (counted == 0) {
        return FALSE;
    }
    *mean = static_cast<ULONG>(sum / counted);
    return TRUE;
}

ULONG MeasuredRate(ULONG mean, ULONG nominalRate, ULONG msPerUrb)
{
    if (msPerUrb == 0) {
        return mean;
    }
    const LONG d = static_cast<LONG>(mean) - static_cast<LONG>(nominalRate);
    const LONG s = static_cast<LONG>(kDoublingSpan / msPerUrb);
    // A deviation of exactly 500 / msPerUrb Hz is doubled: with 10 ms per URB, a mean of 48050
    // against a nominal 48000 gives 48100.
    return d == s || d == -s ? static_cast<ULONG>(static_cast<LONG>(mean) + d) : mean;
}

}  // namespace Uac20Feedback
