#include "ChipTerminals.h"

#include "UsbNodes.h"

NTSTATUS CChipInputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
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

NTSTATUS CChipInputTerminal::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    m_Id = View().U8At(3);
    m_Kind = AcInputTerminal;
    auto* node = new (NonPagedPoolNx, m_PoolTag) CUsbInputTerminalNode(nullptr, m_Hal->GetUnitCount());
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    node->AddRef();
    EngineInfo info{};
    m_Hal->GetEndpointInfo(1, Uac10InputEngineCode(TerminalType()), &info);
    NTSTATUS status = node->Init(this, SettingsDevice(), &info);
    if (!NT_SUCCESS(status)) {
        node->Release();
        return status;
    }
    return AttachNode(node);
}

NTSTATUS CChipOutputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcOutputTerminal, kOutputTerminalLength);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

// No type probing, no stored type and no terminal-type node: the descriptor's type only.
NTSTATUS CChipOutputTerminal::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    CDescriptorView view = View();
    m_Id = view.U8At(3);
    m_Kind = AcOutputTerminal;
    ULONG source = view.U8At(7);
    NTSTATUS status = SetSourceIds(1, &source);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    m_TypeCount = 1;
    m_Types[0] = TerminalType();
    // The plain output map: unlike the Class 1.0 terminal, a USB streaming terminal here names
    // a speaker, not a stream.
    m_Codes[0] = MapOutputTerminalType(TerminalType());
    m_CurrentType = m_Codes[0];
    auto* node = new (NonPagedPoolNx, m_PoolTag) CUsbOutputTerminalNode(nullptr, m_Hal->GetUnitCount(), 0);
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    node->AddRef();
    EngineInfo info{};
    m_Hal->GetEndpointInfo(0, m_CurrentType, &info);
    status = node->Init(this, SettingsDevice(), &info);
    if (!NT_SUCCESS(status)) {
        node->Release();
        return status;
    }
    return AttachNode(node);
}

NTSTATUS CChipOutputTerminal::GetJackCount(PULONG count, ULONG)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = 0;
    return STATUS_SUCCESS;
}

NTSTATUS CChipOutputTerminal::GetJacks(ULONG, PVOID, ULONG) { return STATUS_INVALID_PARAMETER; }
