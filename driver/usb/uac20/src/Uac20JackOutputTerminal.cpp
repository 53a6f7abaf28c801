/*
 * An output terminal with fixed kinds: headphones or speaker first, then S/PDIF when requested.
 * Jack counts and descriptions come from a stereo output jack table.
 */
#include "EndpointTypes.h"
#include "Uac20JackOutputTerminal.h"

namespace {
constexpr KindJackTable kJacks = {kStereoOutputJacks, kStereoOutputJackRows, FALSE};
}  // namespace

NTSTATUS CUAC20JackOutputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, BOOLEAN spdif,
                                        BOOLEAN headphones)
{
    // The kind list is rebuilt from empty before base initialization, so index 0 is always
    // headphones or speaker, and index 1 is S/PDIF when present.
    m_TypeCount = 0;
    AppendKind(headphones ? EndpointHeadphones : EndpointSpeaker);
    if (spdif) {
        AppendKind(EndpointSpdif);
    }
    return CUAC20OutputTerminal::Init(descriptor, device, hal);
}

NTSTATUS CUAC20JackOutputTerminal::CreateControls(PUNKNOWN hal) { return AddFixedKindNodes(hal, &m_CurrentType); }

NTSTATUS CUAC20JackOutputTerminal::GetJackCount(PULONG count, ULONG typeIndex)
{
    return GetKindJackCount(count, typeIndex, kJacks);
}

NTSTATUS CUAC20JackOutputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG typeIndex)
{
    return GetKindJacks(size, jacks, typeIndex, kJacks, m_CurrentType);
}
