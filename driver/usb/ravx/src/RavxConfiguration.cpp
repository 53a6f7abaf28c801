/*
 * Checks a configuration descriptor against the fixed segment table kRavxLayout and rewrites it in
 * place to suit the active switches. RewriteRavxConfiguration walks the table in order. It skips
 * omitted segments and lets CRavxRewriter emit each kept one into a zeroed scratch buffer: the
 * mixer, selector and output feature units are rebuilt, and the terminal and alternate-setting
 * segments are copied and then patched. Finally it fixes the configuration's total length and the
 * AudioControl header's total length, then copies the result back over the caller's buffer.
 */
#include "RavxConfiguration.h"

#include "DriverAlloc.h"
#include "RavxTables.h"

namespace {
// wTotalLength of the standard configuration descriptor.
constexpr ULONG kTotalLengthOffset = 2;
// wTotalLength of the USB Audio 1.0 class-specific AudioControl header, counted from that header.
constexpr ULONG kHeaderTotalLengthOffset = 5;

// Little-endian. Bits above 16 are dropped.
VOID PutU16(PUCHAR at, ULONG value)
{
    at[0] = static_cast<UCHAR>(value);
    at[1] = static_cast<UCHAR>(value >> 8);
}

// The segment's descriptors: the first has the expected header, and together they fill the
// segment exactly.
BOOLEAN SegmentIsIntact(const UCHAR* configuration, const RavxLayoutSegment& segment)
{
    const UCHAR* first = configuration + segment.Offset;
    // A zero Subtype means the subtype byte is not checked.
    if (first[1] != segment.Type || (segment.Subtype && first[2] != segment.Subtype)) {
        return FALSE;
    }
    ULONG at = 0;
    while (at < segment.Length) {
        UCHAR length = first[at];
        // Each descriptor starts with its own length byte. A length under 2 is rejected, which
        // also stops a zero length from looping forever, and so is any length that runs past the
        // segment. For example, in a segment of 18 bytes, descriptors of 9 and 9 pass, but 9
        // followed by 10 fails because 10 > 9.
        if (length < 2 || length > segment.Length - at) {
            return FALSE;
        }
        at += length;
    }
    return TRUE;
}

BOOLEAN IsOmitted(const RavxLayoutSegment& segment, const RavxSwitches& s)
{
    return s.Any(segment.OmitAny) || s.All(segment.OmitAll);
}

BOOLEAN Kept(const RavxSourceRule& rule, const RavxSwitches& s)
{
    // A rule whose OmittedBy is RavxSwitchCount names no switch and is always kept.
    return rule.OmittedBy == RavxSwitchCount || !s.Is(rule.OmittedBy);
}

// The rewrite of one kept segment into `out`; returns the bytes written.
// The start of a mixer or selector unit: the new length, the descriptor's type, subtype and
// unit id as they were, then the kept source ids with their count.
VOID PutUnitSources(const UCHAR* in, PUCHAR out, ULONG length, const UCHAR* sources, ULONG pins)
{
    // The caller computes length. Byte 4 is the input pin count, and the source ids follow from
    // byte 5.
    out[0] = static_cast<UCHAR>(length);
    out[1] = in[1];
    out[2] = in[2];
    out[3] = in[3];
    out[4] = static_cast<UCHAR>(pins);
    RtlCopyMemory(out + 5, sources, pins);
}

class CRavxRewriter {
public:
    CRavxRewriter(const UCHAR* source, const RavxSwitches& switches) : m_Source(source), m_Switches(switches) {}

    ULONG Write(const RavxLayoutSegment& segment, PUCHAR out) const
    {
        const UCHAR* in = m_Source + segment.Offset;
        switch (segment.Edit) {
            case RavxEditMixer:
                return WriteMixer(in, out);
            case RavxEditSelector:
                return WriteSelector(in, out);
            case RavxEditOutputFeature:
                return WriteOutputFeature(in, out);
            default:
                break;
        }
        RtlCopyMemory(out, in, segment.Length);
        // With eight-channel output off, the render terminal gets a channel count of 6 and the
        // six-channel config word right after it.
        if (segment.Edit == RavxEditRenderTerminal && EightChannelsOff()) {
            out[kRavxRenderTerminalChannelsOffset] = 6;
            PutU16(out + kRavxRenderTerminalChannelsOffset + 1, kRavxChannelConfig6);
        } else if (segment.Edit == RavxEditRecordTerminal) {
            UCHAR sources[4];
            // With exactly one record source left, the selector is dropped (see SelectorStays), so
            // the terminal is pointed straight at that source.
            if (RecordSources(sources) == 1) {
                out[kRavxRecordTerminalSourceOffset] = sources[0];
            }
        } else if (segment.Edit == RavxEditAlternate96k) {
            // The sample rate is written as three little-endian bytes: 96000 = 0x017700 gives
            // 0x00, 0x77, 0x01.
            const ULONG rate = 96000;
            out[kRavxAlternateRateOffset] = static_cast<UCHAR>(rate);
            out[kRavxAlternateRateOffset + 1] = static_cast<UCHAR>(rate >> 8);
            out[kRavxAlternateRateOffset + 2] = static_cast<UCHAR>(rate >> 16);
        }
        return segment.Length;
    }

    // The selector goes when fewer than two record sources stay.
    BOOLEAN SelectorStays() const
    {
        UCHAR sources[4];
        return RecordSources(sources) >= 2;
    }

private:
    BOOLEAN EightChannelsOff() const { return m_Switches.Is(RavxDisable8ChOutSupported); }

