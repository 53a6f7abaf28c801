#include "RavxTerminals.h"

#include <ntstrsafe.h>

#include "EndpointTypes.h"
#include "SettingsStore.h"
#include "UsbNodes.h"

namespace {
constexpr ULONG kSpeakerJacks = 3;
constexpr SIZE_T kSettingNameChars = 16;

template <typename T, typename... Args>
T* NewRavxNode(Args... args)
{
    T* node = new (NonPagedPoolNx, kRavxTag) T(nullptr, args...);
    if (node) {
        node->AddRef();
    }
    return node;
}
}  // namespace

// ---- Input terminal

NTSTATUS CRavxInputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    PAGED_CODE();
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcInputTerminal, kInputTerminalLength);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

// One input-terminal node; the chip has no jack descriptions to read.
NTSTATUS CRavxInputTerminal::CreateControls(PUNKNOWN hal)
{
    PAGED_CODE();
    if (!hal || !m_Hal) {
        return STATUS_INVALID_PARAMETER;
    }
    m_Id = View().U8At(3);
    m_Kind = AcInputTerminal;
    CUsbInputTerminalNode* node = NewRavxNode<CUsbInputTerminalNode>(m_Hal->GetUnitCount());
    if (!node) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    EngineInfo info{};
    m_Hal->GetEndpointInfo(1, Uac10InputEngineCode(View().U16At(4)), &info);
    NTSTATUS status = node->Init(this, SettingsDevice(), &info);
    if (!NT_SUCCESS(status)) {
        node->Release();
        return status;
    }
    return AttachNode(node);
}

// ---- Output terminal

CRavxOutputTerminal::CRavxOutputTerminal(PUNKNOWN outerUnknown, ULONG id)
    : CUAC10OutputTerminal(outerUnknown, id),
      m_CurrentKind(EndpointSpeaker),
      m_KindCount(1),
      m_Kinds{EndpointSpeaker},
      m_FourJacks(FALSE),
      m_Codec(nullptr)
{}

NTSTATUS CRavxOutputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, IRavxCodec* codec,
                                   BOOLEAN spdifOut, BOOLEAN headphoneOut, BOOLEAN fourJacks)
{
    PAGED_CODE();
    m_KindCount = 0;
    m_Kinds[m_KindCount++] = EndpointSpeaker;
    if (headphoneOut) {
        m_Kinds[m_KindCount++] = EndpointHeadphones;
    }
    if (spdifOut) {
        m_Kinds[m_KindCount++] = EndpointSpdif;
    }
    m_Codec = codec;
    m_FourJacks = fourJacks;
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcOutputTerminal, kOutputTerminalLength);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    WriteRouting();
    return status;
}

NTSTATUS CRavxOutputTerminal::AccessStoredKind(ULONG operation, PULONG kind)
{
    PAGED_CODE();
    WCHAR name[kSettingNameChars];
    NTSTATUS status = RtlStringCchPrintfW(name, kSettingNameChars, u"%s%02d", u"UACUnit", m_Id);
    if (NT_SUCCESS(status)) {
        status = AccessSetting(SettingsDevice(), operation, kind, sizeof(*kind), name);
    }
    return status;
}

BOOLEAN CRavxOutputTerminal::HasKind(ULONG kind) const
{
    for (ULONG k = 0; k < m_KindCount; ++k) {
        if (m_Kinds[k] == kind) {
            return TRUE;
        }
    }
    return FALSE;
}

