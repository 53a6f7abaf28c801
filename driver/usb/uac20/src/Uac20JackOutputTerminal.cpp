#include "EndpointTypes.h"
#include "Uac20JackOutputTerminal.h"

#include "SettingsStore.h"

namespace {
constexpr ULONG kJackEngineCapabilities = 0x01006086;
constexpr ULONG kStereoChannels = 0x3;
constexpr ULONG kGreen = 0x00FF00;
constexpr ULONG kConnectionMiniJack = 1;
constexpr ULONG kLocationRear = 1;
}  // namespace

NTSTATUS CUAC20JackOutputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, BOOLEAN spdif,
                                        BOOLEAN headphones)
{
    m_KindCount = 0;
    m_Kinds[m_KindCount++] = headphones ? EndpointHeadphones : EndpointSpeaker;
    if (spdif) {
        m_Kinds[m_KindCount++] = EndpointSpdif;
    }
    return CUAC20OutputTerminal::Init(descriptor, device, hal);
}

NTSTATUS CUAC20JackOutputTerminal::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = SetCommonFields();
    if (!NT_SUCCESS(status)) {
        return status;
    }
    m_CurrentType = Uac10OutputCode(TerminalType());
    EngineInfo info{};
    info.CapabilityMask = kJackEngineCapabilities;
    return AddTypeNodes(m_KindCount, m_Kinds, &info);
}

NTSTATUS CUAC20JackOutputTerminal::GetType(PULONG type)
{
    if (!type) {
        return STATUS_INVALID_PARAMETER;
    }
    *type = m_CurrentType;
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20JackOutputTerminal::GetTypeCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = m_KindCount;
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20JackOutputTerminal::GetTypes(PULONG types)
{
    if (!types) {
        return STATUS_INVALID_PARAMETER;
    }
    for (ULONG k = 0; k < m_KindCount; ++k) {
        types[k] = m_Kinds[k];
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20JackOutputTerminal::SetType(ULONG type)
{
    ULONG k = 0;
    while (k < m_KindCount && m_Kinds[k] != type) {
        ++k;
    }
    if (k == m_KindCount) {
        return STATUS_UNSUCCESSFUL;
    }
    m_CurrentType = type;
    AccessStoredType(SettingsWrite, &type);
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20JackOutputTerminal::GetJackCount(PULONG count, ULONG typeIndex)
{
    if (!count || typeIndex >= m_KindCount) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = m_Kinds[typeIndex] == EndpointSpdif ? 0 : 1;
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20JackOutputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG typeIndex)
{
    if (!jacks || typeIndex >= m_KindCount) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG kind = m_Kinds[typeIndex];
    if (kind == EndpointSpdif || size < sizeof(JackRecord)) {
        return STATUS_SUCCESS;
    }
    JackRecord record{};
    record.ChannelMapping = kStereoChannels;
    record.Color = kGreen;
    record.ConnectionType = kConnectionMiniJack;
    record.GeoLocation = kLocationRear;
    record.Connected = m_CurrentType == kind ? 1 : 0;
    ULONG forced = 0;
    AccessSetting(SettingsDevice(), SettingsRead, &forced, sizeof(forced), u"SetJackConnect");
    if (forced) {
        record.Connected = 1;
    }
    *static_cast<JackRecord*>(jacks) = record;
    return STATUS_SUCCESS;
}
