#include "ChipTerminals.h"

#include "UsbNodes.h"

// No type probing, no stored type and no terminal-type node: the descriptor's type only.
NTSTATUS CChipOutputTerminal::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = SetTerminalFields();
    if (!NT_SUCCESS(status)) {
        return status;
    }
    m_TypeCount = 1;
    m_Types[0] = TerminalType();
    // The plain output map: unlike the Class 1.0 terminal, a USB streaming terminal here names
    // a speaker, not a stream.
    m_Codes[0] = MapOutputTerminalType(TerminalType());
    m_CurrentType = m_Codes[0];
    return AddTypeNodes(m_TypeCount, m_Codes, nullptr, m_NodeTag);
}

NTSTATUS CChipOutputTerminal::GetJackCount(PULONG count, ULONG) { return AnswerValue(count, 0); }

NTSTATUS CChipOutputTerminal::GetJacks(ULONG, PVOID, ULONG) { return STATUS_INVALID_PARAMETER; }
