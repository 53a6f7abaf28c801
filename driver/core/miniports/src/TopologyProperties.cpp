/*
 * Property and event handlers named in the topology automation tables. Each handler resolves the
 * request's major target to the CTopologyMiniport and the node or pin number to a stored unit,
 * then queries that unit for the control interface it needs. Answers take a few shared shapes:
 * ScalarProperty for 4-byte get and set values, BeginBasicSupport and its forms for KS
 * basic-support descriptions, CheckAnswerSize for variable-length answers, and kBlockRoutes for
 * parameter-block nodes. Request buffers are only touched through byte copies, and a successful
 * answer sets ValueSize to the bytes written.
 */
#include "TopologyProperties.h"

#include <string.h>

#include <cstddef>
#include <type_traits>

#include "InterfaceRef.h"
#include "MiniportGuids.h"
#include "TopologyMiniport.h"

namespace {

constexpr ULONG kTempTag = PoolTag("Temp");
constexpr ULONG kDescriptionSize = sizeof(KSPROPERTY_DESCRIPTION);  // 40
constexpr ULONG kHeaderSize = sizeof(KSPROPERTY_MEMBERSHEADER);     // 16
constexpr ULONG kAccessGetSetBasic = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_BASICSUPPORT;
constexpr ULONG kAccessSetBasic = KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_BASICSUPPORT;
constexpr ULONG kAccessGetBasic = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_BASICSUPPORT;

// Request buffers carry no alignment promise: every word goes through memcpy.
ULONG ReadWord(const PVOID buffer, ULONG index)
{
    ULONG value;
    memcpy(&value, static_cast<const UCHAR*>(buffer) + SIZE_T{index} * 4, sizeof(value));
    return value;
}

VOID WriteWord(PVOID buffer, ULONG index, ULONG value)
{
    memcpy(static_cast<PUCHAR>(buffer) + SIZE_T{index} * 4, &value, sizeof(value));
}

// Compares against the set of the automation-table row that matched the request.
BOOLEAN IsSet(PPCPROPERTY_REQUEST request, const GUID& set) { return IsEqualGUID(*request->PropertyItem->Set, set); }

// The miniport is written either way. The result is null when the target is not a miniport or the
// node number is past the node count.
const TopologyNode* RequestNode(PPCPROPERTY_REQUEST request, CTopologyMiniport** miniport)
{
    *miniport = CTopologyMiniport::FromTarget(request->MajorTarget);
    return *miniport ? (*miniport)->FindNode(request->Node) : nullptr;
}

// The channel of a node property; false when the instance does not hold it.
BOOLEAN RequestChannel(PPCPROPERTY_REQUEST request, PULONG channel)
{
    // The channel is the first word of the instance data.
    if (request->InstanceSize < 4 || !request->Instance) {
        return FALSE;
    }
    *channel = ReadWord(request->Instance, 0);
    return TRUE;
}

BOOLEAN HasValue(PPCPROPERTY_REQUEST request, ULONG bytes) { return request->Value && request->ValueSize >= bytes; }

// One basic-support answer layout.
struct BasicSupportForm {
    ULONG Access;
    // Bytes of the complete answer: the 40-byte description plus any members.
    ULONG FullSize;
    const GUID* TypeSet;
    ULONG ValueType;
    ULONG MemberLists;            // member lists of the complete answer
    ULONG TruncatedMemberLists;   // member lists stated when only the description fits
    BOOLEAN ReportZeroWhenSmall;  // jack form: a too-small buffer reports 0 bytes
};

// Writes what fits of the description; *members is set when the caller must write the
// members after it (at byte 40).
NTSTATUS BeginBasicSupport(PPCPROPERTY_REQUEST request, const BasicSupportForm& form, BOOLEAN* members)
{
    *members = FALSE;
    // With no buffer, or fewer than 4 bytes, the full size is reported (0 for the jack form) along
    // with STATUS_BUFFER_TOO_SMALL, so the caller can retry.
    if (!request->Value || request->ValueSize < 4) {
        request->ValueSize = form.ReportZeroWhenSmall ? 0 : form.FullSize;
        return STATUS_BUFFER_TOO_SMALL;
    }
    // From 4 to 39 bytes, only the access flags fit, written as a single word.
    if (request->ValueSize < kDescriptionSize) {
        WriteWord(request->Value, 0, form.Access);
        request->ValueSize = 4;
        return STATUS_SUCCESS;
    }
    // From 40 bytes on, the description is written, and members follow only when the whole form
    // fits. A two-channel range form has FullSize 40 + 16 + 2 * 16 = 88, so a 60-byte buffer gets
    // the description alone with the truncated member-list count.
    BOOLEAN full = request->ValueSize >= form.FullSize;
    KSPROPERTY_DESCRIPTION description = {};
    description.AccessFlags = form.Access;
    description.DescriptionSize = form.FullSize;
    description.PropTypeSet.Set = *form.TypeSet;
    description.PropTypeSet.Id = form.ValueType;
    description.PropTypeSet.Flags = 0;
    description.MembersListCount = full ? form.MemberLists : form.TruncatedMemberLists;
    memcpy(request->Value, &description, sizeof(description));
    request->ValueSize = full ? form.FullSize : kDescriptionSize;
    *members = full && form.FullSize > kDescriptionSize;
    return STATUS_SUCCESS;
}

PUCHAR MembersArea(PPCPROPERTY_REQUEST request) { return static_cast<PUCHAR>(request->Value) + kDescriptionSize; }

VOID WriteMembersHeader(PUCHAR at, ULONG flags, ULONG size, ULONG count, ULONG headerFlags)
{
    KSPROPERTY_MEMBERSHEADER header = {flags, size, count, headerFlags};
    memcpy(at, &header, sizeof(header));
}

// Switch and level forms: one stepped range per channel.
NTSTATUS BasicSupportRanges(PPCPROPERTY_REQUEST request, ULONG valueType, ULONG channels, LONG minimum, LONG maximum,
                            ULONG step)
{
    // Sized in 64 bits so a huge channel count cannot wrap; one channel gives 40 + 16 + 16 = 72
    // bytes.
    ULONG64 fullSize = kDescriptionSize + kHeaderSize + ULONG64{sizeof(KSPROPERTY_STEPPING_LONG)} * channels;
    if (fullSize > MAXULONG) {
        return STATUS_INVALID_PARAMETER;
    }
    // Both the full and the truncated answer report one member list.
    BasicSupportForm form = {
        kAccessGetSetBasic, static_cast<ULONG>(fullSize), &KSPROPTYPESETID_General, valueType, 1, 1, FALSE};
    BOOLEAN members = FALSE;
    NTSTATUS status = BeginBasicSupport(request, form, &members);
    if (NT_SUCCESS(status) && members) {
        PUCHAR at = MembersArea(request);
        // With the multichannel flag, entry c is channel c's range; all entries share the same
        // bounds and step.
        WriteMembersHeader(at, KSPROPERTY_MEMBER_STEPPEDRANGES, sizeof(KSPROPERTY_STEPPING_LONG), channels,
                           KSPROPERTY_MEMBER_FLAG_BASICSUPPORT_MULTICHANNEL);
        at += kHeaderSize;
        for (ULONG c = 0; c < channels; ++c, at += sizeof(KSPROPERTY_STEPPING_LONG)) {
            KSPROPERTY_STEPPING_LONG range = {};
            range.SteppingDelta = step;
            range.Bounds.SignedMinimum = minimum;
            range.Bounds.SignedMaximum = maximum;
            memcpy(at, &range, sizeof(range));
        }
    }
    return status;
}

// Identified-value form: one 24-byte value member naming the node.
NTSTATUS BasicSupportIdentified(PPCPROPERTY_REQUEST request, ULONG valueType, const GUID& identity)
{
    // 80 bytes = 40 for the description + 16 for the header + a 24-byte value. A truncated answer
    // reports no member lists.
    BasicSupportForm form = {kAccessSetBasic, 80, &KSPROPTYPESETID_General, valueType, 1, 0, FALSE};
    BOOLEAN members = FALSE;
    NTSTATUS status = BeginBasicSupport(request, form, &members);
    if (NT_SUCCESS(status) && members) {
        PUCHAR at = MembersArea(request);
        WriteMembersHeader(at, KSPROPERTY_MEMBER_VALUES, 24, 1, 0);
        at += kHeaderSize;
        // The value member is a size word of 24, the identity GUID at bytes 4 to 19, and a zero
        // word at bytes 20 to 23.
        WriteWord(at, 0, 24);
        memcpy(at + 4, &identity, sizeof(identity));
        WriteWord(at, 5, 0);
    }
    return status;
}

NTSTATUS BasicSupportVendorLevel(PPCPROPERTY_REQUEST request, ILevelControl* level)
{
    // 92 bytes = 40 + 16 + a 36-byte value: a size word, the level identity GUID, a word 12, then
    // maximum, minimum and step at bytes 24 to 35.
    BasicSupportForm form = {kAccessGetSetBasic, 92, &KSPROPTYPESETID_General, VT_I4, 1, 0, FALSE};
    BOOLEAN members = FALSE;
    NTSTATUS status = BeginBasicSupport(request, form, &members);
    if (NT_SUCCESS(status) && members) {
        LONG maximum = 0, minimum = 0, step = 0;
        level->GetRange(&maximum, &minimum, &step);
        PUCHAR at = MembersArea(request);
        WriteMembersHeader(at, KSPROPERTY_MEMBER_VALUES, 36, 1, 0);
        at += kHeaderSize;
        WriteWord(at, 0, 36);
        memcpy(at + 4, &VendorLevelIdentity, sizeof(GUID));
        WriteWord(at, 5, 12);
        WriteWord(at, 6, static_cast<ULONG>(maximum));
        WriteWord(at, 7, static_cast<ULONG>(minimum));
        WriteWord(at, 8, static_cast<ULONG>(step));
    }
    return status;
}

NTSTATUS BasicSupportVendorSwitch(PPCPROPERTY_REQUEST request)
{
    // The switch form has no members, so any buffer of 40 bytes or more gets the complete answer.
    BasicSupportForm form = {kAccessGetSetBasic, kDescriptionSize, &KSPROPTYPESETID_General, VT_BOOL, 0, 0, FALSE};
    BOOLEAN members = FALSE;
    return BeginBasicSupport(request, form, &members);
}

NTSTATUS BasicSupportPlain(PPCPROPERTY_REQUEST request)
{
    // 64 bytes = 40 + 16 + an 8-byte unsigned range from 0 to MAXULONG.
    BasicSupportForm form = {kAccessSetBasic, 64, &KSPROPTYPESETID_General, VT_UI4, 1, 1, FALSE};
    BOOLEAN members = FALSE;
    NTSTATUS status = BeginBasicSupport(request, form, &members);
    if (NT_SUCCESS(status) && members) {
        PUCHAR at = MembersArea(request);
        WriteMembersHeader(at, KSPROPERTY_MEMBER_RANGES, sizeof(KSPROPERTY_BOUNDS_LONG), 1, 0);
        KSPROPERTY_BOUNDS_LONG bounds = {};
        bounds.UnsignedMinimum = 0;
        bounds.UnsignedMaximum = MAXULONG;
        memcpy(at + kHeaderSize, &bounds, sizeof(bounds));
    }
    return status;
}

NTSTATUS BasicSupportJack(PPCPROPERTY_REQUEST request)
{
    // Jack form: GET and basic support only, a null type set, and a reported size of 0 when the
    // buffer is too small.
    BasicSupportForm form = {
        KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_BASICSUPPORT, kDescriptionSize, &GUID_NULL, 0, 0, 0, TRUE};
    BOOLEAN members = FALSE;
    return BeginBasicSupport(request, form, &members);
}

// The size-query protocol of the variable-length answers.
// The skeleton of a 4-byte scalar node property: basic support (when the property has it), then
// GET or SET of one channel's value (or of the node's when perChannel is false). A successful
// answer is 4 bytes.
template <typename BasicSupport, typename Get, typename Set>
NTSTATUS ScalarProperty(PPCPROPERTY_REQUEST request, BOOLEAN perChannel, BasicSupport basicSupport, Get get, Set set)
{
    // Passing nullptr compiles this branch out. A basic-support-only request then falls through
    // and, carrying neither GET nor SET, is refused.
    if constexpr (!std::is_same_v<BasicSupport, std::nullptr_t>) {
        if (request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) {
            return basicSupport();
        }
    }
    ULONG channel = 0;
    // Per-channel properties need the channel in the instance, and every request needs a 4-byte
    // value buffer, SET included.
    if ((perChannel && !RequestChannel(request, &channel)) || !HasValue(request, 4)) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status;
    // GET is tested before SET, so a request carrying both is treated as a GET.
    if (request->Verb & KSPROPERTY_TYPE_GET) {
        ULONG value = 0;
        status = get(channel, &value);
        if (NT_SUCCESS(status)) {
            WriteWord(request->Value, 0, value);
        }
    } else if (request->Verb & KSPROPERTY_TYPE_SET) {
        status = set(channel, ReadWord(request->Value, 0));
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    if (NT_SUCCESS(status)) {
        request->ValueSize = 4;
    }
    return status;
}

NTSTATUS CheckAnswerSize(PPCPROPERTY_REQUEST request, ULONG needed)
{
    // A zero-length request is told the size it needs, with STATUS_BUFFER_OVERFLOW. A non-zero
    // size that is too short, or a null buffer, gets STATUS_BUFFER_TOO_SMALL.
    if (request->ValueSize == 0) {
        request->ValueSize = needed;
        return STATUS_BUFFER_OVERFLOW;
    }
    if (request->ValueSize < needed || !request->Value) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    return STATUS_SUCCESS;
}

ULONG ChannelsOf(ISwitchControl* control)
{
    ULONG channels = 0;
    // A failed channel-count query gives 0 channels, which yields a range answer with an empty
    // member list.
    return NT_SUCCESS(control->GetChannelCount(&channels)) ? channels : 0;
}

ULONG ChannelsOf(ILevelControl* control)
{
    ULONG channels = 0;
    return NT_SUCCESS(control->GetChannelCount(&channels)) ? channels : 0;
}

// --- Parameter blocks (kinds 20 and 25) ----------------------------------------------------

enum class BlockOperation { Identity, Count, Write, Read, Information };

template <typename Node>
NTSTATUS HandleParameterBlock(PPCPROPERTY_REQUEST request, Node* node, BlockOperation operation)
{
    // Identity needs no parameter count, so it is answered before GetParameterCount is called.
    if (operation == BlockOperation::Identity) {
        if (!HasValue(request, sizeof(GUID))) {
            return STATUS_INVALID_PARAMETER;
        }
        GUID identity = {};
        NTSTATUS status = node->GetIdentity(&identity);
        if (NT_SUCCESS(status)) {
            memcpy(request->Value, &identity, sizeof(identity));
            request->ValueSize = sizeof(identity);
        }
        return status;
    }
    ULONG parameters = 0;
    NTSTATUS status = node->GetParameterCount(&parameters);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    switch (operation) {
        case BlockOperation::Count:
            if (!HasValue(request, 4)) {
                return STATUS_INVALID_PARAMETER;
            }
            WriteWord(request->Value, 0, parameters);
            request->ValueSize = 4;
            return STATUS_SUCCESS;
        case BlockOperation::Write: {
            // {offset, count, count values}; the instance must hold exactly the values it announces.
            if (!request->Instance || request->InstanceSize < 12) {
                return STATUS_INVALID_PARAMETER;
            }
            ULONG offset = ReadWord(request->Instance, 0);
            ULONG count = ReadWord(request->Instance, 1);
            // The instance is 8 header bytes plus count words, so a 20-byte instance must announce
            // a count of 3. Offset plus count must stay within the parameter count, and the sum is
            // taken in 64 bits so it cannot wrap.
            if ((request->InstanceSize - 8) / 4 != count || ULONG64{offset} + count > parameters) {
                return STATUS_INVALID_PARAMETER;
            }
            auto* values = static_cast<PLONG>(AllocateZeroedPool(PagedPool, SIZE_T{count} * 4, kTempTag));
            if (!values) {
                return STATUS_INSUFFICIENT_RESOURCES;
            }
            // The values are copied out of the request buffer into pool memory before the node
            // sees them.
            memcpy(values, static_cast<PUCHAR>(request->Instance) + 8, SIZE_T{count} * 4);
            status = node->WriteParameters(offset, count, values);
            FreePool(values);
            if (NT_SUCCESS(status)) {
                // A successful write returns no data.
                request->ValueSize = 0;
            }
            return status;
        }
        case BlockOperation::Read: {
            if (!request->Instance || request->InstanceSize < 8) {
                return STATUS_INVALID_PARAMETER;
            }
            ULONG offset = ReadWord(request->Instance, 0);
            ULONG count = ReadWord(request->Instance, 1);
            // The answer is a size word, a count word, then the values; reading 3 parameters needs
            // 8 + 12 = 20 bytes.
            ULONG64 answer = 8 + ULONG64{count} * 4;
            if (ULONG64{offset} + count > parameters || !request->Value || request->ValueSize < answer) {
                return STATUS_INVALID_PARAMETER;
            }
            // A count of zero still allocates one word; the answer is then just the 8-byte header.
            auto* values = static_cast<PLONG>(AllocateZeroedPool(PagedPool, count ? SIZE_T{count} * 4 : 4, kTempTag));
            if (!values) {
                return STATUS_INSUFFICIENT_RESOURCES;
            }
            status = node->ReadParameters(offset, count, values);
            if (NT_SUCCESS(status)) {
                WriteWord(request->Value, 0, static_cast<ULONG>(answer));
                WriteWord(request->Value, 1, count);
                memcpy(static_cast<PUCHAR>(request->Value) + 8, values, SIZE_T{count} * 4);
                request->ValueSize = static_cast<ULONG>(answer);
            }
            FreePool(values);
            return status;
        }
        case BlockOperation::Information: {
            // Takes a parameter index from the instance and answers the three signed words
            // GetParameterInfo gives for it.
            if (!request->Instance || request->InstanceSize < 4 || !HasValue(request, 12)) {
                return STATUS_INVALID_PARAMETER;
            }
            ULONG index = ReadWord(request->Instance, 0);
            if (index >= parameters) {
                return STATUS_INVALID_PARAMETER;
            }
            LONG a = 0, b = 0, c = 0;
            status = node->GetParameterInfo(index, &a, &b, &c);
            if (NT_SUCCESS(status)) {
                WriteWord(request->Value, 0, static_cast<ULONG>(a));
                WriteWord(request->Value, 1, static_cast<ULONG>(b));
                WriteWord(request->Value, 2, static_cast<ULONG>(c));
                request->ValueSize = 12;
            }
            return status;
        }
        default:
            return STATUS_INVALID_PARAMETER;
    }
}

// Which block operation a property id of a node kind's parameter-block set runs, and for which
// verb. The first row of the kind whose id matches and whose verb the request carries wins;
// kAnyVerb matches every verb. Kind 25 reads and writes its block through one id: what is not
// a read is a write.
constexpr ULONG kAnyVerb = 0;

struct BlockRoute {
    ULONG NodeKind;
    ULONG Id;
    ULONG Verb;
    BlockOperation Operation;
};

constexpr BlockRoute kBlockRoutes[] = {
    {UnitKindVendorNode20, 1, KSPROPERTY_TYPE_GET, BlockOperation::Identity},
    {UnitKindVendorNode20, 2, KSPROPERTY_TYPE_GET, BlockOperation::Count},
    {UnitKindVendorNode20, 3, KSPROPERTY_TYPE_SET, BlockOperation::Write},
    {UnitKindVendorNode20, 4, KSPROPERTY_TYPE_GET, BlockOperation::Read},
    {UnitKindVendorNode20, 5, KSPROPERTY_TYPE_GET, BlockOperation::Information},
    {UnitKindVendorNode25, 1, KSPROPERTY_TYPE_GET, BlockOperation::Identity},
    {UnitKindVendorNode25, 2, KSPROPERTY_TYPE_GET, BlockOperation::Count},
    {UnitKindVendorNode25, 3, KSPROPERTY_TYPE_GET, BlockOperation::Information},
    {UnitKindVendorNode25, 4, KSPROPERTY_TYPE_GET, BlockOperation::Read},
    {UnitKindVendorNode25, 4, kAnyVerb, BlockOperation::Write},
};

template <typename Node>
NTSTATUS RouteParameterBlock(PPCPROPERTY_REQUEST request, Node* node, ULONG nodeKind)
{
    // Linear scan in table order; a kind, id or verb with no row fails with
    // STATUS_INVALID_PARAMETER.
    for (const BlockRoute& route : kBlockRoutes) {
        if (route.NodeKind == nodeKind && route.Id == request->PropertyItem->Id &&
            (route.Verb == kAnyVerb || (request->Verb & route.Verb))) {
            return HandleParameterBlock(request, node, route.Operation);
        }
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS GetLevel(ILevelControl* level, ULONG channel, PULONG value)
{
    LONG signedValue = 0;
    NTSTATUS status = level->GetValue(channel, &signedValue);
    *value = static_cast<ULONG>(signedValue);
    return status;
}

NTSTATUS GetSwitch(ISwitchControl* control, ULONG channel, PULONG value)
{
    UCHAR byte = 0;
    NTSTATUS status = control->GetValue(channel, &byte);
    *value = byte;
    return status;
}

// --- Device-specific values by node kind ---------------------------------------------------

BOOLEAN IsDevSpecific(PPCPROPERTY_REQUEST request)
{
    return IsSet(request, KSPROPSETID_Audio) && request->PropertyItem->Id == KSPROPERTY_AUDIO_DEV_SPECIFIC;
}

NTSTATUS DevSpecificVendorLevel(PPCPROPERTY_REQUEST request, PAUDIOUNIT unit)
{
    CInterfaceRef<ILevelControl> level(unit, IID_ILevelControl);
    NTSTATUS status = level.Status();
    // The interface is checked first, so a unit without ILevelControl fails with the reference's
    // status before the property itself is looked at.
    if (!level) {
        return status;
    }
    if (!IsDevSpecific(request)) {
        return STATUS_INVALID_PARAMETER;
    }
    return ScalarProperty(
        request, TRUE, [&] { return BasicSupportVendorLevel(request, level.Get()); },
        [&](ULONG channel, PULONG value) { return GetLevel(level.Get(), channel, value); },
        [&](ULONG channel, ULONG value) { return level->SetValue(channel, static_cast<LONG>(value)); });
}

NTSTATUS DevSpecificEndpointType(PPCPROPERTY_REQUEST request, PAUDIOUNIT unit)
{
    CInterfaceRef<ITerminalTypeNode> node(unit, IID_ITerminalTypeNode);
    NTSTATUS status = node.Status();
    if (!node) {
        return status;
    }
    if (IsDevSpecific(request)) {
        if (request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) {
            return BasicSupportIdentified(request, VT_I4, EndpointTypeIdentity);
        }
        // Here the device-specific property only sets the type; GET is refused.
        if (!(request->Verb & KSPROPERTY_TYPE_SET) || !HasValue(request, 4)) {
            return STATUS_INVALID_PARAMETER;
        }
        status = node->SetType(ReadWord(request->Value, 0));
        if (NT_SUCCESS(status)) {
            request->ValueSize = 4;
        }
        return status;
    }
    if (!IsSet(request, KSPROPSETID_QyxEndpointType) || !(request->Verb & KSPROPERTY_TYPE_GET)) {
        return STATUS_INVALID_PARAMETER;
    }
    // Id 2 reads the current type through the size-query protocol.
    if (request->PropertyItem->Id == 2) {
        status = CheckAnswerSize(request, 4);
        ULONG type = 0;
        if (NT_SUCCESS(status)) {
            status = node->GetType(&type);
        }
        if (NT_SUCCESS(status)) {
            WriteWord(request->Value, 0, type);
            request->ValueSize = 4;
        }
        return status;
    }
    if (request->PropertyItem->Id != 1) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG count = 0;
    status = node->GetTypeCount(&count);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    ULONG types[kMaxTerminalTypes] = {};
    // The count is capped at kMaxTerminalTypes, the size of the local array.
    if (count > kMaxTerminalTypes) {
        count = kMaxTerminalTypes;
    }
    // The answer is a size word, a count word, then the types; 3 types need 8 + 12 = 20 bytes.
    ULONG needed = 8 + 4 * count;
    status = CheckAnswerSize(request, needed);
    if (NT_SUCCESS(status)) {
        status = node->GetTypes(types);
    }
    if (NT_SUCCESS(status)) {
        WriteWord(request->Value, 0, needed);
        WriteWord(request->Value, 1, count);
        memcpy(static_cast<PUCHAR>(request->Value) + 8, types, SIZE_T{count} * 4);
        request->ValueSize = needed;
    }
    return status;
}

NTSTATUS DevSpecificVendorSwitch(PPCPROPERTY_REQUEST request, PAUDIOUNIT unit)
{
    CInterfaceRef<ISwitchControl> control(unit, IID_ISwitchControl);
    NTSTATUS status = control.Status();
    if (!control) {
        return status;
    }
    if (!IsDevSpecific(request)) {
        return STATUS_INVALID_PARAMETER;
    }
    // One value for the whole node: channel 0.
    return ScalarProperty(
        request, FALSE, [&] { return BasicSupportVendorSwitch(request); },
        [&](ULONG channel, PULONG value) { return GetSwitch(control.Get(), channel, value); },
        [&](ULONG channel, ULONG value) { return control->SetValue(channel, value ? 1 : 0); });
}

NTSTATUS DevSpecificNode20(PPCPROPERTY_REQUEST request, PAUDIOUNIT unit)
{
    CInterfaceRef<IVendorNode20> node(unit, IID_IVendorNode20);
    NTSTATUS status = node.Status();
    if (!node) {
        return status;
    }
    if (IsDevSpecific(request)) {
        if (request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) {
            return BasicSupportIdentified(request, VT_I4, KSPROPSETID_QyxParameterBlock);
        }
        if (!(request->Verb & KSPROPERTY_TYPE_SET) || !HasValue(request, 4)) {
            return STATUS_INVALID_PARAMETER;
        }
        request->ValueSize = 4;  // accepted and ignored
        return STATUS_SUCCESS;
    }
    if (!IsSet(request, KSPROPSETID_QyxParameterBlock)) {
        return STATUS_INVALID_PARAMETER;
    }
    // Parameter-block ids go through kBlockRoutes under kind 20.
    return RouteParameterBlock(request, node.Get(), UnitKindVendorNode20);
}

NTSTATUS DevSpecificNode25(PPCPROPERTY_REQUEST request, PAUDIOUNIT unit)
{
    CInterfaceRef<IVendorNode25> node(unit, IID_IVendorNode25);
    NTSTATUS status = node.Status();
    if (!node) {
        return status;
    }
    if (IsDevSpecific(request)) {
        // Device-specific on a kind-25 node carries one byte with no channel, and only the low 8
        // bits of a SET are kept, so 0x1FF stores 0xFF.
        return ScalarProperty(
            request, FALSE, [&] { return BasicSupportIdentified(request, VT_BOOL, KSPROPSETID_QyxVendor25); },
            [&](ULONG, PULONG value) {
                UCHAR byte = 0;
                NTSTATUS result = node->GetValue(&byte);
                *value = byte;
                return result;
            },
            [&](ULONG, ULONG value) { return node->SetValue(static_cast<UCHAR>(value & 0xFF)); });
    }
    if (!IsSet(request, KSPROPSETID_QyxVendor25)) {
        // Any other set fails here with STATUS_UNSUCCESSFUL rather than invalid parameter.
        return STATUS_UNSUCCESSFUL;
    }
    return RouteParameterBlock(request, node.Get(), UnitKindVendorNode25);
}

// Nodes of every other kind: basic support describes an unsigned range, GET fails, and a SET with
// at least 4 bytes succeeds without reaching the device.
NTSTATUS DevSpecificPlain(PPCPROPERTY_REQUEST request)
{
    if (!IsDevSpecific(request)) {
        return STATUS_INVALID_PARAMETER;
    }
    if (request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) {
        return BasicSupportPlain(request);
    }
    if (!HasValue(request, 4)) {
        return STATUS_INVALID_PARAMETER;
    }
    if (request->Verb & KSPROPERTY_TYPE_GET) {
        return STATUS_UNSUCCESSFUL;
    }
    request->ValueSize = 4;  // accepted and ignored
    return STATUS_SUCCESS;
}

// --- Filter pin properties ----------------------------------------------------------------

NTSTATUS JackDescriptions(PPCPROPERTY_REQUEST request, ITerminalNode* terminal, BOOLEAN second)
{
    ULONG count = 0;
    NTSTATUS status = terminal->GetJackCount(&count, 0);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // A terminal without jacks answers STATUS_INVALID_DEVICE_REQUEST rather than an empty list.
    if (count == 0) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    ULONG itemSize = second ? sizeof(KSJACK_DESCRIPTION2) : sizeof(KSJACK_DESCRIPTION);
    // The answer is a KSMULTIPLE_ITEM header followed by count descriptions. It is sized in 64
    // bits and refused above MAXULONG.
    ULONG64 needed = sizeof(KSMULTIPLE_ITEM) + ULONG64{itemSize} * count;
    if (needed > MAXULONG) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    status = CheckAnswerSize(request, static_cast<ULONG>(needed));
    if (!NT_SUCCESS(status)) {
        return status;
    }
    SIZE_T recordBytes = SIZE_T{count} * sizeof(JackRecord);
    auto* records = static_cast<JackRecord*>(AllocateZeroedPool(PagedPool, recordBytes, kTempTag));
    if (!records) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The records are fetched only after the caller's buffer has passed the size check.
    status = terminal->GetJacks(static_cast<ULONG>(recordBytes), records, 0);
    if (NT_SUCCESS(status)) {
        KSMULTIPLE_ITEM header = {static_cast<ULONG>(needed), count};
        PUCHAR at = static_cast<PUCHAR>(request->Value);
        memcpy(at, &header, sizeof(header));
        at += sizeof(header);
        for (ULONG i = 0; i < count; ++i, at += itemSize) {
            const JackRecord& r = records[i];
            if (second) {
                KSJACK_DESCRIPTION2 jack = {};
                // The second form fills only the capabilities: presence detection is claimed
                // unless the record's flag says the jack lacks it.
                jack.JackCapabilities = (r.Flags & kJackNoPresenceDetection) ? 0 : JACKDESC2_PRESENCE_DETECT_CAPABILITY;
                memcpy(at, &jack, sizeof(jack));
            } else {
                KSJACK_DESCRIPTION jack = {};
                jack.ChannelMapping = r.ChannelMapping;
                jack.Color = r.Color;
                jack.ConnectionType = static_cast<EPcxConnectionType>(r.ConnectionType);
                jack.GeoLocation = static_cast<EPcxGeoLocation>(r.GeoLocation);
                jack.GenLocation = static_cast<EPcxGenLocation>(r.GenLocation);
                jack.PortConnection = static_cast<EPxcPortConnection>(r.PortConnection);
                jack.IsConnected = r.Connected;
                memcpy(at, &jack, sizeof(jack));
            }
        }
        request->ValueSize = static_cast<ULONG>(needed);
    }
    FreePool(records);
    return status;
}

}  // namespace

// Serves mute, AGC and loudness on any node whose unit gives ISwitchControl. Basic support reports
// a 0-to-1 range in steps of 1 for each channel, and SET stores 1 for any non-zero value.
NTSTATUS PropertyHandlerSwitch(PPCPROPERTY_REQUEST request)
{
    CTopologyMiniport* miniport = nullptr;
    const TopologyNode* node = RequestNode(request, &miniport);
    if (!node) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG id = request->PropertyItem->Id;
    if (id != KSPROPERTY_AUDIO_MUTE && id != KSPROPERTY_AUDIO_AGC && id != KSPROPERTY_AUDIO_LOUDNESS) {
        return STATUS_INVALID_PARAMETER;
    }
    CInterfaceRef<ISwitchControl> control(node->Unit, IID_ISwitchControl);
    NTSTATUS status = control.Status();
    if (!control) {
        return status;
    }
    return ScalarProperty(
        request, TRUE, [&] { return BasicSupportRanges(request, VT_BOOL, ChannelsOf(control.Get()), 0, 1, 1); },
        [&](ULONG channel, PULONG value) { return GetSwitch(control.Get(), channel, value); },
        [&](ULONG channel, ULONG value) { return control->SetValue(channel, value ? 1 : 0); });
}

NTSTATUS PropertyHandlerLevel(PPCPROPERTY_REQUEST request)
{
    CTopologyMiniport* miniport = nullptr;
    const TopologyNode* node = RequestNode(request, &miniport);
    if (!node) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG id = request->PropertyItem->Id;
    BOOLEAN withEvent = IsSet(request, KSPROPSETID_QyxPrivate) && id == kQyxPropertyLevelWithEvent;
    // MAXULONG matches no kind, so an id outside the four standard ones fails the kind check
    // below.
    ULONG ownKind = MAXULONG;
    if (IsSet(request, KSPROPSETID_Audio)) {
        switch (id) {
            case KSPROPERTY_AUDIO_VOLUMELEVEL:
                ownKind = UnitKindVolume;
                break;
            case KSPROPERTY_AUDIO_BASS:
                ownKind = UnitKindBass;
                break;
            case KSPROPERTY_AUDIO_MID:
                ownKind = UnitKindMid;
                break;
            case KSPROPERTY_AUDIO_TREBLE:
                ownKind = UnitKindTreble;
                break;
            default:
                break;
        }
    }
    const bool levelKind = node->Kind == UnitKindVolume || node->Kind == UnitKindBass || node->Kind == UnitKindMid ||
                           node->Kind == UnitKindTreble;
    // With the private id, any of the four level kinds is accepted; otherwise volume is only
    // accepted on a volume node, bass on a bass node, and so on.
    if (withEvent ? !levelKind : node->Kind != ownKind) {
        return STATUS_INVALID_PARAMETER;
    }
    CInterfaceRef<ILevelControl> level(node->Unit, IID_ILevelControl);
    NTSTATUS status = level.Status();
    if (!level) {
        return status;
    }
    return ScalarProperty(
        request, TRUE,
        [&] {
            LONG maximum = 0, minimum = 0, step = 0;
            // The range is read again on every basic-support request, and the step is reported as
            // unsigned.
            level->GetRange(&maximum, &minimum, &step);
            return BasicSupportRanges(request, VT_I4, ChannelsOf(level.Get()), minimum, maximum,
                                      static_cast<ULONG>(step));
        },
        [&](ULONG channel, PULONG value) { return GetLevel(level.Get(), channel, value); },
        [&](ULONG channel, ULONG value) {
            NTSTATUS result = level->SetValue(channel, static_cast<LONG>(value));
            // Only the private set announces the change: the standard set's caller already knows.
            if (NT_SUCCESS(result) && withEvent) {
                miniport->RaiseControlChange(node->Number);
            }
            return result;
        });
}

NTSTATUS PropertyHandlerMuxSource(PPCPROPERTY_REQUEST request)
{
    CTopologyMiniport* miniport = nullptr;
    const TopologyNode* node = RequestNode(request, &miniport);
    if (!node || request->PropertyItem->Id != KSPROPERTY_AUDIO_MUX_SOURCE || !HasValue(request, 4)) {
        return STATUS_INVALID_PARAMETER;
    }
    CInterfaceRef<ISelectorNode> selector(node->Unit, IID_ISelectorNode);
    NTSTATUS status = selector.Status();
    if (!selector) {
        return status;
    }
    // The selected input is one plain word with no channel and no basic support.
    return ScalarProperty(
        request, FALSE, nullptr, [&](ULONG, PULONG input) { return selector->GetSelected(input); },
        [&](ULONG, ULONG input) { return selector->SetSelected(input); });
}

// Answers the GUID tied to the node's kind; kinds without one fail.
NTSTATUS PropertyHandlerNodeIdentity(PPCPROPERTY_REQUEST request)
{
    CTopologyMiniport* miniport = nullptr;
    const TopologyNode* node = RequestNode(request, &miniport);
    if (!node || !HasValue(request, sizeof(GUID))) {
        return STATUS_INVALID_PARAMETER;
    }
    const GUID* identity = NodeIdentityForKind(node->Kind);
    if (!identity) {
        return STATUS_INVALID_PARAMETER;
    }
    memcpy(request->Value, identity, sizeof(GUID));
    request->ValueSize = sizeof(GUID);
    return STATUS_SUCCESS;
}

NTSTATUS PropertyHandlerDevSpecific(PPCPROPERTY_REQUEST request)
{
    CTopologyMiniport* miniport = nullptr;
    const TopologyNode* node = RequestNode(request, &miniport);
    if (!node) {
        return STATUS_INVALID_PARAMETER;
    }
    // Dispatches by node kind, because the same device-specific id means something different on
    // each; unlisted kinds fall to the plain handler.
    switch (node->Kind) {
        case UnitKindVendorLevel:
            return DevSpecificVendorLevel(request, node->Unit);
        case UnitKindEndpointType:
            return DevSpecificEndpointType(request, node->Unit);
        case UnitKindVendorSwitch18:
        case UnitKindVendorSwitch22:
        case UnitKindVendorSwitch23:
        case UnitKindVendorSwitch24:
            return DevSpecificVendorSwitch(request, node->Unit);
        case UnitKindVendorNode20:
            return DevSpecificNode20(request, node->Unit);
        case UnitKindVendorNode25:
            return DevSpecificNode25(request, node->Unit);
        default:
            return DevSpecificPlain(request);
    }
}

NTSTATUS PropertyHandlerVersion(PPCPROPERTY_REQUEST request)
{
    // Filter-wide and independent of pins and nodes: only the 4-byte value buffer is checked.
    if (!HasValue(request, 4)) {
        return STATUS_INVALID_PARAMETER;
    }
    WriteWord(request->Value, 0, kQyxDriverVersion);
    request->ValueSize = 4;
    return STATUS_SUCCESS;
}

NTSTATUS PropertyHandlerPinInfo(PPCPROPERTY_REQUEST request)
{
    CTopologyMiniport* miniport = CTopologyMiniport::FromTarget(request->MajorTarget);
    // The pin number comes from the instance. A bad target, instance or pin, or a verb that is
    // neither GET nor basic support, gives STATUS_INVALID_DEVICE_REQUEST.
    if (!miniport || request->InstanceSize < 4 || !request->Instance) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    const TopologyPin* pin = miniport->FindPin(ReadWord(request->Instance, 0));
    const bool basic = request->Verb & KSPROPERTY_TYPE_BASICSUPPORT;
    if (!pin || !(basic || (request->Verb & KSPROPERTY_TYPE_GET))) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    ULONG id = request->PropertyItem->Id;
    enum { Jack, Jack2, EngineInformation } what;
    // The private jack id is answered exactly like the standard first jack description.
    if ((IsSet(request, KSPROPSETID_Jack) && id == KSPROPERTY_JACK_DESCRIPTION) ||
        (IsSet(request, KSPROPSETID_QyxPrivate) && id == kQyxPropertyJackDescription)) {
        what = Jack;
    } else if (IsSet(request, KSPROPSETID_Jack) && id == KSPROPERTY_JACK_DESCRIPTION2) {
        what = Jack2;
    } else if (IsSet(request, KSPROPSETID_QyxPinEngineInfo) && id == 1) {
        what = EngineInformation;
    } else {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    CInterfaceRef<ITerminalNode> terminal(pin->Unit, IID_ITerminalNode);
    NTSTATUS status = terminal.Status();
    if (!terminal) {
        // A pin without ITerminalNode reports 0 bytes.
        request->ValueSize = 0;
        return status;
    }
    if (basic) {
        // Basic support is the same for all three properties.
        return BasicSupportJack(request);
    }
    if (what != EngineInformation) {
        return JackDescriptions(request, terminal.operator->(), what == Jack2);
    }
    // Engine information is a fixed-size EngineInfo copied from the terminal through the
    // size-query protocol.
    status = CheckAnswerSize(request, sizeof(EngineInfo));
    if (NT_SUCCESS(status)) {
        EngineInfo info = {};
        status = terminal->GetEngineInfo(&info);
        if (NT_SUCCESS(status)) {
            memcpy(request->Value, &info, sizeof(info));
            request->ValueSize = sizeof(info);
        }
    }
    return status;
}

NTSTATUS EventHandlerControlChange(PPCEVENT_REQUEST request)
{
    CTopologyMiniport* miniport = CTopologyMiniport::FromTarget(request->MajorTarget);
    // The node number must exist on the filter.
    if (!miniport || request->Node >= miniport->NodeCount()) {
        return STATUS_INVALID_PARAMETER;
    }
    switch (request->Verb) {
        // Only ADD does work: it hands the entry to the port's event list, which
        // RaiseControlChange later fires. REMOVE and SUPPORT succeed without any action, and any
        // other verb is refused.
        case PCEVENT_VERB_ADD:
            if (request->EventEntry && miniport->PortEvents()) {
                miniport->PortEvents()->AddEventToEventList(request->EventEntry);
                return STATUS_SUCCESS;
            }
            return STATUS_UNSUCCESSFUL;
        case PCEVENT_VERB_REMOVE:
        case PCEVENT_VERB_SUPPORT:
            return STATUS_SUCCESS;
        default:
            return STATUS_INVALID_PARAMETER;
    }
}
