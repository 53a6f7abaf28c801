/*
 * Class 2.0 input terminal. It adds the clock interface and reads jack descriptions only for
 * terminals with a connector. It answers connector status interrupts on channel 0 by refreshing
 * the terminal node.
 */
#include "EndpointTypes.h"
#include "Uac20InputTerminal.h"

ULONG Uac20InputReportedCode(USHORT terminalType)
{
    // Class 2.0 reports an echo-suppressing speakerphone as a speakerphone.
    ULONG code = Uac10InputReportedCode(terminalType);
    return code == EndpointEchoSuppressingSpeakerphone ? EndpointSpeakerphone : code;
}

NTSTATUS TerminalClockSourceId(const CDescriptorView& view, UCHAR subtype, ULONG clockOffset, PULONG id)
{
    // The clock source id is the byte at clockOffset of a descriptor with the expected subtype.
    if (!id || view.Subtype() != subtype) {
        return STATUS_INVALID_PARAMETER;
    }
    *id = view.U8At(clockOffset);
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20InputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    // ITerminalClock is answered here, and every other interface falls through to the base
    // terminal.
    if (object && IsEqualGUID(iid, IID_ITerminalClock)) {
        return ReturnInterface(static_cast<ITerminalClock*>(this), object);
    }
    return TUacInputTerminal::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUAC20InputTerminal::ReadJackDescriptions()
{
    return HasConnector() ? ReadJacks20(&m_Jacks, &m_JackCount) : STATUS_SUCCESS;
}

NTSTATUS CUAC20InputTerminal::OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId)
{
    if (selector != kConnectorSelector || channel != 0) {
        return STATUS_UNSUCCESSFUL;
    }
    return RefreshTerminalNode(nodeId);
}

NTSTATUS CUAC20InputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG)
{
    // Streaming terminals and terminals without a connector have no jacks to report.
    if (TerminalType() == kTerminalUsbStreaming || !HasConnector()) {
        return STATUS_INVALID_PARAMETER;
    }
    return ReportJacks20(m_Jacks, m_JackCount, size, jacks);
}