NTSTATUS CRavxOutputTerminal::CreateControls(PUNKNOWN hal)
{
    PAGED_CODE();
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
    ULONG stored = EndpointSpeaker;
    // A stored kind this device no longer has (its switches changed) falls back to speakers.
    m_CurrentKind = NT_SUCCESS(AccessStoredKind(SettingsRead, &stored)) && HasKind(stored) ? stored : EndpointSpeaker;
    PDEVICE_OBJECT settings = SettingsDevice();
    for (ULONG k = 0; k < m_KindCount; ++k) {
        CUsbOutputTerminalNode* node = NewRavxNode<CUsbOutputTerminalNode>(m_Hal->GetUnitCount(), k);
        if (!node) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        EngineInfo info{};
        m_Hal->GetEndpointInfo(0, m_Kinds[k], &info);
        status = node->Init(this, settings, &info);
        if (!NT_SUCCESS(status)) {
            node->Release();
            return status;
        }
        status = AttachNode(node);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    if (m_KindCount > 1) {
        CUsbTerminalTypeNode* node = NewRavxNode<CUsbTerminalTypeNode>(m_Hal->GetUnitCount());
        if (!node) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        status = node->Init(this, settings, m_Hal->OuterUnknown());
        if (!NT_SUCCESS(status)) {
            node->Release();
            return status;
        }
        status = AttachNode(node);
    }
    return status;
}

// The routing of the current kind; a codec that refuses keeps its previous routing.
VOID CRavxOutputTerminal::WriteRouting()
{
    PAGED_CODE();
    const RavxRouting* routing = FindRavxRouting(m_CurrentKind);
    if (!routing || !m_Codec) {
        return;
    }
    for (const RavxRegisterWrite& write : routing->Writes) {
        m_Codec->WriteCodecRegister(write.Register, write.Value, write.Mask);
    }
}

NTSTATUS CRavxOutputTerminal::OnStatusInterrupt(ULONG, ULONG, PULONG nodeId)
{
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

NTSTATUS CRavxOutputTerminal::GetType(PULONG type)
{
    if (!type) {
        return STATUS_INVALID_PARAMETER;
    }
    *type = m_CurrentKind;
    return STATUS_SUCCESS;
}

NTSTATUS CRavxOutputTerminal::GetTypeCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = m_KindCount;
    return STATUS_SUCCESS;
}

NTSTATUS CRavxOutputTerminal::GetTypes(PULONG types)
{
    if (!types) {
        return STATUS_INVALID_PARAMETER;
    }
    for (ULONG k = 0; k < m_KindCount; ++k) {
        types[k] = m_Kinds[k];
    }
    return STATUS_SUCCESS;
}

NTSTATUS CRavxOutputTerminal::SetType(ULONG type)
{
    PAGED_CODE();
    if (!HasKind(type)) {
        return STATUS_UNSUCCESSFUL;
    }
    m_CurrentKind = type;
    WriteRouting();
    AccessStoredKind(SettingsWrite, &type);
    return STATUS_SUCCESS;
}

ULONG CRavxOutputTerminal::JackCountOf(ULONG kind) const
{
    return kind == EndpointSpeaker ? kSpeakerJacks + (m_FourJacks ? 1 : 0) : 1;
}

NTSTATUS CRavxOutputTerminal::GetJackCount(PULONG count, ULONG typeIndex)
{
    if (!count || typeIndex >= m_KindCount) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = JackCountOf(m_Kinds[typeIndex]);
    return STATUS_SUCCESS;
}

NTSTATUS CRavxOutputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG typeIndex)
{
    PAGED_CODE();
    if (!jacks || typeIndex >= m_KindCount) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG connectAll = 0;
    AccessSetting(SettingsDevice(), SettingsRead, &connectAll, sizeof(connectAll), u"SetJackConnect");
    const ULONG kind = m_Kinds[typeIndex];
    if (size / sizeof(JackRecord) < JackCountOf(kind)) {
        return STATUS_SUCCESS;  // too small for the kind's records: nothing written
    }
    auto* out = static_cast<JackRecord*>(jacks);
    ULONG written = 0;
    for (const RavxJack& jack : kRavxJacks) {
        if (jack.Kind != kind || (jack.FourJackOnly && !m_FourJacks)) {
            continue;
        }
        JackRecord& record = out[written++];
        RtlZeroMemory(&record, sizeof(record));
        record.ChannelMapping = jack.ChannelMapping;
        record.Color = jack.Color;
        record.ConnectionType = jack.ConnectionType;
        record.GeoLocation = 1;
        record.Connected = connectAll || m_CurrentKind == kind ? 1 : 0;
    }
    return STATUS_SUCCESS;
}

// ---- Record selector

NTSTATUS CRavxSelectorUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    PAGED_CODE();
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
