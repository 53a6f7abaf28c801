#include "EndpointTypes.h"
#include "Uac20JackOutputTerminal.h"

namespace {
constexpr KindJackTable kJacks = {kStereoOutputJacks, kStereoOutputJackRows, FALSE};
}  // namespace

NTSTATUS CUAC20JackOutputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, BOOLEAN spdif,
                                        BOOLEAN headphones)
{
    m_TypeCount = 0;
    AppendKind(headphones ? EndpointHeadphones : EndpointSpeaker);
    if (spdif) {
        AppendKind(EndpointSpdif);
    }
    return CUAC20OutputTerminal::Init(descriptor, device, hal);
}

NTSTATUS CUAC20JackOutputTerminal::CreateControls(PUNKNOWN hal)
{
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = SetTerminalFields();
    if (!NT_SUCCESS(status)) {
        return status;
    }
    m_CurrentType = Uac10OutputCode(TerminalType());
    EngineInfo info{};
    info.CapabilityMask = kJackOutputEngineCapabilities;
    return AddTypeNodes(m_TypeCount, m_Codes, &info, m_NodeTag);
}

NTSTATUS CUAC20JackOutputTerminal::GetJackCount(PULONG count, ULONG typeIndex)
{
    return GetKindJackCount(count, typeIndex, kJacks);
}

NTSTATUS CUAC20JackOutputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG typeIndex)
{
    return GetKindJacks(size, jacks, typeIndex, kJacks, m_CurrentType);
}
