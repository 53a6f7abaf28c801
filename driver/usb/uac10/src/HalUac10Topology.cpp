// The AudioControl interface of a Class 1.0 device becomes unit objects, whose nodes are then
// joined along the descriptors' source ids.
#include "HalUac10.h"
#include "Uac10FeatureUnit.h"
#include "Uac10InputTerminal.h"
#include "Uac10MixerUnit.h"
#include "Uac10OutputTerminal.h"
#include "Uac10SelectorUnit.h"

namespace {
// Size of the source id buffer in LinkUnitObjects; a unit naming more sources than this, or none,
// is left unconnected rather than failing the build.
constexpr ULONG kMaxLinkedSources = 9;
// Three bytes cover bLength, bDescriptorType and the subtype, so every descriptor handed on has a
// descriptor[2] to switch on.
constexpr ULONG kMinimumControlDescriptor = 3;
}  // namespace

// Dispatches on the class-specific subtype byte; any other subtype yields STATUS_UNSUCCESSFUL with
// *unit left null, which makes BuildTopology stop with that status.
NTSTATUS CHalUAC10::CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit)
{
    *unit = nullptr;
    switch (descriptor[2]) {
        case AcInputTerminal:
            return MakeUnit<CUAC10InputTerminal>(descriptor, kHalUac10Tag, unit);
        case AcOutputTerminal:
            return MakeUnit<CUAC10OutputTerminal>(descriptor, kHalUac10Tag, unit);
        case AcMixerUnit:
            return MakeUnit<CUAC10MixerUnit>(descriptor, kHalUac10Tag, unit);
        case AcSelectorUnit:
            return MakeUnit<CUAC10SelectorUnit>(descriptor, kHalUac10Tag, unit);
        case AcFeatureUnit:
            return MakeUnit<CUAC10FeatureUnit>(descriptor, kHalUac10Tag, unit);
        default:
            return STATUS_UNSUCCESSFUL;
    }
}

// One device's headphone jack is described as a speaker output.
VOID CHalUAC10::AdjustControlDescriptor(PUCHAR descriptor)
{
    // Matches vendor 0x3E17 and an output terminal with bTerminalID 16 whose wTerminalType bytes
    // are 0x01, 0x03 (0x0301 little-endian); only descriptors at least kOutputTerminalLength long
    // are touched.
    if (m_VendorId == 0x3E17 && descriptor[2] == AcOutputTerminal && descriptor[0] >= kOutputTerminalLength &&
        descriptor[3] == 16 && descriptor[4] == 0x01 && descriptor[5] == 0x03) {
        // Rewrites the type to 0x0302 in place before CreateUnitObject reads it, so the terminal
        // object is built from the changed bytes.
        descriptor[4] = 0x02;
    }
}

NTSTATUS CHalUAC10::BuildTopologyFromConfiguration()
{
    PAGED_CODE();
    return BuildFromConfiguration(kAudioControlSubclass);
}

