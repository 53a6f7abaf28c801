#include "HalUac10.h"

#include <usbdlib.h>

#include "HalFactory.h"
#include "Uac10Unit.h"

namespace {
constexpr ULONG kIdentificationBytes = 104;
constexpr UCHAR kIdentificationIndex = 0x50;
constexpr UCHAR kIdentificationFallbackIndex = 0x32;
constexpr USHORT kEnglishUs = 0x0409;
constexpr ULONG kIdentificationChars = (kIdentificationBytes - 2) / 2;

struct Identity {
    USHORT Vendor;
    USHORT Product;
};
BOOLEAN Is(USHORT vendor, USHORT product, Identity id) { return vendor == id.Vendor && product == id.Product; }

BOOLEAN StartsWith(const WCHAR* text, ULONG characters, const char* prefix)
{
    ULONG i = 0;
    for (; prefix[i]; ++i) {
        if (i >= characters || text[i] != static_cast<WCHAR>(prefix[i])) {
            return FALSE;
        }
    }
    return TRUE;
}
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
    m_UnitObjects = new (NonPagedPoolNx, kHalUac10Tag) CObjectList;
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
        if (NT_SUCCESS(GetEngine(engineIndex < count ? engineIndex : count - 1, &engine))) {
            direction = engine->IsCapture();
            type = engine->GetEndpointType();
        }
    }
    NTSTATUS status = GetEndpointInfo(direction, type, info);
    return NT_SUCCESS(status) ? STATUS_SUCCESS : status;
}

NTSTATUS CHalUAC10::GetEndpointInfo(ULONG direction, ULONG endpointType, EngineInfo* info)
{
    if (!info) {
        return STATUS_UNSUCCESSFUL;
    }
    RtlZeroMemory(info, sizeof(*info));
    BOOLEAN capture = direction == 1;
    if (Is(m_VendorId, m_ProductId, {0x4A9C, 0x535D})) {
        info->CapabilityMask = m_EngineInfo.CapabilityMask | (capture && endpointType == EndpointMic ? 0x800000 : 0);
        info->Options = m_EngineInfo.Options;
    } else if (Is(m_VendorId, m_ProductId, {0x4F27, 0x5C93})) {
        if (capture) {
            info->CapabilityMask = endpointType == EndpointMic ? 0x28000 : 0;
        } else if (endpointType == EndpointHeadphones) {
            info->CapabilityMask = 0x8;
        } else if (endpointType == EndpointEchoSuppressingSpeakerphone) {
            info->CapabilityMask = 0x40000;
        }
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
    *characters = 0;
    auto* buffer = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, kIdentificationBytes, kHalUac10Tag));
    if (!buffer) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    const UCHAR indexes[] = {kIdentificationIndex, kIdentificationFallbackIndex};
    for (UCHAR index : indexes) {
        URB urb;
        RtlZeroMemory(&urb, sizeof(urb));
        UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_STRING_DESCRIPTOR_TYPE, index,
                                     kEnglishUs, buffer, nullptr, kIdentificationBytes, nullptr);
        status = io->SubmitUrbSync(&urb);
        if (NT_SUCCESS(status)) {
            // The text lies inside both the answer and the string's own length.
            ULONG received = urb.UrbControlDescriptorRequest.TransferBufferLength;
            ULONG length = received < kIdentificationBytes ? received : kIdentificationBytes;
            if (length >= 2 && buffer[0] < length) {
                length = buffer[0];
            }
            ULONG count = length >= 2 ? (length - 2) / 2 : 0;
            for (ULONG i = 0; i < count && i < kIdentificationChars; ++i) {
                text[i] = static_cast<WCHAR>(buffer[2 + 2 * i] | buffer[3 + 2 * i] << 8);
            }
            *characters = count < kIdentificationChars ? count : kIdentificationChars;
            break;
        }
    }
    FreePool(buffer);
    return status;
}

NTSTATUS CHalUAC10::ReadVendorOther(IUsbDeviceIo* io, UCHAR request, USHORT value, PUCHAR byte)
{
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_OTHER, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                          USBD_TRANSFER_DIRECTION_IN, 0, request, value, 0, byte, nullptr, 1, nullptr);
    NTSTATUS status = io->SubmitUrbSync(&urb);
    if (NT_SUCCESS(status) && urb.UrbControlVendorClassRequest.TransferBufferLength != 1) {
        status = STATUS_INVALID_BUFFER_SIZE;
    }
    return status;
}

