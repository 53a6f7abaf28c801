// The AudioStreaming interfaces of a Class 2.0 device become stream engines clocked by the
// clock entity of their terminal, with the formats that entity's rates allow.
#include "EndpointTypes.h"
#include "ControlInterfaces.h"
#include "DspSwitchControl.h"
#include "HalUac20.h"
#include "StreamDescriptors.h"
#include "Uac20Formats.h"
#include "Uac20Unit.h"
#include "UsbStream20Capture.h"
#include "UsbStream20Render.h"

namespace {
struct FormatTarget {
    CUSBStreamBase* Stream;
    IClockNode* Clock;
    ULONG Added;
};

NTSTATUS AddToStream(PVOID context, const EngineFormat* format, UCHAR alternateSetting)
{
    auto* target = static_cast<FormatTarget*>(context);
    NTSTATUS status = target->Stream->AddFormat(format, alternateSetting);
    if (NT_SUCCESS(status)) {
        ++target->Added;
    }
    return status;
}

BOOLEAN DsdRateAllowed(PVOID context, ULONG rate, UCHAR alternateSetting)
{
    auto* target = static_cast<FormatTarget*>(context);
    return NT_SUCCESS(target->Clock->SelectClock(rate)) && target->Stream->IsAltSettingValid(alternateSetting);
}
}  // namespace

NTSTATUS CHalUAC20::CreateStream20(BOOLEAN capture, ULONG interfaceNumber, ULONG terminalNodeId, ULONG clockNodeId,
                                   CUSBStreamBase** stream)
{
    if (capture) {
        *stream = new (NonPagedPoolNx, kHalUac20Tag)
            CUSBStream20Capture(nullptr, interfaceNumber, terminalNodeId, clockNodeId);
    } else {
        *stream = new (NonPagedPoolNx, kHalUac20Tag)
            CUSBStream20Render(nullptr, interfaceNumber, terminalNodeId, clockNodeId);
    }
    if (!*stream) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    (*stream)->AddRef();
    return (*stream)->Init(capture ? 1 : 0, static_cast<IHalAdapter*>(this));
}

// A setting that names no audio, or whose data endpoint carries no bytes, could be selected but
// would never move audio: its formats are not offered.
NTSTATUS CHalUAC20::AddStreamFormats20(CUSBStreamBase* stream, PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                       ULONG clockNodeId, const Uac20StreamGeneral& general,
                                       const CDescriptorView& descriptor, UCHAR interfaceNumber, UCHAR alternateSetting,
                                       PULONG added)
{
    Uac20FormatType type;
    NTSTATUS status = ParseUac20FormatType(descriptor, &type);
    if (!NT_SUCCESS(status) || (general.FormatType != kFormatTypeI && general.FormatType != kFormatTypeIII)) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!IsUsableUac20Format(general, type)) {
        DbgPrint(
            "USB audio: interface %u alternate setting %u: format type I with %u channels, %u-byte "
            "subslots and %u bits skipped\n",
            interfaceNumber, alternateSetting, general.Channels, type.SubslotSize, type.BitResolution);
        return STATUS_SUCCESS;
    }
    if (StreamDescriptors::DataEndpointBytes(configuration, interfaceNumber, alternateSetting) == 0) {
        DbgPrint("USB audio: interface %u alternate setting %u: data endpoint without packet size skipped\n",
                 interfaceNumber, alternateSetting);
        return STATUS_SUCCESS;
    }
    PAUDIOUNIT node = nullptr;
    status = FindUnitById(clockNodeId, &node);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    CInterfaceRef<IClockNode> clock;
    status = clock.Query(node, IID_IClockNode);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    ULONG rates[kMaxClockIds] = {};
    ULONG count = 0;
    status = clock->GetClockCount(&count);
    if (NT_SUCCESS(status)) {
        count = count < kMaxClockIds ? count : kMaxClockIds;
        status = clock->GetClockIds(&count, rates);
    }
    if (!NT_SUCCESS(status)) {
        return status;
    }
    EngineFormat base;
    MakeUac20Format(general, type, &base);
    FormatTarget target{stream, clock.Get(), 0};
    status = EnumerateUac20Formats(rates, count, base, general.FormatType, general.Formats, alternateSetting,
                                   DsdRateAllowed, AddToStream, &target);
    *added += target.Added;
    return status;
}

