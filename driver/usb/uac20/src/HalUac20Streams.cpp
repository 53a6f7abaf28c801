// The AudioStreaming interfaces of a Class 2.0 device become stream engines clocked by the
// clock entity of their terminal, with the formats that entity's rates allow.
#include "EndpointTypes.h"
#include "ControlInterfaces.h"
#include "HalUac20.h"
#include "StreamInterfaceBuilder.h"
#include "Uac20Formats.h"
#include "Uac20Unit.h"
#include "UsbStream20Capture.h"
#include "UsbStream20Render.h"

// The Class 2.0 form: every AS_GENERAL records the setting's format fields; the first one also
// finds the clock entity of the linked terminal, which clocks the stream and gives the rates.
class CHalUAC20::CInterfaceBuilder20 : public CStreamInterfaceBuilder {
public:
    // Starts with no parsed AS_GENERAL, no clock and no stream; Stream and TerminalNodeId belong
    // to the base builder.
    CInterfaceBuilder20(CHalUAC20* hal, PUSB_CONFIGURATION_DESCRIPTOR configuration)
        : CStreamInterfaceBuilder(configuration),
          m_Hal(hal),
          m_General{},
          m_HaveGeneral(FALSE),
          m_ClockNodeId(0),
          m_Clock(nullptr)
    {}

    NTSTATUS OnGeneral(const CDescriptorView& descriptor) override
    {
        NTSTATUS status = ParseUac20StreamGeneral(descriptor, &m_General);
        m_HaveGeneral = NT_SUCCESS(status);
        // Once Stream exists, later AS_GENERALs only refresh m_General for the FORMAT_TYPEs that
        // follow them.
        if (!m_HaveGeneral || Stream) {
            return status;
        }
        CUac10Unit* terminal = nullptr;
        ULONG nodeId = 0;
        ULONG clockId = 0;
        CInterfaceRef<ITerminalClock> clock;
        // The chain runs terminal link, terminal unit, ITerminalClock, clock id, clock-source
        // unit, its output node, stream; the first failing step's status is returned and no stream
        // is made.
        status = m_Hal->FindStreamTerminal(m_General.TerminalLink, &terminal, &nodeId);
        if (NT_SUCCESS(status)) {
            status = clock.Query(terminal, IID_ITerminalClock);
        }
        if (NT_SUCCESS(status)) {
            status = clock->GetClockSourceId(&clockId);
        }
        CUac10Unit* clockUnit = NT_SUCCESS(status) ? m_Hal->FindUnitObject(clockId) : nullptr;
        // A clock id naming no unit, or a unit that is not a clock source, is refused.
        if (NT_SUCCESS(status) && (!clockUnit || clockUnit->GetKind() != Ac20ClockSource)) {
            status = STATUS_UNSUCCESSFUL;
        }
        if (NT_SUCCESS(status)) {
            status = clockUnit->GetOutputNodeId(&m_ClockNodeId);
        }
        if (NT_SUCCESS(status)) {
            TerminalNodeId = nodeId;
            // An interface linked to an output terminal carries data to the host, so it becomes a
            // capture stream.
            status = m_Hal->CreateStream20(terminal->GetKind() == AcOutputTerminal, InterfaceNumber, nodeId,
                                           m_ClockNodeId, &Stream);
        }
        return status;
    }

