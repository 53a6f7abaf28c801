/*
 * HAL for Class 1.0 devices: it owns the unit objects, answers engine and endpoint capability
 * queries, and handles power changes. ProbHW reads an identification string, uses it to choose
 * capability words, possibly after vendor reads, and then builds the topology and streams from the
 * configuration. Init must create the unit list before the base initialization. The destructor
 * tears things down in a fixed order: status thread, interface info, engine and node lists, and
 * then the units.
 */
#include "HalUac10.h"

#include <usbdlib.h>

#include "DeviceIdentities.h"
#include "HalFactory.h"
#include "Uac10Unit.h"

namespace {
constexpr ULONG kIdentificationBytes = kIdentificationStringBytes;
// A string descriptor holds two header bytes followed by 16-bit characters, so this is the number
// of characters the buffer can hold.
constexpr ULONG kIdentificationChars = (kIdentificationBytes - 2) / 2;

}  // namespace

CHalUAC10::CHalUAC10(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
    : CHalBase(outerUnknown),
      m_VendorId(vendorId),
      m_ProductId(productId),
      m_ControlInterface(0),
      m_UnitObjects(nullptr),
      m_InterfaceInfo(nullptr),
      m_StatusPipe(kNoStatusPipe),
      m_Thread(nullptr)
{
    // Both events start unsignalled and stay signalled once set.
    KeInitializeEvent(&m_StopEvent, NotificationEvent, FALSE);
    KeInitializeEvent(&m_ThreadEnded, NotificationEvent, FALSE);
}

CHalUAC10::~CHalUAC10()
{
    StopStatusThread();
    FreeInterfaceInfo();
    // The engines and nodes hold plain pointers into the units: release them first.
    ReleaseLists();
    ReleaseUnitObjects();
}

VOID CHalUAC10::ReleaseUnitObjects()
{
    PVOID item;
    // Each unit loses the list's reference, and then the list itself is deleted.
    while (m_UnitObjects && m_UnitObjects->RemoveHead(&item)) {
        static_cast<CUac10Unit*>(item)->Release();
    }
    delete m_UnitObjects;
    m_UnitObjects = nullptr;
}

NTSTATUS CHalUAC10::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_IAudioHal)) {
        return ReturnInterface(static_cast<IAudioHal*>(this), object);
    }
    return CHalBase::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CHalUAC10::Init(PRESOURCELIST resources, PDEVICE_OBJECT fdo, PDEVICE_OBJECT lowerDevice, PDEVICE_OBJECT pdo)
{
    PAGED_CODE();
    // The unit list must exist before the base initialization, which may build units.
    m_UnitObjects = new (NonPagedPoolNx, UnitListTag()) CObjectList;
    if (!m_UnitObjects) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return CHalBase::Init(resources, fdo, lowerDevice, pdo);
}

NTSTATUS CHalUAC10::GetCallbackObject(PCALLBACK_OBJECT* callback)
{
    if (!callback) {
        return STATUS_UNSUCCESSFUL;
    }
    *callback = m_CallbackObject;
    return STATUS_SUCCESS;
}

CUac10Unit* CHalUAC10::FindUnitObject(ULONG id)
{
    PVOID item = nullptr;
    // Linear search; the first unit with a matching id is returned.
    for (LONG i = 0; m_UnitObjects && m_UnitObjects->GetAt(i, &item); ++i) {
        auto* unit = static_cast<CUac10Unit*>(item);
        if (unit->GetId() == id) {
            return unit;
        }
    }
    return nullptr;
}

NTSTATUS CHalUAC10::GetEngineInfo(ULONG engineIndex, EngineInfo* info)
{
    ULONG direction = 0;
    ULONG type = 0;
    ULONG count = GetEngineCount();
    if (count) {
        PSTREAMENGINE engine = nullptr;
        // An index past the end is clamped to the last engine; with no engines, direction and type
        // stay 0.
        if (NT_SUCCESS(GetEngine(engineIndex < count ? engineIndex : count - 1, &engine))) {
            direction = engine->IsCapture();
            type = engine->GetEndpointType();
        }
    }
    NTSTATUS status = GetEndpointInfo(direction, type, info);
    // Any success code from GetEndpointInfo is reported as STATUS_SUCCESS.
    return NT_SUCCESS(status) ? STATUS_SUCCESS : status;
}