NTSTATUS CHalUAC10::BuildTopology(PUSB_INTERFACE_DESCRIPTOR controlInterface, ULONG length)
{
    PAGED_CODE();
    // Requires a standard interface descriptor of audio class, AudioControl subclass and this
    // HAL's protocol, whose bLength fits inside length, and an existing unit list.
    if (!controlInterface || length < kInterfaceLength || controlInterface->bLength < kInterfaceLength ||
        controlInterface->bLength > length || controlInterface->bInterfaceClass != kAudioClass ||
        controlInterface->bInterfaceSubClass != kAudioControlSubclass ||
        controlInterface->bInterfaceProtocol != InterfaceProtocol() || !m_UnitObjects) {
        return STATUS_INVALID_PARAMETER;
    }
    PUCHAR start = reinterpret_cast<PUCHAR>(controlInterface);
    // Walks only the bytes after the interface descriptor; each class-specific descriptor must be
    // at least 3 bytes long and lie wholly within length.
    CDescriptorWalker walker(start + controlInterface->bLength, length - controlInterface->bLength,
                             kMinimumControlDescriptor);
    CDescriptorView view;
    while (walker.Next(&view)) {
        // The first descriptor that is not class-specific, such as an endpoint or the next
        // interface, ends the AudioControl block and stops the walk without error.
        if (view.Type() != kCsInterface) {
            break;
        }
        // The header carries no unit, so it produces no object.
        if (view.Subtype() == AcHeader) {
            continue;
        }
        // The walker hands out read-only views; the device rule edits the configuration copy.
        PUCHAR descriptor = const_cast<PUCHAR>(view.Bytes());
        AdjustControlDescriptor(descriptor);
        CUac10Unit* unit = nullptr;
        NTSTATUS status = CreateUnitObject(descriptor, &unit);
        // A null unit means nothing was made, so its status is returned as is; a unit made with a
        // failing status is released below before returning.
        if (!unit) {
            return status;
        }
        if (NT_SUCCESS(status)) {
            // The list takes its own reference, dropped again if AddTail fails; the Release after
            // the branch drops the creation reference, so on success only the list's reference
            // remains from this step.
            unit->AddRef();
            if (!m_UnitObjects->AddTail(unit)) {
                unit->Release();
                status = STATUS_INSUFFICIENT_RESOURCES;
            }
        }
        unit->Release();
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    // A descriptor shorter than 3 bytes or running past length stops the walk and fails the build,
    // even though earlier units are already in the list.
    if (walker.Malformed()) {
        return STATUS_UNSUCCESSFUL;
    }
    // Linking needs every unit listed first because a source may appear after the unit that names
    // it; the graph check runs only on a linked topology.
    NTSTATUS status = LinkUnitObjects();
    if (NT_SUCCESS(status)) {
        status = CheckUnitGraph();
    }
    // For product 0x596A of that vendor, the topology is rejected unless ids 16 and 64 both exist
    // and are output terminals.
    if (NT_SUCCESS(status) && m_VendorId == 0x3E17 && m_ProductId == 0x596A) {
        CUac10Unit* a = FindUnitObject(16);
        CUac10Unit* b = FindUnitObject(64);
        if (!a || !b || a->GetKind() != AcOutputTerminal || b->GetKind() != AcOutputTerminal) {
            status = STATUS_UNSUCCESSFUL;
        }
    }
    return status;
}

// Replaces each unit's source ids with the sources' output node ids and hands them to
// ConnectFirstNode; a source id naming no listed unit fails the whole link.
NTSTATUS CHalUAC10::LinkUnitObjects()
{
    PAGED_CODE();
    PVOID item = nullptr;
    // GetAt returns FALSE past the end, which ends the loop.
    for (LONG i = 0; m_UnitObjects->GetAt(i, &item); ++i) {
        auto* unit = static_cast<CUac10Unit*>(item);
        ULONG nodes = 0;
        ULONG count = unit->GetSourceCount();
        if (!NT_SUCCESS(unit->GetNodeCount(&nodes)) || nodes == 0 || count < 1 || count > kMaxLinkedSources) {
            continue;
        }
        ULONG ids[kMaxLinkedSources];
        NTSTATUS status = unit->GetSourceIds(&count, ids);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        for (ULONG n = 0; n < count; ++n) {
            CUac10Unit* source = FindUnitObject(ids[n]);
            if (!source) {
                return STATUS_UNSUCCESSFUL;
            }
            ULONG nodeId = 0;
            // When the source reports no output node id, its unit id is passed on in that slot
            // instead.
            if (NT_SUCCESS(source->GetOutputNodeId(&nodeId))) {
                ids[n] = nodeId;
            }
        }
        unit->ConnectFirstNode(count, ids);
    }
    return STATUS_SUCCESS;
}

// The descriptors' source ids must form an acyclic graph: every later walk over the nodes
// follows them upstream. Units are peeled off once all their sources are; whatever remains
// lies on a cycle.
NTSTATUS CHalUAC10::CheckUnitGraph()
{
    PAGED_CODE();
    ULONG count = GetUnitObjectCount();
    if (count == 0) {
        return STATUS_SUCCESS;
    }
    // done holds one flag per list index; ids has room for 256 source ids.
    auto* done = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, count, kHalUac10Tag));
    auto* ids = static_cast<PULONG>(AllocateZeroedPool(NonPagedPoolNx, 256 * sizeof(ULONG), kHalUac10Tag));
    NTSTATUS status = done && ids ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
    ULONG peeled = 0;
    // Passes repeat until one peels nothing; a unit can be peeled in the same pass as a source
    // that precedes it in the list.
    for (BOOLEAN progress = TRUE; NT_SUCCESS(status) && progress;) {
        progress = FALSE;
        PVOID item = nullptr;
        for (LONG i = 0; m_UnitObjects->GetAt(i, &item); ++i) {
            auto* unit = static_cast<CUac10Unit*>(item);
            ULONG sources = 256;
            // Peeled units are skipped, and a unit whose source ids can't be read is never peeled,
            // which alone makes the check fail.
            if (done[i] || !NT_SUCCESS(unit->GetSourceIds(&sources, ids))) {
                continue;
            }
            BOOLEAN ready = TRUE;
            for (ULONG n = 0; n < sources && ready; ++n) {
                PVOID other = nullptr;
                for (LONG j = 0; m_UnitObjects->GetAt(j, &other); ++j) {
                    // A source id matching no listed unit blocks nothing; only an unpeeled listed
                    // unit does, the unit itself included. Example: units 1 (no sources), 2
                    // (source 1), 3 (sources 2 and 3): 1 and 2 are peeled, 3 never is, so peeled 2
                    // < 3 fails.
                    if (static_cast<CUac10Unit*>(other)->GetId() == ids[n] && !done[j]) {
                        ready = FALSE;
                        break;
                    }
                }
            }
            if (ready) {
                done[i] = 1;
                ++peeled;
                progress = TRUE;
            }
        }
    }
    if (NT_SUCCESS(status) && peeled < count) {
        status = STATUS_UNSUCCESSFUL;
    }
    if (done) {
        FreePool(done);
    }
    if (ids) {
        FreePool(ids);
    }
    return status;
}