    // A setting that names no audio, or whose data endpoint carries no bytes, could be selected
    // but would never move audio: its formats are not offered.
    NTSTATUS OnFormatType(const CDescriptorView& descriptor) override
    {
        // A FORMAT_TYPE that comes before a stream or a successfully parsed AS_GENERAL is refused.
        if (!Stream || !m_HaveGeneral) {
            return STATUS_INVALID_PARAMETER;
        }
        Uac20FormatType type;
        NTSTATUS status = ParseUac20FormatType(descriptor, &type);
        if (!NT_SUCCESS(status) || (m_General.FormatType != kFormatTypeI && m_General.FormatType != kFormatTypeIII)) {
            return STATUS_INVALID_PARAMETER;
        }
        if (!IsUsableUac20Format(m_General, type)) {
            DbgPrint(
                "USB audio: interface %u alternate setting %u: format type I with %u channels, %u-byte "
                "subslots and %u bits skipped\n",
                InterfaceNumber, AlternateSetting, m_General.Channels, type.SubslotSize, type.BitResolution);
            return STATUS_SUCCESS;
        }
        if (!DataEndpointCarriesBytes()) {
            return STATUS_SUCCESS;
        }
        PAUDIOUNIT node = nullptr;
        status = m_Hal->FindUnitById(m_ClockNodeId, &node);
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
            // The count is clipped so GetClockIds cannot write past the fixed array; GetClockIds
            // then sets the number actually returned.
            count = count < kMaxClockIds ? count : kMaxClockIds;
            status = clock->GetClockIds(&count, rates);
        }
        if (!NT_SUCCESS(status)) {
            return status;
        }
        EngineFormat base;
        MakeUac20Format(m_General, type, &base);
        // m_Clock is set only for this enumeration, so DsdRateAllowed can reach the clock through
        // its context.
        m_Clock = clock.Get();
        status = EnumerateUac20Formats(rates, count, base, m_General.FormatType, m_General.Formats, AlternateSetting,
                                       DsdRateAllowed, AddToStream, this);
        m_Clock = nullptr;
        return status;
    }

private:
    static BOOLEAN DsdRateAllowed(PVOID context, ULONG rate, UCHAR alternateSetting)
    {
        auto* builder = static_cast<CInterfaceBuilder20*>(context);
        // A DSD rate is offered only if the clock accepts the rate and the stream says the
        // alternate setting is valid.
        return NT_SUCCESS(builder->m_Clock->SelectClock(rate)) && builder->Stream->IsAltSettingValid(alternateSetting);
    }

    CHalUAC20* m_Hal;
    Uac20StreamGeneral m_General;
    BOOLEAN m_HaveGeneral;
    ULONG m_ClockNodeId;
    IClockNode* m_Clock;  // while a FORMAT_TYPE's formats are enumerated
};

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
    // On allocation failure *stream is null; once allocated, *stream stays set and keeps the
    // reference added below even if Init fails.
    if (!*stream) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    (*stream)->AddRef();
    // Init takes 1 for capture and 0 for render.
    return (*stream)->Init(capture ? 1 : 0, static_cast<IHalAdapter*>(this));
}

NTSTATUS CHalUAC20::BuildStreamInterface(PUSB_CONFIGURATION_DESCRIPTOR configuration, const UCHAR* area, ULONG length,
                                         ULONG offset, PULONG consumed)
{
    // The builder lives for one interface walk; PublishStream gets the walk's status together with
    // the builder.
    CInterfaceBuilder20 builder(this, configuration);
    return PublishStream(WalkStreamInterface(area, length, offset, consumed, &builder), &builder);
}

// A capture path longer than its two terminals reports its sum nodes as inputs.
NTSTATUS CHalUAC20::AddStreamDspSwitch(CUSBStreamBase* stream)
{
    // Render streams and capture paths of only two units keep the Class 1.0 behaviour.
    if (stream->GetPathUnitCount() == 2 || !stream->IsCapture()) {
        return CHalUAC10::AddStreamDspSwitch(stream);
    }
    PAUDIOUNIT node = nullptr;
    for (ULONG i = 0; NT_SUCCESS(stream->GetPathUnit(i, &node)); ++i) {
        CInterfaceRef<IMixerMode> mixer;
        if (node->GetKind() == UnitKindSum && NT_SUCCESS(mixer.Query(node, IID_IMixerMode))) {
            // Every sum node that offers IMixerMode is set to input mode 1; sum nodes without it
            // are skipped.
            mixer->SetInputMode(1);
        }
    }
    return STATUS_SUCCESS;
}
