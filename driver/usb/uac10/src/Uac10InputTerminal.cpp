#include "Uac10InputTerminal.h"

CUAC10InputTerminal::~CUAC10InputTerminal()
{
    if (m_Jacks) {
        FreePool(m_Jacks);
    }
}

NTSTATUS CUAC10InputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_ITerminalNode)) {
        return ReturnInterface(static_cast<ITerminalNode*>(this), object);
    }
    return CUac10Unit::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUAC10InputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcInputTerminal, kInputTerminalLength);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

NTSTATUS CUAC10InputTerminal::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    m_Id = View().U8At(3);
    m_Kind = AcInputTerminal;
    if (TerminalType() != kTerminalUsbStreaming) {
        NTSTATUS status = ReadJacks(&m_Jacks, &m_JackCount);
        if (status == STATUS_INSUFFICIENT_RESOURCES) {
            return status;
        }
    }
    return AddInputTerminalNode(TerminalType());
}

NTSTATUS CUAC10InputTerminal::OnStatusInterrupt(ULONG, ULONG, PULONG nodeId)
{
    ULONG id = 0;
    if (!RefreshNodes(UnitKindInputTerminal, TRUE, &id)) {
        return STATUS_UNSUCCESSFUL;
    }
    if (nodeId) {
        *nodeId = id;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUAC10InputTerminal::GetType(PULONG type)
{
    if (!type) {
        return STATUS_INVALID_PARAMETER;
    }
    *type = Uac10InputReportedCode(TerminalType());
    return STATUS_SUCCESS;
}

NTSTATUS CUAC10InputTerminal::GetTypeCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = 1;
    return STATUS_SUCCESS;
}

NTSTATUS CUAC10InputTerminal::GetTypes(PULONG types) { return GetType(types); }

NTSTATUS CUAC10InputTerminal::SetType(ULONG type)
{
    return type == Uac10InputReportedCode(TerminalType()) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS CUAC10InputTerminal::GetJackCount(PULONG count, ULONG)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = Uac10InputHasJacks(TerminalType()) ? m_JackCount : 0;
    return STATUS_SUCCESS;
}

NTSTATUS CUAC10InputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG)
{
    if (TerminalType() == kTerminalUsbStreaming) {
        return STATUS_INVALID_PARAMETER;
    }
    return ReportJacks(m_Jacks, m_JackCount, size, jacks);
}
