#include "MixerNode.h"

namespace {
// The stereo-mix input the sum node shows when it becomes a terminal: front left and right,
// connection type 7 at geometric location 14, internal, connected; presence detection is left
// possible (flags 0) and the unit status word unused.
constexpr JackRecord kStereoMixJack = {3, 0, 7, 14, 1, 1, 0, 1, 0};
constexpr ULONG kStereoMixType = EndpointStereoMix;
}  // namespace

CMixerNode::CMixerNode(PUNKNOWN outerUnknown, ULONG id)
    : CTerminalNode(outerUnknown, id, UnitKindSum), m_InputMode(0), m_SavedSourceCount(0)
{}

NTSTATUS CMixerNode::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IMixerMode)) {
        return ReturnInterface(static_cast<IMixerMode*>(this), object);
    }
    if (IsEqualGUID(iid, IID_ITerminalNode) && !m_InputMode) {
        *object = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    return CTerminalNode::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CMixerNode::SetSourceIds(ULONG count, const ULONG* ids)
{
    // An allocation failure here leaves the node without its stereo-mix description; the node
    // still works as a sum node.
    SetTypesAndJacks(1, &kStereoMixType, 1, &kStereoMixJack);
    if (NT_SUCCESS(CTerminalNode::SetSourceIds(count, ids))) {
        m_SavedSourceCount = m_SourceCount;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CMixerNode::SetInputMode(UCHAR inputMode)
{
    m_InputMode = inputMode ? 1 : 0;
    if (m_InputMode) {
        m_Kind = UnitKindInputTerminal;
        m_SourceCount = 0;
    } else {
        m_Kind = UnitKindSum;
        m_SourceCount = m_SavedSourceCount;
    }
    return STATUS_SUCCESS;
}
