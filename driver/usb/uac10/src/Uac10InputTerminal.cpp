/*
 * Reads a Class 1.0 input terminal's jacks once into members and reports them later, except for a
 * USB streaming terminal.
 */
#include "Uac10InputTerminal.h"

NTSTATUS CUAC10InputTerminal::ReadJackDescriptions()
{
    NTSTATUS status = ReadJacks(&m_Jacks, &m_JackCount);
    // Only running out of memory fails; any other ReadJacks failure counts as success.
    return status == STATUS_INSUFFICIENT_RESOURCES ? status : STATUS_SUCCESS;
}

NTSTATUS CUAC10InputTerminal::OnStatusInterrupt(ULONG, ULONG, PULONG nodeId) { return RefreshTerminalNode(nodeId); }

NTSTATUS CUAC10InputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG)
{
    if (TerminalType() == kTerminalUsbStreaming) {
        return STATUS_INVALID_PARAMETER;
    }
    return ReportJacks(m_Jacks, m_JackCount, size, jacks);
}