NTSTATUS CHalUAC10::GetEndpointInfo(ULONG direction, ULONG endpointType, EngineInfo* info)
{
    if (!info) {
        return STATUS_UNSUCCESSFUL;
    }
    // Cleared first, so an S/PDIF endpoint under the common profile gets all-zero masks.
    RtlZeroMemory(info, sizeof(*info));
    BOOLEAN capture = direction == 1;
    const ProductIdentity* product = FindProductIdentity(m_VendorId, m_ProductId);
    EndpointProfile profile = product ? product->Endpoints : EndpointProfileCommon;
    if (profile == EndpointProfileMicBoost) {
        // The mic boost capability is added only for a capture endpoint of mic type.
        info->CapabilityMask =
            m_EngineInfo.CapabilityMask | (capture && endpointType == EndpointMic ? kMicBoostCapability : 0);
        info->Options = m_EngineInfo.Options;
    } else if (profile == EndpointProfileFixedMasks) {
        info->CapabilityMask = FixedEndpointMask(capture, endpointType);
        info->Options = m_EngineInfo.Options;
    } else if (endpointType != EndpointSpdif) {
        info->CapabilityMask = m_EngineInfo.CapabilityMask;
        info->CapabilityMask2 = m_EngineInfo.CapabilityMask2;
        info->Options = m_EngineInfo.Options;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CHalUAC10::ReadIdentification(IUsbDeviceIo* io, PWCHAR text, PULONG characters)
{
    PAGED_CODE();
    *characters = 0;
    auto* buffer = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, kIdentificationBytes, kHalUac10Tag));
    if (!buffer) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    const UCHAR indexes[] = {kIdentificationStringIndex, kIdentificationStringFallbackIndex};
    // The primary string index is tried first and the fallback second; the first successful read
    // ends the loop.
    for (UCHAR index : indexes) {
        URB urb;
        RtlZeroMemory(&urb, sizeof(urb));
        UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_STRING_DESCRIPTOR_TYPE, index,
                                     kLanguageEnglishUs, buffer, nullptr, kIdentificationBytes, nullptr);
        status = io->SubmitUrbSync(&urb);
        if (NT_SUCCESS(status)) {
            // The text lies inside both the answer and the string's own length.
            ULONG received = urb.UrbControlDescriptorRequest.TransferBufferLength;
            // The length is bounded both by the bytes received and by the string's bLength when
            // that is smaller. For example, 40 bytes received with bLength 18 give (18 - 2) / 2 =
            // 8 characters.
            ULONG length = received < kIdentificationBytes ? received : kIdentificationBytes;
            if (length >= 2 && buffer[0] < length) {
                length = buffer[0];
            }
            ULONG count = length >= 2 ? (length - 2) / 2 : 0;
            for (ULONG i = 0; i < count && i < kIdentificationChars; ++i) {
                // Each character is little-endian UTF-16, and no terminator is written.
                text[i] = static_cast<WCHAR>(buffer[2 + 2 * i] | buffer[3 + 2 * i] << 8);
            }
            *characters = count < kIdentificationChars ? count : kIdentificationChars;
            break;
        }
    }
    FreePool(buffer);
    // On failure, the status of the last attempt is returned.
    return status;
}

NTSTATUS CHalUAC10::ReadVendorOther(IUsbDeviceIo* io, UCHAR request, USHORT value, PUCHAR byte)
{
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    // A one-byte vendor IN request to the other recipient, with index 0.
    UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_OTHER, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                          USBD_TRANSFER_DIRECTION_IN, 0, request, value, 0, byte, nullptr, 1, nullptr);
    NTSTATUS status = io->SubmitUrbSync(&urb);
    // Any answer other than exactly one byte is refused.
    if (NT_SUCCESS(status) && urb.UrbControlVendorClassRequest.TransferBufferLength != 1) {
        status = STATUS_INVALID_BUFFER_SIZE;
    }
    return status;
}

