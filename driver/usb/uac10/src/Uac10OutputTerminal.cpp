#include "Uac10OutputTerminal.h"

#include "SettingsStore.h"

namespace {
constexpr USHORT kTerminalTypeValue = 0x0800;
constexpr ULONG kTypeEntrySize = 6;
}  // namespace

CUAC10OutputTerminal::CUAC10OutputTerminal(PUNKNOWN outerUnknown, ULONG id)
    : CUac10Unit(outerUnknown, id), m_CurrentType(0), m_TypeCount(0), m_Codes{}, m_Types{}, m_JackCounts{}, m_Jacks{}
{}

CUAC10OutputTerminal::~CUAC10OutputTerminal()
{
    for (JackRecord* jacks : m_Jacks) {
        if (jacks) {
            FreePool(jacks);
        }
    }
}

NTSTATUS CUAC10OutputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_ITerminalNode)) {
        return ReturnInterface(static_cast<ITerminalNode*>(this), object);
    }
    return CUac10Unit::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUAC10OutputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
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

NTSTATUS CUAC10OutputTerminal::ReadCurrentType(PUSHORT type)
{
    UCHAR bytes[2] = {};
    NTSTATUS status = ReadExact(Make(TRUE, TRUE, Uac10GetCur, kTerminalTypeValue), bytes, 2);
    *type = static_cast<USHORT>(bytes[0] | bytes[1] << 8);
    return status;
}

// The device's answer is not checked: a device that refuses keeps its own selection.
VOID CUAC10OutputTerminal::SelectOnDevice(USHORT type)
{
    UCHAR bytes[2] = {static_cast<UCHAR>(type), static_cast<UCHAR>(type >> 8)};
    Request(Make(TRUE, FALSE, Uac10GetCur, kTerminalTypeValue), bytes, 2);
}

NTSTATUS CUAC10OutputTerminal::CreateControls(PUNKNOWN hal)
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
    ULONG stored = Uac10OutputCode(TerminalType());
    AccessStoredType(SettingsRead, &stored);
    ULONG byDevice = 0;
    AccessSetting(SettingsDevice(), SettingsRead, &byDevice, sizeof(byDevice), u"INITOTTYPEBYSEL");

    if (TerminalType() == kTerminalUsbStreaming) {
        m_TypeCount = 1;
        m_CurrentType = stored;
        m_Codes[0] = stored;
        m_Types[0] = kTerminalUsbStreaming;
    } else {
        USHORT deviceType = 0;
        m_CurrentType = stored;
        if (NT_SUCCESS(ReadCurrentType(&deviceType)) && byDevice) {
            m_CurrentType = Uac10OutputCode(deviceType);
        }
        status = ProbeTypes();
        if (!NT_SUCCESS(status)) {
            return status;
        }
        for (ULONG k = 0; m_TypeCount > 1 && k < m_TypeCount; ++k) {
            if (m_Codes[k] == m_CurrentType) {
                SelectOnDevice(m_Types[k]);
                break;
            }
        }
    }

    return AddTypeNodes(m_TypeCount, m_Codes, nullptr);
}

