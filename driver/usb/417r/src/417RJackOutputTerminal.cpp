#include "417RJackOutputTerminal.h"

#include "417REffectUnit.h"

#include "EndpointTypes.h"
#include "SettingsStore.h"
#include "UsbNodes.h"

namespace {
constexpr ULONG kJackTerminalTag = PoolTag("417R");
constexpr ULONG kJackEndpointMask = 0x01006086;
// The one jack of a speaker or headphone output: front left and right, green, 3.5 mm, rear.
constexpr JackRecord kJack = {3, 0x00FF00, 1, 1, 0, 0, 0, 0, 0};

BOOLEAN HasJack(ULONG kind) { return kind == EndpointSpeaker || kind == EndpointHeadphones; }
}  // namespace

NTSTATUS C417RJackOutputTerminal::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal, BOOLEAN headphones)
{
    if (!descriptor || !device || !hal) {
        return STATUS_INVALID_PARAMETER;
    }
    m_Kinds[m_KindCount++] = headphones ? EndpointHeadphones : EndpointSpeaker;
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcOutputTerminal, kOutputTerminalLength);
    if (NT_SUCCESS(status)) {
        status = CreateControls(OuterUnknown());
    }
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

// The kind starts from the descriptor at every start: no stored type is read.
NTSTATUS C417RJackOutputTerminal::CreateControls(PUNKNOWN hal)
{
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
    m_CurrentKind = Uac10OutputCode(TerminalType());
    PDEVICE_OBJECT settings = SettingsDevice();
    for (ULONG k = 0; k < m_KindCount; ++k) {
        auto* node = new (NonPagedPoolNx, kJackTerminalTag) CUsbOutputTerminalNode(nullptr, m_Hal->GetUnitCount(), k);
        if (!node) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        node->AddRef();
        EngineInfo info{};
        info.CapabilityMask = kJackEndpointMask;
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
    // The speaker effect behind the terminal's node; without memory for it the terminal stays
    // without the effect.
    auto* effect = new (NonPagedPoolNx, kJackTerminalTag) C417REffectUnit(nullptr, m_Hal->GetUnitCount());
    if (!effect) {
        return status;
    }
    effect->AddRef();
    status = effect->Init(this, settings);
    if (!NT_SUCCESS(status)) {
        effect->Release();
        return status;
    }
    return AttachNode(effect);
}

NTSTATUS C417RJackOutputTerminal::GetType(PULONG type)
{
    if (!type) {
        return STATUS_INVALID_PARAMETER;
    }
    *type = m_CurrentKind;
    return STATUS_SUCCESS;
}

NTSTATUS C417RJackOutputTerminal::GetTypeCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = m_KindCount;
    return STATUS_SUCCESS;
}

NTSTATUS C417RJackOutputTerminal::GetTypes(PULONG types)
{
    if (!types) {
        return STATUS_INVALID_PARAMETER;
    }
    for (ULONG k = 0; k < m_KindCount; ++k) {
        types[k] = m_Kinds[k];
    }
    return STATUS_SUCCESS;
}

// Nothing goes to the device: the chosen kind is only remembered.
NTSTATUS C417RJackOutputTerminal::SetType(ULONG type)
{
    CInterfaceRef<IHalAdapter> adapter;
    NTSTATUS status = adapter.Query(m_Device, IID_IHalAdapter);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    ULONG k = 0;
    while (k < m_KindCount && m_Kinds[k] != type) {
        ++k;
    }
    if (k == m_KindCount) {
        return STATUS_UNSUCCESSFUL;
    }
    m_CurrentKind = type;
    AccessStoredType(SettingsWrite, &type);
    return STATUS_SUCCESS;
}

NTSTATUS C417RJackOutputTerminal::GetJackCount(PULONG count, ULONG typeIndex)
{
    if (!count || typeIndex >= m_KindCount) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = HasJack(m_Kinds[typeIndex]) ? 1 : 0;
    return STATUS_SUCCESS;
}

NTSTATUS C417RJackOutputTerminal::GetJacks(ULONG size, PVOID jacks, ULONG typeIndex)
{
    if (!jacks || size == 0 || typeIndex >= m_KindCount) {
        return STATUS_INVALID_PARAMETER;
    }
    CInterfaceRef<IHalAdapter> adapter;
    NTSTATUS status = adapter.Query(m_Device, IID_IHalAdapter);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (!HasJack(m_Kinds[typeIndex]) || size < sizeof(JackRecord)) {
        return STATUS_SUCCESS;
    }
    JackRecord record = kJack;
    record.Connected = m_CurrentKind == m_Kinds[typeIndex] ? 1 : 0;
    ULONG forced = 0;
    AccessSetting(SettingsDevice(), SettingsRead, &forced, sizeof(forced), u"SetJackConnect");
    if (forced) {
        record.Connected = 1;
    }
    *static_cast<JackRecord*>(jacks) = record;
    return STATUS_SUCCESS;
}