    // Callers pass a four-entry buffer. Ids are kept in table order.
    ULONG RecordSources(PUCHAR ids) const
    {
        ULONG count = 0;
        for (const RavxSourceRule& rule : kRavxRecordSources) {
            if (Kept(rule, m_Switches)) {
                ids[count++] = rule.UnitId;
            }
        }
        return count;
    }

    ULONG WriteMixer(const UCHAR* in, PUCHAR out) const
    {
        const ULONG channels = EightChannelsOff() ? 6 : 8;
        ULONG pins = 0;
        ULONG inputChannels = channels;
        UCHAR sources[3];
        for (const RavxSourceRule& rule : kRavxMixerSources) {
            if (Kept(rule, m_Switches)) {
                sources[pins++] = rule.UnitId;
                // The render path supplies `channels` input channels. Each kept source that a
                // switch could have removed adds 2, and sources no switch removes add 0.
                inputChannels += rule.OmittedBy == RavxSwitchCount ? 0 : 2;
            }
        }
        // The control bitmap has one bit per input/output channel pair, rounded up to whole bytes.
        // For example, 8 channels with two switchable sources kept give inputChannels = 12, (96 +
        // 7) / 8 = 12 bytes, and a length of 10 + 2 + 12 = 24.
        const ULONG controlBytes = (channels * inputChannels + 7) / 8;
        const ULONG length = 10 + pins + controlBytes;
        // Zeroing leaves the channel-name index, all control bits and the unit's string index at
        // 0.
        RtlZeroMemory(out, length);
        PutUnitSources(in, out, length, sources, pins);
        out[5 + pins] = static_cast<UCHAR>(channels);
        PutU16(out + 6 + pins, channels == 8 ? kRavxChannelConfig8 : kRavxChannelConfig6);
        return length;
    }

    ULONG WriteSelector(const UCHAR* in, PUCHAR out) const
    {
        UCHAR sources[4];
        const ULONG pins = RecordSources(sources);
        // Five header bytes, one byte per source, and the trailing string index.
        const ULONG length = 6 + pins;
        PutUnitSources(in, out, length, sources, pins);
        out[5 + pins] = 0;
        return length;
    }

    ULONG WriteOutputFeature(const UCHAR* in, PUCHAR out) const
    {
        // The descriptor's own length byte gives the copy size.
        ULONG length = in[0];
        RtlCopyMemory(out, in, length);
        if (m_Switches.Is(RavxDisableMicInAAUnit) && m_Switches.Is(RavxDisableLineInAAUnit)) {
            out[4] = 1;  // the mixer is gone: the render terminal feeds the unit
        }
        if (EightChannelsOff()) {
            // The short length trims the controls of the two dropped channels, so the last byte
            // becomes iFeature.
            length = kRavxOutputFeatureShortLength;
            out[0] = static_cast<UCHAR>(length);
            out[length - 1] = 0;  // iFeature after the master and six channels
        }
        return length;
    }

    const UCHAR* m_Source;
    const RavxSwitches& m_Switches;
};
}  // namespace

BOOLEAN IsRavxLayout(const UCHAR* configuration, ULONG length)
{
    // Only the table's segments are checked. Bytes past kRavxLayoutLength are not examined.
    if (!configuration || length < kRavxLayoutLength) {
        return FALSE;
    }
    for (ULONG i = 0; i < kRavxLayoutCount; ++i) {
        if (!SegmentIsIntact(configuration, kRavxLayout[i])) {
            return FALSE;
        }
    }
    return TRUE;
}

NTSTATUS RewriteRavxConfiguration(PUCHAR configuration, ULONG length, RavxSwitches* switches)
{
    PAGED_CODE();
    if (!switches) {
        return STATUS_INVALID_PARAMETER;
    }
    // The implications change the caller's switches too, so the check below and the rewrite see
    // the implied set.
    ApplyRavxSwitchImplications(switches);
    if (switches->Is(RavxDisable6ChOutSupported) && switches->Is(RavxDisable8ChOutSupported)) {
        return STATUS_UNSUCCESSFUL;
    }
    if (!IsRavxLayout(configuration, length)) {
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    // Until the final copy, every failure returns with the caller's configuration untouched.
    auto* scratch = static_cast<PUCHAR>(AllocateZeroedPool(PagedPool, kRavxScratchBytes, kRavxTag));
    if (!scratch) {
        return STATUS_UNSUCCESSFUL;
    }
    CRavxRewriter rewriter(configuration, *switches);
    ULONG written = 0;
    ULONG controlHeader = 0;  // the AudioControl header opens the control area
    ULONG controlEnd = 0;
    BOOLEAN inControl = FALSE;
    for (ULONG i = 0; i < kRavxLayoutCount; ++i) {
        const RavxLayoutSegment& segment = kRavxLayout[i];
        // The selector is also skipped when fewer than two record sources remain.
        if (IsOmitted(segment, *switches) || (segment.Edit == RavxEditSelector && !rewriter.SelectorStays())) {
            continue;
        }
        // controlHeader is the offset in the output of the first control-area segment, which is
        // where the header's length is patched.
        if (segment.Area == RavxAreaControl && !inControl) {
            controlHeader = written;
            inControl = TRUE;
        }
        written += rewriter.Write(segment, scratch + written);
        // controlEnd follows the end of the last non-streaming segment written, so the header's
        // total covers everything from the header up to that point.
        if (segment.Area != RavxAreaStreaming) {
            controlEnd = written;
        }
    }
    PutU16(scratch + kTotalLengthOffset, written);
    PutU16(scratch + controlHeader + kHeaderTotalLengthOffset, controlEnd - controlHeader);
    // Only the first `written` bytes of the caller's buffer are replaced.
    RtlCopyMemory(configuration, scratch, written);
    FreePool(scratch);
    return STATUS_SUCCESS;
}