NTSTATUS CHalUAC20::BuildStreams(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                 PUSB_INTERFACE_DESCRIPTOR firstStreamingInterface, ULONG length)
{
    if (!configuration || !firstStreamingInterface || length <= 8 ||
        firstStreamingInterface->bLength < kInterfaceLength || firstStreamingInterface->bLength > length ||
        firstStreamingInterface->bInterfaceClass != kAudioClass ||
        firstStreamingInterface->bInterfaceSubClass != kAudioStreamingSubclass ||
        firstStreamingInterface->bInterfaceProtocol != kAudioProtocolVersion2) {
        return STATUS_INVALID_PARAMETER;
    }
    const UCHAR* area = reinterpret_cast<const UCHAR*>(firstStreamingInterface);
    ULONG offset = 0;
    while (offset < length) {
        ULONG consumed = offset;
        NTSTATUS status = BuildStreamInterface(configuration, area, length, offset, &consumed);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        PUSB_INTERFACE_DESCRIPTOR next = FindAudioInterface(area, length, consumed, kAudioStreamingSubclass);
        offset = next ? static_cast<ULONG>(reinterpret_cast<const UCHAR*>(next) - area) : length;
    }
    if (GetEngineCount() == 0) {
        DbgPrint("USB audio: no streaming interface can carry audio\n");
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    return WireEndpointTypeListeners();
}

// One AudioStreaming interface from its descriptor at `offset`; `consumed` ends up behind the
// last descriptor that belonged to it. An interface without one usable alternate setting yields
// no engine.
NTSTATUS CHalUAC20::BuildStreamInterface(PUSB_CONFIGURATION_DESCRIPTOR configuration, const UCHAR* area, ULONG length,
                                         ULONG offset, PULONG consumed)
{
    auto* iface = reinterpret_cast<PUSB_INTERFACE_DESCRIPTOR>(const_cast<UCHAR*>(area + offset));
    UCHAR number = iface->bInterfaceNumber;
    UCHAR alternate = iface->bAlternateSetting;
    Uac20StreamGeneral general{};
    BOOLEAN haveGeneral = FALSE;
    ULONG clockNodeId = 0;
    ULONG terminalNodeId = 0;
    ULONG formats = 0;
    CUSBStreamBase* stream = nullptr;
    ULONG after = offset + iface->bLength;
    *consumed = after;
    CDescriptorWalker walker(area + after, length - after);
    CDescriptorView view;
    NTSTATUS status = STATUS_SUCCESS;
    while (NT_SUCCESS(status) && walker.Next(&view)) {
        if (view.Type() == USB_INTERFACE_DESCRIPTOR_TYPE && view.Length() >= kInterfaceLength &&
            view.U8At(2) == number) {
            alternate = view.U8At(3);
        } else if (view.Type() == USB_ENDPOINT_DESCRIPTOR_TYPE || view.Type() == kCsEndpoint) {
            // part of the alternate setting, nothing to build
        } else if (view.Type() == kCsInterface && view.Subtype() == AsGeneral) {
            status = ParseUac20StreamGeneral(view, &general);
            haveGeneral = NT_SUCCESS(status);
            if (haveGeneral && !stream) {
                CUac10Unit* terminal = FindUnitObject(general.TerminalLink);
                ULONG nodeId = 0;
                ULONG clockId = 0;
                CInterfaceRef<ITerminalClock> clock;
                if (!terminal) {
                    status = STATUS_UNSUCCESSFUL;
                } else if (terminal->GetKind() != AcInputTerminal && terminal->GetKind() != AcOutputTerminal) {
                    status = STATUS_INVALID_PARAMETER;
                } else {
                    status = terminal->GetOutputNodeId(&nodeId);
                }
                if (NT_SUCCESS(status)) {
                    status = clock.Query(terminal, IID_ITerminalClock);
                }
                if (NT_SUCCESS(status)) {
                    status = clock->GetClockSourceId(&clockId);
                }
                CUac10Unit* clockUnit = NT_SUCCESS(status) ? FindUnitObject(clockId) : nullptr;
                if (NT_SUCCESS(status) && (!clockUnit || clockUnit->GetKind() != Ac20ClockSource)) {
                    status = STATUS_UNSUCCESSFUL;
                }
                if (NT_SUCCESS(status)) {
                    status = clockUnit->GetOutputNodeId(&clockNodeId);
                }
                if (NT_SUCCESS(status)) {
                    terminalNodeId = nodeId;
                    status =
                        CreateStream20(terminal->GetKind() == AcOutputTerminal, number, nodeId, clockNodeId, &stream);
                }
            }
        } else if (view.Type() == kCsInterface && view.Subtype() == AsFormatType) {
            status = stream && haveGeneral ? AddStreamFormats20(stream, configuration, clockNodeId, general, view,
                                                                number, alternate, &formats)
                                           : STATUS_INVALID_PARAMETER;
        } else {
            break;
        }
        *consumed = static_cast<ULONG>(view.Bytes() + view.Length() - area);
    }
    if (NT_SUCCESS(status) && walker.Malformed()) {
        status = STATUS_UNSUCCESSFUL;
    }
    // A walk that failed keeps its engine: the probe fails only when no engine exists.
    if (stream && (formats != 0 || !NT_SUCCESS(status))) {
        NTSTATUS published = AddEngine(stream);
        if (NT_SUCCESS(published)) {
            published = ConnectStreamPath(stream, terminalNodeId);
        }
        status = NT_SUCCESS(status) ? published : status;
    } else if (stream) {
        DbgPrint("USB audio: interface %u has no usable alternate setting\n", number);
    }
    if (NT_SUCCESS(status) && stream && formats != 0) {
        status = AddStreamDspSwitch20(stream);
        if (NT_SUCCESS(status)) {
            status = stream->AllocateDspBuffers();
        }
    }
    if (stream) {
        stream->Release();
    }
    return status;
}

// A capture path longer than its two terminals reports its sum nodes as inputs.
NTSTATUS CHalUAC20::AddStreamDspSwitch20(CUSBStreamBase* stream)
{
    if (stream->GetPathUnitCount() == 2 || !stream->IsCapture()) {
        return AddStreamDspSwitch(stream);
    }
    PAUDIOUNIT node = nullptr;
    for (ULONG i = 0; NT_SUCCESS(stream->GetPathUnit(i, &node)); ++i) {
        CInterfaceRef<IMixerMode> mixer;
        if (node->GetKind() == UnitKindSum && NT_SUCCESS(mixer.Query(node, IID_IMixerMode))) {
            mixer->SetInputMode(1);
        }
    }
    return STATUS_SUCCESS;
}