// The device's list of terminal types this terminal can take. A device without the list, or one
// naming fewer than two or more types than a terminal node can carry, keeps the descriptor's type.
NTSTATUS CUAC10OutputTerminal::ProbeTypes()
{
    UCHAR head[2] = {};
    ULONG count = 0;
    if (NT_SUCCESS(ReadExact(Make(TRUE, TRUE, Uac10VendorTypeList, kTerminalTypeValue), head, 2))) {
        count = static_cast<ULONG>(head[0] | head[1] << 8);
    }
    UCHAR list[2 + kTypeEntrySize * kMaxTerminalTypes] = {};
    if (count < 2 || count > kMaxTerminalTypes) {
        count = 1;
        m_Types[0] = TerminalType();
    } else {
        ULONG length = 2 + kTypeEntrySize * count;
        NTSTATUS status = ReadExact(Make(TRUE, TRUE, Uac10VendorTypeList, kTerminalTypeValue), list, length);
        if (NT_SUCCESS(status) && static_cast<ULONG>(list[0] | list[1] << 8) != count) {
            status = STATUS_INVALID_BUFFER_SIZE;
        }
        if (!NT_SUCCESS(status)) {
            return status;
        }
        for (ULONG k = 0; k < count; ++k) {
            const UCHAR* entry = list + 2 + kTypeEntrySize * k;
            m_Types[k] = static_cast<USHORT>(entry[0] | entry[1] << 8);
        }
    }
    m_TypeCount = count;
    ULONG remembered = m_CurrentType;
    for (ULONG k = 0; k < count; ++k) {
        m_Codes[k] = Uac10OutputCode(m_Types[k]);
        if (count > 1) {
            SelectOnDevice(m_Types[k]);
        }
        NTSTATUS status = ReadJacks(&m_Jacks[k], &m_JackCounts[k]);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    if (count > 1) {
        SetType(remembered);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUAC10OutputTerminal::OnStatusInterrupt(ULONG, ULONG, PULONG)
{
    USHORT deviceType = 0;
    NTSTATUS status = ReadCurrentType(&deviceType);
    if (NT_SUCCESS(status)) {
        ULONG code = Uac10OutputCode(deviceType, TRUE);
        if (code == m_CurrentType) {
            return STATUS_SUCCESS;
        }
        m_CurrentType = code;
        AccessStoredType(SettingsWrite, &code);
    }
    ULONG refreshed = RefreshNodes(UnitKindEndpointType, TRUE);
    refreshed += RefreshNodes(UnitKindOutputTerminal, FALSE);
    return NT_SUCCESS(status) || refreshed ? STATUS_SUCCESS : status;
}

NTSTATUS CUAC10OutputTerminal::GetType(PULONG type)
{
    if (!type) {
        return STATUS_INVALID_PARAMETER;
    }
    *type = m_CurrentType;
    return STATUS_SUCCESS;
}

NTSTATUS CUAC10OutputTerminal::GetTypeCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = m_TypeCount;
    return STATUS_SUCCESS;
}

NTSTATUS CUAC10OutputTerminal::GetTypes(PULONG types)
{
    if (!types) {
        return STATUS_INVALID_PARAMETER;
    }
    for (ULONG k = 0; k < m_TypeCount; ++k) {
        types[k] = m_Codes[k];
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUAC10OutputTerminal::SetType(ULONG type)
{
    if (type == m_CurrentType) {
        return STATUS_SUCCESS;
    }
    ULONG k = 0;
    while (k < m_TypeCount && m_Codes[k] != type) {
        ++k;
    }
    if (k == m_TypeCount) {
        return STATUS_UNSUCCESSFUL;
    }
    SelectOnDevice(m_Types[k]);
    m_CurrentType = type;
    AccessStoredType(SettingsWrite, &type);
    RefreshNodes(UnitKindOutputTerminal, FALSE);
    return STATUS_SUCCESS;
}

NTSTATUS CUAC10OutputTerminal::GetJackCount(PULONG count, ULONG typeIndex)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    if (TerminalType() == kTerminalUsbStreaming) {
        *count = 0;
        return STATUS_SUCCESS;
    }
    if (typeIndex >= m_TypeCount) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = m_JackCounts[typeIndex];
    return STATUS_SUCCESS;
}

NTSTATUS CUAC10OutputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG typeIndex)
{
    if (!jacks || typeIndex >= m_TypeCount || TerminalType() == kTerminalUsbStreaming) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG count = m_JackCounts[typeIndex];
    JackRecord* records = m_Jacks[typeIndex];
    if (m_Codes[typeIndex] == m_CurrentType) {
        return ReportJacks(records, count, size, jacks);
    }
    return ReportStoredJacks(records, count, size, jacks);
}
