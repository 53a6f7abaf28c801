#include "EndpointTypes.h"
#include "Uac20InputTerminal.h"

ULONG Uac20InputReportedCode(USHORT terminalType)
{
    // Class 2.0 reports an echo-suppressing speakerphone as a speakerphone.
    ULONG code = Uac10InputReportedCode(terminalType);
    return code == EndpointEchoSuppressingSpeakerphone ? EndpointSpeakerphone : code;
}

CUAC20InputTerminal::~CUAC20InputTerminal()
{
    if (m_Jacks) {
        FreePool(m_Jacks);
    }
}

NTSTATUS CUAC20InputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_ITerminalNode)) {
        return ReturnInterface(static_cast<ITerminalNode*>(this), object);
    }
    if (object && IsEqualGUID(iid, IID_ITerminalClock)) {
        return ReturnInterface(static_cast<ITerminalClock*>(this), object);
    }
    return CUac20Unit::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUAC20InputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcInputTerminal, kInputTerminal20Length);
    if (NT_SUCCESS(status)) {
        status = Build();
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

NTSTATUS CUAC20InputTerminal::Build()
{
    m_Id = View().U8At(3);
    m_Kind = AcInputTerminal;
    if (TerminalType() != kTerminalUsbStreaming && HasConnector()) {
        NTSTATUS status = ReadJacks20(&m_Jacks, &m_JackCount);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    return AddInputTerminalNode(TerminalType());
}

NTSTATUS CUAC20InputTerminal::OnStatusInterrupt(ULONG selector, ULONG channel, PULONG nodeId)
{
    ULONG id = 0;
    if (selector != kConnectorSelector || channel != 0 || !RefreshNodes(UnitKindInputTerminal, TRUE, &id)) {
        return STATUS_UNSUCCESSFUL;
    }
    if (nodeId) {
        *nodeId = id;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20InputTerminal::GetType(PULONG type)
{
    if (!type) {
        return STATUS_INVALID_PARAMETER;
    }
    *type = Uac20InputReportedCode(TerminalType());
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20InputTerminal::GetTypeCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = 1;
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20InputTerminal::GetTypes(PULONG types) { return GetType(types); }

NTSTATUS CUAC20InputTerminal::SetType(ULONG type)
{
    return type == Uac20InputReportedCode(TerminalType()) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS CUAC20InputTerminal::GetJackCount(PULONG count, ULONG)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = Uac10InputHasJacks(TerminalType()) ? m_JackCount : 0;
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20InputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG)
{
    if (TerminalType() == kTerminalUsbStreaming || !HasConnector()) {
        return STATUS_INVALID_PARAMETER;
    }
    return ReportJacks20(m_Jacks, m_JackCount, size, jacks);
}

NTSTATUS CUAC20InputTerminal::GetClockSourceId(PULONG id)
{
    if (!id || View().Subtype() != AcInputTerminal) {
        return STATUS_INVALID_PARAMETER;
    }
    *id = View().U8At(kInputTerminalClockOffset);
    return STATUS_SUCCESS;
}