// The capability words that the identification text selects.
NTSTATUS CHalUAC10::ApplyIdentification(IUsbDeviceIo* io, const WCHAR* text, ULONG characters)
{
    PAGED_CODE();
    const IdentificationRule* rule = FindIdentificationRule(text, characters);
    if (!rule) {
        // Without a matching rule, the capability words stay as ProbHW cleared them.
        return STATUS_SUCCESS;
    }
    UCHAR values[2] = {};
    for (ULONG r = 0; r < rule->ReadCount; ++r) {
        // Any failed vendor read ends identification with that status.
        NTSTATUS status = ReadVendorOther(io, rule->Reads[r].Request, rule->Reads[r].Value, &values[r]);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    // Outcomes are tried in order, and the first whose masked bytes all equal the expected values
    // wins; when the rule makes no reads, the first outcome always matches.
    for (ULONG o = 0; o < rule->OutcomeCount; ++o) {
        const IdentificationOutcome& outcome = rule->Outcomes[o];
        BOOLEAN matched = TRUE;
        for (ULONG r = 0; r < rule->ReadCount; ++r) {
            matched = matched && (values[r] & outcome.Tests[r].Mask) == outcome.Tests[r].Expected;
        }
        if (matched) {
            m_EngineInfo.CapabilityMask = outcome.CapabilityMask;
            m_EngineInfo.Options = outcome.Options;
            const ProductIdentity* product = FindProductIdentity(m_VendorId, m_ProductId);
            // The product's identified mask replaces the outcome's mask only when the rule allows
            // it and the mask is nonzero.
            if (rule->ProductMaskOverrides && product && product->IdentifiedMask) {
                m_EngineInfo.CapabilityMask = product->IdentifiedMask;
            }
            return STATUS_SUCCESS;
        }
    }
    return rule->FailWithoutOutcome ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
}

NTSTATUS CHalUAC10::ProbHW()
{
    PAGED_CODE();
    CInterfaceRef<IUsbDeviceIo> io;
    NTSTATUS status = io.Query(OuterUnknown(), IID_IUsbDeviceIo);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    WCHAR text[kIdentificationChars] = {};
    ULONG characters = 0;
    status = ReadIdentification(io.Get(), text, &characters);
    // The words are cleared whatever the read returned.
    m_EngineInfo.CapabilityMask = 0;
    m_EngineInfo.CapabilityMask2 = 0;
    m_EngineInfo.Options = 0;
    // A failed read ends the probe unless the product is listed as starting unidentified, in which
    // case its unidentified masks are used.
    if (!NT_SUCCESS(status)) {
        const ProductIdentity* product = FindProductIdentity(m_VendorId, m_ProductId);
        if (!product || !product->StartsUnidentified) {
            return status;
        }
        m_EngineInfo.CapabilityMask = product->UnidentifiedMask;
        m_EngineInfo.CapabilityMask2 = product->UnidentifiedMask2;
    } else {
        status = ApplyIdentification(io.Get(), text, characters);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    // The topology is built before the streams.
    status = BuildTopologyFromConfiguration();
    if (NT_SUCCESS(status)) {
        status = BuildStreamsFromConfiguration();
    }
    return status;
}

VOID CHalUAC10::PowerChangeState(POWER_STATE newState)
{
    DEVICE_POWER_STATE state = newState.DeviceState;
    // A repeated state and any value outside D0 to D3 are ignored.
    if (state == m_DevicePowerState || state < PowerDeviceD0 || state > PowerDeviceD3) {
        return;
    }
    // On return to D0, the codec registers and unit values are restored before the engines resume.
    if (state == PowerDeviceD0) {
        InitCodecRegisters();
        ApplyUnitValues();
    }
    m_DevicePowerState = state;
    PSTREAMENGINE engine;
    // Engines are walked until GetEngine fails, and the first engine error stops the walk; the new
    // state is recorded before the walk starts.
    for (ULONG i = 0; NT_SUCCESS(GetEngine(i, &engine)); ++i) {
        NTSTATUS status = engine->SetPowerState(state);
        if (NT_SUCCESS(status) && state == PowerDeviceD0) {
            status = engine->UpdateWaveSubdevice(m_FunctionalDevice, nullptr, static_cast<IHalAdapter*>(this));
        }
        if (!NT_SUCCESS(status)) {
            break;
        }
    }
    // Start or Stop runs even when the engine walk stopped early.
    if (state == PowerDeviceD0) {
        Start();
    } else {
        Stop();
    }
}

NTSTATUS CreateHalUAC10(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant)
{
    PAGED_CODE();
    if (!variant) {
        return STATUS_INVALID_PARAMETER;
    }
    *variant = nullptr;
    auto* hal = new (NonPagedPoolNx, kHalUac10Tag) CHalUAC10(outerUnknown, vendorId, productId);
    if (!hal) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *variant = hal->NonDelegatingUnknown();
    (*variant)->AddRef();
    return STATUS_SUCCESS;
}

// Makes CreateHalUAC10 the factory for the HalVariantUac10 variant.
VOID RegisterUsbHalFactories() { SetHalFactory(HalVariantUac10, CreateHalUAC10); }
