#include "Uac20OutputTerminal.h"

#include "SettingsStore.h"

namespace {
constexpr ULONG kTypeEntrySize = 6;
}  // namespace

CUAC20OutputTerminal::CUAC20OutputTerminal(PUNKNOWN outerUnknown, ULONG id)
    : CUac20Unit(outerUnknown, id), m_CurrentType(0), m_TypeCount(0), m_Codes{}, m_Types{}, m_JackCounts{}, m_Jacks{}
{}

CUAC20OutputTerminal::~CUAC20OutputTerminal()
{
    for (JackRecord* jacks : m_Jacks) {
        if (jacks) {
            FreePool(jacks);
        }
    }
}

NTSTATUS CUAC20OutputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_ITerminalNode)) {
        return ReturnInterface(static_cast<ITerminalNode*>(this), object);
    }
    if (object && IsEqualGUID(iid, IID_ITerminalClock)) {
        return ReturnInterface(static_cast<ITerminalClock*>(this), object);
    }
    return CUac20Unit::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUAC20OutputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcOutputTerminal, kOutputTerminal20Length);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

NTSTATUS CUAC20OutputTerminal::ReadCurrentType(PUSHORT type)
{
    UCHAR bytes[2] = {};
    NTSTATUS status = ReadExact(Class(TRUE, Uac20Cur, kTerminalTypeControl), bytes, 2);
    *type = static_cast<USHORT>(bytes[0] | bytes[1] << 8);
    return status;
}

VOID CUAC20OutputTerminal::SelectOnDevice(USHORT type)
{
    UCHAR bytes[2] = {static_cast<UCHAR>(type), static_cast<UCHAR>(type >> 8)};
    Request(Class(FALSE, Uac20Cur, kTerminalTypeControl), bytes, 2);
}

NTSTATUS CUAC20OutputTerminal::SetCommonFields()
{
    CDescriptorView view = View();
    m_Id = view.U8At(3);
    m_Kind = AcOutputTerminal;
    ULONG source = view.U8At(kOutputTerminalSourceOffset);
    return SetSourceIds(1, &source);
}

NTSTATUS CUAC20OutputTerminal::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = SetCommonFields();
    if (!NT_SUCCESS(status)) {
        return status;
    }
    ULONG descriptorCode = Uac10OutputCode(TerminalType());
    NTSTATUS stored = AccessStoredType(SettingsRead, &descriptorCode);
    ULONG byDevice = 0;
    AccessSetting(SettingsDevice(), SettingsRead, &byDevice, sizeof(byDevice), u"INITOTTYPEBYSEL");

    if (TerminalType() != kTerminalUsbStreaming && HasConnector()) {
        USHORT deviceType = 0;
        m_CurrentType = descriptorCode;
        if (NT_SUCCESS(ReadCurrentType(&deviceType)) && stored == STATUS_OBJECT_NAME_NOT_FOUND && byDevice) {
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
    } else {
        m_TypeCount = 1;
        m_CurrentType = descriptorCode;
        m_Codes[0] = descriptorCode;
        m_Types[0] = TerminalType();
    }
    return AddTypeNodes(m_TypeCount, m_Codes, nullptr);
}

// The device's list of terminal types. A device without it, or one naming fewer than two or
// more types than a terminal node carries, keeps the descriptor's type.
NTSTATUS CUAC20OutputTerminal::ProbeTypes()
{
    UCHAR head[2] = {};
    ULONG count = 0;
    if (NT_SUCCESS(ReadExact(Class(TRUE, Uac20Range, kTerminalTypeControl), head, 2))) {
        count = static_cast<ULONG>(head[0] | head[1] << 8);
    }
    if (count < 2 || count > kMaxTerminalTypes) {
        count = 1;
        m_Types[0] = TerminalType();
    } else {
        UCHAR list[2 + kTypeEntrySize * kMaxTerminalTypes] = {};
        ULONG length = 2 + kTypeEntrySize * count;
        NTSTATUS status = ReadExact(Class(TRUE, Uac20Range, kTerminalTypeControl), list, length);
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
        NTSTATUS status = ReadJacks20(&m_Jacks[k], &m_JackCounts[k]);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    if (count > 1) {
        SetType(remembered);
    }
    return STATUS_SUCCESS;
}

VOID CUAC20OutputTerminal::RefreshTypeNodes()
{
    RefreshNodes(UnitKindEndpointType, TRUE);
    RefreshNodes(UnitKindOutputTerminal, FALSE);
}

NTSTATUS CUAC20OutputTerminal::OnStatusInterrupt(ULONG selector, ULONG, PULONG)
{
    if (selector == kTerminalTypeSelector) {
        USHORT deviceType = 0;
        NTSTATUS status = ReadCurrentType(&deviceType);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        m_CurrentType = Uac10OutputCode(deviceType, TRUE);
        ULONG code = m_CurrentType;
        AccessStoredType(SettingsWrite, &code);
    } else if (selector != kConnectorSelector) {
        return STATUS_UNSUCCESSFUL;
    }
    RefreshTypeNodes();
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20OutputTerminal::GetType(PULONG type)
{
    if (!type) {
        return STATUS_INVALID_PARAMETER;
    }
    *type = m_CurrentType;
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20OutputTerminal::GetTypeCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = m_TypeCount;
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20OutputTerminal::GetTypes(PULONG types)
{
    if (!types) {
        return STATUS_INVALID_PARAMETER;
    }
    for (ULONG k = 0; k < m_TypeCount; ++k) {
        types[k] = m_Codes[k];
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20OutputTerminal::SetType(ULONG type)
{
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

NTSTATUS CUAC20OutputTerminal::GetJackCount(PULONG count, ULONG typeIndex)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    if (TerminalType() == kTerminalUsbStreaming || !HasConnector()) {
        *count = 0;
        return STATUS_SUCCESS;
    }
    if (typeIndex >= m_TypeCount) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = m_JackCounts[typeIndex];
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20OutputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG typeIndex)
{
    if (!jacks || typeIndex >= m_TypeCount || TerminalType() == kTerminalUsbStreaming || !HasConnector()) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG count = m_JackCounts[typeIndex];
    JackRecord* records = m_Jacks[typeIndex];
    if (m_Codes[typeIndex] == m_CurrentType) {
        return ReportJacks20(records, count, size, jacks);
    }
    return ReportStoredJacks(records, count, size, jacks);
}

NTSTATUS CUAC20OutputTerminal::GetClockSourceId(PULONG id)
{
    if (!id || View().Subtype() != AcOutputTerminal) {
        return STATUS_INVALID_PARAMETER;
    }
    *id = View().U8At(kOutputTerminalClockOffset);
    return STATUS_SUCCESS;
}
