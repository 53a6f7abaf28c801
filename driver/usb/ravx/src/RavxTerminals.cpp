/*
 * Chip-specific audio-control units: input and output terminals and the record selector. The
 * output terminal keeps a list of endpoint kinds built from the device's outputs, and whenever the
 * kind is set it writes that kind's routing to the codec through IRavxCodec. The selector sends
 * the chip's own source values and maps them to and from the descriptor's pin numbers.
 */
#include "RavxTerminals.h"

#include "EndpointTypes.h"
#include "SettingsStore.h"
#include "UsbNodes.h"

// ---- Input terminal

NTSTATUS CRavxInputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    PAGED_CODE();
    return CChipInputTerminal::Init(descriptor, device, hal);
}

// One input-terminal node; the chip has no jack descriptions to read.
NTSTATUS CRavxInputTerminal::CreateControls(PUNKNOWN hal)
{
    PAGED_CODE();
    return CChipInputTerminal::CreateControls(hal);
}

// ---- Output terminal

CRavxOutputTerminal::CRavxOutputTerminal(PUNKNOWN outerUnknown, ULONG id)
    : CUAC10OutputTerminal(outerUnknown, id, kRavxTag), m_FourJacks(FALSE), m_Codec(nullptr)
{
    AppendKind(EndpointSpeaker);
    m_CurrentType = EndpointSpeaker;
}

NTSTATUS CRavxOutputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, IRavxCodec* codec,
                                   BOOLEAN spdifOut, BOOLEAN headphoneOut, BOOLEAN fourJacks)
{
    PAGED_CODE();
    // The constructor has already listed the speaker kind; clearing the count first keeps it from
    // appearing twice, and the kinds stay in the order speaker, headphones, S/PDIF.
    m_TypeCount = 0;
    AppendKind(EndpointSpeaker);
    if (headphoneOut) {
        AppendKind(EndpointHeadphones);
    }
    if (spdifOut) {
        AppendKind(EndpointSpdif);
    }
    m_Codec = codec;
    m_FourJacks = fourJacks;
    NTSTATUS status = CUAC10OutputTerminal::Init(descriptor, device, hal);
    // Routing is written even when base Init fails, using the kind held at that moment; the
    // returned status is Init's alone.
    WriteRouting();
    return status;
}

// One node per kind and, for more than one, the endpoint-type node; no request is sent.
NTSTATUS CRavxOutputTerminal::CreateControls(PUNKNOWN hal)
{
    PAGED_CODE();
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS status = SetTerminalFields();
    if (!NT_SUCCESS(status)) {
        return status;
    }
    ULONG stored = EndpointSpeaker;
    // A stored kind this device no longer has (its switches changed) falls back to speakers.
    m_CurrentType = NT_SUCCESS(AccessStoredType(SettingsRead, &stored)) && FindCode(stored) < m_TypeCount
                        ? stored
                        : EndpointSpeaker;
    return AddTypeNodes(m_TypeCount, m_Codes, nullptr, m_NodeTag);
}

// The routing of the current kind; a codec that refuses keeps its previous routing.
VOID CRavxOutputTerminal::WriteRouting()
{
    PAGED_CODE();
    const RavxRouting* routing = FindRavxRouting(m_CurrentType);
    if (!routing || !m_Codec) {
        return;
    }
    for (const RavxRegisterWrite& write : routing->Writes) {
        m_Codec->WriteCodecRegister(write.Register, write.Value, write.Mask);
    }
}

NTSTATUS CRavxOutputTerminal::OnStatusInterrupt(ULONG, ULONG, PULONG nodeId)
{
    // Every output-terminal node among this unit's nodes gets StoreValues(0, nullptr), and nodeId
    // receives the ID of the last one. With none found the call fails and nodeId is left as it
    // was; the interrupt's two values are not read.
    ULONG last = 0;
    ULONG count = 0;
    GetNodeCount(&count);
    ULONG refreshed = 0;
    for (ULONG i = 0; i < count; ++i) {
        PAUDIOUNIT node = nullptr;
        if (NT_SUCCESS(GetNodeAt(i, &node)) && node->GetKind() == UnitKindOutputTerminal) {
            node->StoreValues(0, nullptr);
            last = node->GetId();
            ++refreshed;
        }
    }
    if (!refreshed) {
        return STATUS_UNSUCCESSFUL;
    }
    if (nodeId) {
        *nodeId = last;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CRavxOutputTerminal::SetType(ULONG type)
{
    PAGED_CODE();
    // ChooseKind is handed m_CurrentType to update; routing follows only on its success, and the
    // routing outcome does not affect the status.
    NTSTATUS status = ChooseKind(type, &m_CurrentType);
    if (NT_SUCCESS(status)) {
        WriteRouting();
    }
    return status;
}

NTSTATUS CRavxOutputTerminal::GetJackCount(PULONG count, ULONG typeIndex)
{
    return GetKindJackCount(count, typeIndex, Jacks());
}

NTSTATUS CRavxOutputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG typeIndex)
{
    PAGED_CODE();
    return GetKindJacks(size, jacks, typeIndex, Jacks(), m_CurrentType);
}

// ---- Record selector

NTSTATUS CRavxSelectorUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    PAGED_CODE();
    // Each step runs only if the one before it succeeded: descriptor, then controls, then node
    // chaining.
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcSelectorUnit, 6);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

NTSTATUS CRavxSelectorUnit::CreateControls(PUNKNOWN hal)
{
    PAGED_CODE();
    NTSTATUS status = CUAC10SelectorUnit::CreateControls(hal);
    if (NT_SUCCESS(status)) {
        // A new selector is pointed at pin 1; a failure there does not fail CreateControls.
        SetSelected(1);
    }
    return status;
}

UCHAR CRavxSelectorUnit::ChipValue(ULONG pin)
{
    ULONG count = 0;
    if (!NT_SUCCESS(GetInputCount(&count)) || pin < 1 || pin > count) {
        return 0;
    }
    UCHAR source = 0;
    // In a UAC 1.0 selector descriptor the source ID of pin n sits at byte 4 + n, after the pin
    // count at byte 4; a pin whose source is unit 15 maps to chip value 2.
    View().U8(4 + pin, &source);
    return RavxSelectorValueOf(source);
}

NTSTATUS CRavxSelectorUnit::SetSelected(ULONG input)
{
    ULONG count = 0;
    NTSTATUS status = GetInputCount(&count);
    if (!NT_SUCCESS(status) || input < 1 || input > count) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR value = ChipValue(input);
    // The chip value, not the pin number, is sent as the one-byte SET_CUR payload.
    return Request(Make(FALSE, FALSE, Uac10SetCur, 0), &value, 1);
}

NTSTATUS CRavxSelectorUnit::GetSelected(PULONG input)
{
    ULONG chip = 0;
    NTSTATUS status = input ? CUAC10SelectorUnit::GetSelected(&chip) : STATUS_INVALID_PARAMETER;
    if (!NT_SUCCESS(status)) {
        return status;
    }
    ULONG count = 0;
    GetInputCount(&count);
    // The first pin with a matching value wins, so pins that share a value, such as two unlisted
    // sources both at 0, report the lower pin.
    for (ULONG pin = 1; pin <= count; ++pin) {
        if (ChipValue(pin) == chip) {
            *input = pin;
            return STATUS_SUCCESS;
        }
    }
    // A value no pin stands for: the chip is put back on the first pin's input.
    *input = 1;
    CUAC10SelectorUnit::SetSelected(ChipValue(1));
    return STATUS_SUCCESS;
}
