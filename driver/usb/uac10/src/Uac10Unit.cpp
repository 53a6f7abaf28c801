#include "Uac10Unit.h"

#include <ntstrsafe.h>

#include "SettingsStore.h"
#include "UsbNodes.h"

namespace {
constexpr SIZE_T kSettingNameChars = 16;
}  // namespace

NTSTATUS CUac10Unit::InitDescriptor(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, UCHAR subtype,
                                    ULONG minimumLength)
{
    if (!descriptor || !device || !hal || descriptor[0] < minimumLength || descriptor[1] != kCsInterface ||
        descriptor[2] != subtype) {
        return STATUS_INVALID_PARAMETER;
    }
    m_Hal = hal;
    return CUsbUnitBase::Init(descriptor, device);
}

NTSTATUS CUac10Unit::AttachNode(PAUDIOUNIT node)
{
    NTSTATUS status = m_Hal->AddUnit(node);
    if (NT_SUCCESS(status)) {
        status = AddNode(node);
    }
    node->Release();
    return status;
}

NTSTATUS CUac10Unit::Request(const Uac10ControlRequest& request, PVOID buffer, ULONG length, PULONG transferred)
{
    CUsbIoReference io(m_Device);
    if (!io.Get()) {
        return io.Status();
    }
    return SendUac10Request(io.Get(), request, buffer, length, transferred);
}

NTSTATUS CUac10Unit::ReadExact(const Uac10ControlRequest& request, PVOID buffer, ULONG length)
{
    CUsbIoReference io(m_Device);
    if (!io.Get()) {
        return io.Status();
    }
    return ReadUac10Exact(io.Get(), request, buffer, length);
}

ULONG CUac10Unit::RefreshNodes(ULONG kind, BOOLEAN firstOnly, PULONG firstId)
{
    ULONG refreshed = 0;
    ULONG count = 0;
    GetNodeCount(&count);
    for (ULONG i = 0; i < count; ++i) {
        PAUDIOUNIT node = nullptr;
        if (NT_SUCCESS(GetNodeAt(i, &node)) && node->GetKind() == kind) {
            node->StoreValues(0, nullptr);
            if (refreshed++ == 0 && firstId) {
                *firstId = node->GetId();
            }
            if (firstOnly) {
                break;
            }
        }
    }
    return refreshed;
}

namespace {
constexpr USHORT kJackDescriptions = 0x02FF;
constexpr USHORT kJackStatus = 0x0200;
constexpr ULONG kJackCountReadLength = 9;
constexpr ULONG kJackStatusLength = 6;
}  // namespace

NTSTATUS CUac10Unit::ReadJacks(JackRecord** records, PULONG count)
{
    *records = nullptr;
    *count = 0;
    UCHAR head[kJackCountReadLength] = {};
    ULONG transferred = 0;
    NTSTATUS status = Request(Make(TRUE, TRUE, Uac10GetCur, kJackDescriptions), head, sizeof(head), &transferred);
    if (!NT_SUCCESS(status) || transferred == 0 || head[0] == 0) {
        return STATUS_SUCCESS;
    }
    ULONG jacks = head[0];
    ULONG length = 1 + kJackEntrySize * jacks;
    auto* buffer = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, length, kUac10UnitTag));
    auto* list =
        static_cast<JackRecord*>(AllocateZeroedPool(NonPagedPoolNx, jacks * sizeof(JackRecord), kUac10UnitTag));
    status = buffer && list ? ReadExact(Make(TRUE, TRUE, Uac10GetCur, kJackDescriptions), buffer, length)
                            : STATUS_INSUFFICIENT_RESOURCES;
    if (NT_SUCCESS(status) && buffer[0] != jacks) {
        status = STATUS_INVALID_BUFFER_SIZE;  // the count changed between the two reads
    }
    if (NT_SUCCESS(status)) {
        for (ULONG i = 0; i < jacks; ++i) {
            DecodeJackEntry(buffer + 1 + kJackEntrySize * i, &list[i]);
        }
        *records = list;
        *count = jacks;
        list = nullptr;
    }
    if (buffer) {
        FreePool(buffer);
    }
    if (list) {
        FreePool(list);
    }
    return status;
}

