/*
 * Output terminal for the device's speaker or headphone jack. Init records a single kind, chosen
 * by the headphones flag, before the base terminal parses the descriptor. CreateControls builds
 * the kind's fixed node and then attaches an effect unit behind it. Jack queries go through the
 * shared kind helpers with the stereo output jack table and the current kind. SetType and GetJacks
 * first require the device to answer IHalAdapter.
 */
#include "417RJackOutputTerminal.h"

#include "417REffectUnit.h"

#include "EndpointTypes.h"

namespace {
constexpr ULONG kJackTerminalTag = PoolTag("417R");
constexpr KindJackTable kJacks = {kStereoOutputJacks, kStereoOutputJackRows, FALSE};
}  // namespace

C417RJackOutputTerminal::C417RJackOutputTerminal(PUNKNOWN outerUnknown, ULONG id)
    : CUAC10OutputTerminal(outerUnknown, id, kJackTerminalTag), m_CurrentKind(0)
{}

NTSTATUS C417RJackOutputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, BOOLEAN headphones)
{
    if (!descriptor || !device || !hal) {
        return STATUS_INVALID_PARAMETER;
    }
    // The kind is appended before the base Init, so the terminal holds it by the time Init
    // returns.
    AppendKind(headphones ? EndpointHeadphones : EndpointSpeaker);
    return CUAC10OutputTerminal::Init(descriptor, device, hal);
}

// The kind's node, then the effect unit behind it.
NTSTATUS C417RJackOutputTerminal::CreateControls(PUNKNOWN hal)
{
    // Builds the fixed node and sets m_CurrentKind to the kind it chose.
    NTSTATUS status = AddFixedKindNodes(hal, &m_CurrentKind);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The speaker effect behind the terminal's node; without memory for it the terminal stays
    // without the effect.
    auto* effect = new (NonPagedPoolNx, kJackTerminalTag) C417REffectUnit(nullptr, m_Hal->GetUnitCount());
    if (!effect) {
        return status;
    }
    // The reference taken here is released if Init fails; on success AttachNode receives the unit.
    effect->AddRef();
    status = effect->Init(this, SettingsDevice());
    if (!NT_SUCCESS(status)) {
        effect->Release();
        return status;
    }
    return AttachNode(effect);
}

// Only checks that the device answers IHalAdapter; the interface itself is not used.
NTSTATUS C417RJackOutputTerminal::QueryAdapter()
{
    CInterfaceRef<IHalAdapter> adapter;
    return adapter.Query(m_Device, IID_IHalAdapter);
}

NTSTATUS C417RJackOutputTerminal::GetType(PULONG type) { return AnswerValue(type, m_CurrentKind); }

// Nothing goes to the device: the chosen kind is only remembered.
NTSTATUS C417RJackOutputTerminal::SetType(ULONG type)
{
    NTSTATUS status = QueryAdapter();
    return NT_SUCCESS(status) ? ChooseKind(type, &m_CurrentKind) : status;
}

NTSTATUS C417RJackOutputTerminal::GetJackCount(PULONG count, ULONG typeIndex)
{
    return GetKindJackCount(count, typeIndex, kJacks);
}

NTSTATUS C417RJackOutputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG typeIndex)
{
    // Bad arguments are refused before the device is queried.
    if (!jacks || size == 0 || typeIndex >= m_TypeCount) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = QueryAdapter();
    return NT_SUCCESS(status) ? GetKindJacks(size, jacks, typeIndex, kJacks, m_CurrentKind) : status;
}