// The capability words that the identification text selects.
NTSTATUS CHalUAC10::ApplyIdentification(IUsbDeviceIo* io, const WCHAR* text, ULONG characters)
{
    BOOLEAN sixCharacters = characters == 6;
    if (StartsWith(text, characters, "BEZU")) {
        UCHAR family = 0;
        NTSTATUS status = ReadVendorOther(io, 0x02, 0x0051, &family);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        if (family == 0x1F) {
            m_EngineInfo.CapabilityMask = 0x3E10A0;
            if (m_VendorId == 0x41AD && m_ProductId >= 0xB2C5 && m_ProductId <= 0xB2C7) {
                m_EngineInfo.CapabilityMask = 0x3E00A5;
            } else if (Is(m_VendorId, m_ProductId, {0x4A9C, 0x53DF})) {
                m_EngineInfo.CapabilityMask = 0x3E00A0;
            } else if (Is(m_VendorId, m_ProductId, {0x52B6, 0x5D56})) {
                m_EngineInfo.CapabilityMask = 0x3E00A4;
            }
        }
    } else if (sixCharacters && StartsWith(text, characters, "DVQ758")) {
        UCHAR a = 0, b = 0;
        NTSTATUS status = ReadVendorOther(io, 0x00, 0x001A, &a);
        if (NT_SUCCESS(status)) {
            status = ReadVendorOther(io, 0x00, 0x0020, &b);
        }
        if (!NT_SUCCESS(status)) {
            return status;
        }
        if ((a & 0x0E) == 0x08 && !(b & 0x02)) {
            m_EngineInfo.CapabilityMask = 0x3E087;
        } else if ((a & 0x0E) == 0x0E && !(b & 0x02)) {
            m_EngineInfo.CapabilityMask = 0x3E087;
            m_EngineInfo.Options = kEngineOptionAsio;
        } else {
            return STATUS_UNSUCCESSFUL;
        }
    } else if (StartsWith(text, characters, "HYLO")) {
        m_EngineInfo.CapabilityMask = 0x23EF28F;
        m_EngineInfo.Options = 0;
    } else if (sixCharacters && StartsWith(text, characters, "DVQ729")) {
        m_EngineInfo.Options = kEngineOptionAsio;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CHalUAC10::ProbHW()
{
    CInterfaceRef<IUsbDeviceIo> io;
    NTSTATUS status = io.Query(OuterUnknown(), IID_IUsbDeviceIo);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    WCHAR text[kIdentificationChars] = {};
    ULONG characters = 0;
    status = ReadIdentification(io.Get(), text, &characters);
    m_EngineInfo.CapabilityMask = 0;
    m_EngineInfo.CapabilityMask2 = 0;
    m_EngineInfo.Options = 0;
    if (!NT_SUCCESS(status)) {
        if (Is(m_VendorId, m_ProductId, {0x3E17, 0x596A})) {
            m_EngineInfo.CapabilityMask = 0x24;
        } else if (Is(m_VendorId, m_ProductId, {0x36D9, 0x5AC5})) {
            m_EngineInfo.CapabilityMask = 0x3C0264;
            m_EngineInfo.CapabilityMask2 = 12;
        } else {
            return status;
        }
    } else {
        status = ApplyIdentification(io.Get(), text, characters);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    status = BuildTopologyFromConfiguration();
    if (NT_SUCCESS(status)) {
        status = BuildStreamsFromConfiguration();
    }
    return status;
}

VOID CHalUAC10::PowerChangeState(POWER_STATE newState)
{
    DEVICE_POWER_STATE state = newState.DeviceState;
    if (state == m_DevicePowerState || state < PowerDeviceD0 || state > PowerDeviceD3) {
        return;
    }
    if (state == PowerDeviceD0) {
        InitCodecRegisters();
        ApplyUnitValues();
    }
    m_DevicePowerState = state;
    PSTREAMENGINE engine;
    for (ULONG i = 0; NT_SUCCESS(GetEngine(i, &engine)); ++i) {
        NTSTATUS status = engine->SetPowerState(state);
        if (NT_SUCCESS(status) && state == PowerDeviceD0) {
            status = engine->UpdateWaveSubdevice(m_FunctionalDevice, nullptr, static_cast<IHalAdapter*>(this));
        }
        if (!NT_SUCCESS(status)) {
            break;
        }
    }
    if (state == PowerDeviceD0) {
        Start();
    } else {
        Stop();
    }
}

NTSTATUS CreateHalUAC10(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant)
{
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

VOID RegisterUsbHalFactories() { SetHalFactory(HalVariantUac10, CreateHalUAC10); }