NTSTATUS CUac10Unit::ReportJacks(JackRecord* records, ULONG count, ULONG size, PVOID out)
{
    if (!records || !out || count == 0 || size / sizeof(JackRecord) < count) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR answer[kJackStatusLength] = {};
    ULONG transferred = 0;
    NTSTATUS status = Request(Make(TRUE, TRUE, Uac10GetCur, kJackStatus), answer, sizeof(answer), &transferred);
    ULONG mask = 0;
    if (NT_SUCCESS(status) && transferred >= 5) {
        mask = static_cast<ULONG>(answer[1]) | static_cast<ULONG>(answer[2]) << 8 |
               static_cast<ULONG>(answer[3]) << 16 | static_cast<ULONG>(answer[4]) << 24;
    }
    BOOLEAN undetected = FALSE;
    auto* copy = static_cast<JackRecord*>(out);
    for (ULONG i = 0; i < count; ++i) {
        ApplyJackStatus(&records[i], mask);
        copy[i] = records[i];
        undetected = undetected || records[i].UnitStatus == 0;
    }
    return undetected ? STATUS_SUCCESS : status;
}

NTSTATUS CUac10Unit::ReportStoredJacks(const JackRecord* records, ULONG count, ULONG size, PVOID out)
{
    if (!records || count == 0 || size / sizeof(JackRecord) < count) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG connect = 0;
    AccessSetting(SettingsDevice(), SettingsRead, &connect, sizeof(connect), u"SetJackConnect");
    auto* copy = static_cast<JackRecord*>(out);
    for (ULONG i = 0; i < count; ++i) {
        copy[i] = records[i];
        copy[i].Connected = connect ? 1 : 0;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUac10Unit::AccessStoredType(ULONG operation, PULONG code)
{
    WCHAR name[kSettingNameChars];
    NTSTATUS status = RtlStringCchPrintfW(name, kSettingNameChars, u"%s%02d", u"UACUnit", m_Id);
    if (NT_SUCCESS(status)) {
        status = AccessSetting(SettingsDevice(), operation, code, sizeof(*code), name);
    }
    return status;
}

NTSTATUS CUac10Unit::AddTypeNodes(ULONG typeCount, const ULONG* codes, const EngineInfo* fixedInfo, ULONG poolTag)
{
    PDEVICE_OBJECT settings = SettingsDevice();
    NTSTATUS status = STATUS_SUCCESS;
    for (ULONG k = 0; k < typeCount; ++k) {
        CUsbOutputTerminalNode* node = NewTaggedNode<CUsbOutputTerminalNode>(poolTag, m_Hal->GetUnitCount(), k);
        if (!node) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        EngineInfo info{};
        if (fixedInfo) {
            info = *fixedInfo;
        } else {
            m_Hal->GetEndpointInfo(0, codes[k], &info);
        }
        status = node->Init(this, settings, &info);
        if (!NT_SUCCESS(status)) {
            node->Release();
            return status;
        }
        status = AttachNode(node);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    if (typeCount > 1) {
        CUsbTerminalTypeNode* node = NewTaggedNode<CUsbTerminalTypeNode>(poolTag, m_Hal->GetUnitCount());
        if (!node) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        status = node->Init(this, settings, m_Hal->OuterUnknown());
        if (!NT_SUCCESS(status)) {
            node->Release();
            return status;
        }
        status = AttachNode(node);
    }
    return status;
}

NTSTATUS CUac10Unit::AddInputTerminalNode(USHORT terminalType, ULONG poolTag)
{
    CUsbInputTerminalNode* node = NewTaggedNode<CUsbInputTerminalNode>(poolTag, m_Hal->GetUnitCount());
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    EngineInfo info{};
    m_Hal->GetEndpointInfo(1, Uac10InputEngineCode(terminalType), &info);
    NTSTATUS status = node->Init(this, SettingsDevice(), &info);
    if (!NT_SUCCESS(status)) {
        node->Release();
        return status;
    }
    return AttachNode(node);
}

NTSTATUS CUac10Unit::AddSelectorNode()
{
    CUsbSelectorNode* node = NewNode<CUsbSelectorNode>(m_Hal->GetUnitCount());
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    NTSTATUS status = node->Init(this, SettingsDevice());
    if (!NT_SUCCESS(status)) {
        node->Release();
        return status;
    }
    return AttachNode(node);
}

NTSTATUS CUac10Unit::SelectorInputCount(PULONG count) const
{
    CDescriptorView view = View();
    if (!count || view.Type() != kCsInterface || view.Subtype() != AcSelectorUnit || view.Length() < 5) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = view.U8At(4);
    return STATUS_SUCCESS;
}
