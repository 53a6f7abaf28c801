/*
 * CHalRAVX builds a RAVX device on top of the Class 1.0 hardware abstraction. ProbHW runs these
 * steps in order: it reads two probe registers and the feature switches, applies the device's rule
 * (capability mask, a codec register 1 default, whether the jack thread runs), and rewrites the
 * configuration descriptor in place when it has the fixed layout. It then builds topology and
 * streams from that descriptor and restores the codec registers last. Unit creation picks the RAVX
 * terminal, selector and feature classes, and feature units get this object as their codec before
 * Init. Once streams exist, render engines receive the shared jack processor and per-engine
 * channel swaps.
 */
#include "HalRavx.h"

#include <usbdlib.h>

#include "RavxConfiguration.h"
#include "RavxDeviceRules.h"
#include "RavxFeatureUnits.h"
#include "RavxTables.h"
#include "RavxTerminals.h"
#include "SettingsStore.h"
#include "Uac10MixerUnit.h"
#include "UsbStream10Capture.h"
#include "UsbStreamRavxRender.h"

namespace {
// TRUE when any unit on the engine's path has this id; path indexes are walked from 0 until
// GetPathUnit fails.
BOOLEAN PathHolds(CStreamEngine* engine, ULONG id)
{
    PAUDIOUNIT unit = nullptr;
    for (ULONG i = 0; NT_SUCCESS(engine->GetPathUnit(i, &unit)); ++i) {
        if (unit->GetId() == id) {
            return TRUE;
        }
    }
    return FALSE;
}

// The unit's id is the current unit object count; the creation reference is taken here, and a
// failed allocation returns null.
template <typename T>
T* NewRavxUnit(CHalRAVX* hal)
{
    T* object = new (NonPagedPoolNx, kRavxTag) T(nullptr, hal->GetUnitObjectCount());
    if (object) {
        object->AddRef();
    }
    return object;
}

// A unit made here, handed back with its creation reference and its Init status.
template <typename T, typename... Args>
NTSTATUS MakeRavxUnit(CHalRAVX* hal, const UCHAR* descriptor, CUac10Unit** unit, Args... args)
{
    T* object = NewRavxUnit<T>(hal);
    if (!object) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *unit = object;
    // *unit is set before Init runs, so even a failed Init hands the object and its creation
    // reference back through it.
    return object->Init(descriptor, hal->OuterUnknown(), hal, args...);
}

// Like MakeRavxUnit, but the unit's context is set first; made, when given, receives the typed
// pointer too.
template <typename T>
NTSTATUS MakeRavxFeature(CHalRAVX* hal, const UCHAR* descriptor, CUac10Unit** unit, T** made = nullptr)
{
    T* object = NewRavxUnit<T>(hal);
    if (!object) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *unit = object;
    if (made) {
        *made = object;
    }
    // {hal} converts this object to its IRavxCodec interface, so the unit holds the codec from its
    // Init on.
    object->SetContext({hal});
    return object->Init(descriptor, hal->OuterUnknown(), hal);
}
}  // namespace

CHalRAVX::CHalRAVX(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
    : CHalUAC10(outerUnknown, vendorId, productId),
      m_JackThreadEnabled(FALSE),
      m_JackThreadRunning(FALSE),
      m_JackThread(nullptr),
      m_Switches{},
      m_JackProcessor(nullptr),
      m_OverrideUnit(nullptr)
{
    // A synchronization timer wakes one waiter per expiry; the stop event is a notification event
    // that starts unsignalled.
    KeInitializeTimerEx(&m_Timer, SynchronizationTimer);
    KeInitializeEvent(&m_JackStop, NotificationEvent, FALSE);
}

CHalRAVX::~CHalRAVX()
{
    // The jack thread goes first because it sets the jack processor's mode; the processor is
    // released only after.
    StopJackThread();
    if (m_JackProcessor) {
        m_JackProcessor->Release();
        m_JackProcessor = nullptr;
    }
}

// ---- Probe

NTSTATUS CHalRAVX::ReadProbeRegister(IUsbDeviceIo* io, USHORT index, PUCHAR value)
{
    PAGED_CODE();
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    // A 1-byte IN vendor request to the other recipient, with wValue 0 and the register number in
    // wIndex.
    UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_OTHER, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                          USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, 0, kRavxProbeRequest, 0, index, value,
                          nullptr, 1, nullptr);
    return io->SubmitUrbSync(&urb);
}

// A switch missing from the store keeps its default; the low byte of a stored value counts.
VOID CHalRAVX::ReadSwitches()
{
    PAGED_CODE();
    m_Switches.SetDefaults();
    for (ULONG i = 0; i < RavxSwitchCount; ++i) {
        ULONG value = 0;
        if (NT_SUCCESS(
                AccessSetting(GetDeviceObject(), SettingsRead, &value, sizeof(value), kRavxSwitchSettings[i].Name))) {
            // Only the low byte counts: a stored 0x100 becomes 0, which is off.
            m_Switches.Value[i] = static_cast<UCHAR>(value);
        }
    }
}

NTSTATUS CHalRAVX::ProbHW()
{
    PAGED_CODE();
    // The codec state is reset before the device rule may set register 1's default below.
    m_Codec.Reset();
    CInterfaceRef<IUsbDeviceIo> io;
    NTSTATUS status = io.Query(OuterUnknown(), IID_IUsbDeviceIo);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    UCHAR registerA = 0, registerB = 0;
    // Only register 8's read can end the probe; if register 9's read fails it stays 0, which
    // cannot equal 0x9F, so the probe does not match.
    ReadProbeRegister(io.Get(), kRavxProbeRegisterA, &registerA);
    status = ReadProbeRegister(io.Get(), kRavxProbeRegisterB, &registerB);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The switches are read before the rules run, because the rules change them and the rewrite
    // below depends on them.
    ReadSwitches();
    RavxProbeOutcome outcome{};
    ApplyRavxDeviceRules(m_VendorId, m_ProductId, RavxProbeMatches(registerA, registerB), &m_Switches, &outcome);
    m_EngineInfo.CapabilityMask = outcome.CapabilityMask;
    // The rule's capability mask stands alone: the second mask and the options are cleared.
    m_EngineInfo.CapabilityMask2 = 0;
    m_EngineInfo.Options = 0;
    if (outcome.SetsCodecRegister1) {
        m_Codec.SetDefault(kRavxMuteRegister, outcome.CodecRegister1);
    }
    m_JackThreadEnabled = outcome.JackThread;

    PUSB_CONFIGURATION_DESCRIPTOR config = io->GetConfigurationDescriptor();
    if (!config) {
        return STATUS_UNSUCCESSFUL;
    }
    // The rewrite edits the descriptor that the topology and stream builders read next, so omitted
    // segments never become units or streams.
    status = RewriteRavxConfiguration(reinterpret_cast<PUCHAR>(config), config->wTotalLength, &m_Switches);
    if (status == STATUS_DEVICE_CONFIGURATION_ERROR) {
        // Not the family's layout: the device is built as it describes itself.
        DbgPrint("CHalRAVX::ProbHW configuration is not the RAVX layout, left as it is\n");
        status = STATUS_SUCCESS;
    }
    if (NT_SUCCESS(status)) {
        // Each later step runs only if every earlier one succeeded; the codec registers are
        // restored after the streams exist.
        status = BuildTopologyFromConfiguration();
    }
    if (NT_SUCCESS(status)) {
        status = BuildStreamsFromConfiguration();
    }
    if (NT_SUCCESS(status)) {
        status = InitCodecRegisters();
    }
    return status;
}

// ---- Codec

NTSTATUS CHalRAVX::WriteCodecRegister(ULONG index, USHORT value, USHORT mask)
{
    PAGED_CODE();
    CInterfaceRef<IUsbDeviceIo> io;
    NTSTATUS status = io.Query(OuterUnknown(), IID_IUsbDeviceIo);
    // The device I/O interface is queried on every write; a failed query returns its status and
    // nothing is written.
    return NT_SUCCESS(status) ? m_Codec.Write(io.Get(), index, value, mask) : status;
}

NTSTATUS CHalRAVX::InitCodecRegisters()
{
    PAGED_CODE();
    CInterfaceRef<IUsbDeviceIo> io;
    NTSTATUS status = io.Query(OuterUnknown(), IID_IUsbDeviceIo);
    return NT_SUCCESS(status) ? m_Codec.Restore(io.Get()) : status;
}

// ---- Builders

NTSTATUS CHalRAVX::CreateFeatureUnit(const UCHAR* descriptor, CUac10Unit** unit)
{
    PAGED_CODE();
    // The id byte lies inside a descriptor of at least 4 bytes; a shorter one fails its Init.
    const ULONG id = descriptor[0] > 3 ? descriptor[3] : 0;
    // A class the switch does not name, such as the plain Class 1.0 one, falls to the base
    // creator.
    switch (RavxFeatureClassOf(id, m_VendorId, m_ProductId)) {
        case RavxFeatureTable:
            return MakeRavxFeature<CRavxTableFeatureUnit>(this, descriptor, unit);
        case RavxFeatureMuteOnly:
            return MakeRavxFeature<CRavxMuteOnlyFeatureUnit>(this, descriptor, unit);
        case RavxFeatureScaled:
            return MakeRavxFeature<CRavxScaledFeatureUnit>(this, descriptor, unit);
        case RavxFeatureFineScaled:
            return MakeRavxFeature<CRavxFineScaledFeatureUnit>(this, descriptor, unit);
        case RavxFeatureSoftMute:
            return MakeRavxFeature<CRavxSoftMuteFeatureUnit>(this, descriptor, unit);
        case RavxFeatureRegisterMute:
            return MakeRavxFeature<CRavxRegisterMuteFeatureUnit>(this, descriptor, unit);
        case RavxFeatureOverrideMute: {
            CRavxOverrideMuteFeatureUnit* made = nullptr;
            // T is deduced from &made; the pointer is kept so the jack thread can reach this
            // unit's SetMuteOverride.
            NTSTATUS status = MakeRavxFeature(this, descriptor, unit, &made);
            if (NT_SUCCESS(status)) {
                m_OverrideUnit = made;
            }
            return status;
        }
        default:
            return CHalUAC10::CreateUnitObject(descriptor, unit);
    }
}

NTSTATUS CHalRAVX::CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit)
{
    PAGED_CODE();
    *unit = nullptr;
    // descriptor[2] is bDescriptorSubtype; the unit id sits at byte 3 only when bLength exceeds 3.
    switch (descriptor[2]) {
        case AcInputTerminal:
            return MakeRavxUnit<CRavxInputTerminal>(this, descriptor, unit);
        case AcOutputTerminal:
            // Only output terminal 3 gets the RAVX class: S/PDIF and headphone outputs follow
            // their switches, and four jacks are assumed unless 8-channel output is disabled.
            if (descriptor[0] > 3 && descriptor[3] == kRavxOutputTerminalId) {
                return MakeRavxUnit<CRavxOutputTerminal>(
                    this, descriptor, unit, static_cast<IRavxCodec*>(this), m_Switches.Is(RavxSupportSpdifOut),
                    m_Switches.Is(RavxSupportHPOut), static_cast<BOOLEAN>(!m_Switches.Is(RavxDisable8ChOutSupported)));
            }
            return CHalUAC10::CreateUnitObject(descriptor, unit);
        case AcSelectorUnit:
            return MakeRavxUnit<CRavxSelectorUnit>(this, descriptor, unit);
        case AcFeatureUnit:
            return CreateFeatureUnit(descriptor, unit);
        default:
            return CHalUAC10::CreateUnitObject(descriptor, unit);
    }
}

NTSTATUS CHalRAVX::CreateStream(BOOLEAN capture, ULONG interfaceNumber, ULONG terminalNodeId, CUSBStreamBase** stream)
{
    PAGED_CODE();
    // Capture uses direction 1 and the plain Class 1.0 stream; render uses direction 0 and the
    // RAVX stream with this object as its codec.
    if (capture) {
        *stream = new (NonPagedPoolNx, kRavxTag) CUSBStream10Capture(nullptr, interfaceNumber, terminalNodeId);
        if (!*stream) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        (*stream)->AddRef();
        return (*stream)->Init(1, static_cast<IHalAdapter*>(this));
    }
    auto* render = new (NonPagedPoolNx, kRavxTag) CUSBStreamRAVXRender(nullptr, interfaceNumber, terminalNodeId);
    *stream = render;
    if (!render) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    render->AddRef();
    return render->InitWithCodec(0, static_cast<IHalAdapter*>(this), this);
}

NTSTATUS CHalRAVX::BuildStreams(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                PUSB_INTERFACE_DESCRIPTOR firstStreamingInterface, ULONG length)
{
    PAGED_CODE();
    NTSTATUS status = CHalUAC10::BuildStreams(configuration, firstStreamingInterface, length);
    // Processors are attached only after the base has built every stream, so the loop below sees
    // all render engines.
    return NT_SUCCESS(status) ? AttachRenderProcessors() : status;
}

// The jack processor (one for every render engine of the jack device, so the jack thread sets
// one mode) and the channel swap of 8-channel streams.
NTSTATUS CHalRAVX::AttachRenderProcessors()
{
    PAGED_CODE();
    const BOOLEAN jackDevice = kRavxJackDevice.Is(m_VendorId, m_ProductId);
    const BOOLEAN swap = !kRavxNoSwapDevice.Is(m_VendorId, m_ProductId) && !m_Switches.Is(RavxDisable8ChOutSupported);
    // A single jack processor serves every render engine and is created only once, even if this
    // runs again.
    if (jackDevice && !m_JackProcessor) {
        m_JackProcessor = new (NonPagedPoolNx, kRavxTag) CRavxJackProcessor;
        if (!m_JackProcessor) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        m_JackProcessor->AddRef();
    }
    PSTREAMENGINE item = nullptr;
    NTSTATUS status = STATUS_SUCCESS;
    // The walk stops at the first failure or when GetEngine runs out; capture engines get neither
    // processor.
    for (ULONG i = 0; NT_SUCCESS(status) && NT_SUCCESS(GetEngine(i, &item)); ++i) {
        if (item->IsCapture()) {
            continue;
        }
        auto* engine = static_cast<CStreamEngine*>(item);
        if (jackDevice) {
            status = engine->AddDspObject(m_JackProcessor);
            if (NT_SUCCESS(status)) {
                status = engine->AllocateDspBuffers();
            }
        }
        if (NT_SUCCESS(status) && swap) {
            // Each engine gets its own swap processor; the creation reference is dropped whether
            // or not AddDspObject succeeded.
            auto* swapper = new (NonPagedPoolNx, kRavxTag) CRavxChannelSwapProcessor;
            if (!swapper) {
                return STATUS_INSUFFICIENT_RESOURCES;
            }
            swapper->AddRef();
            status = engine->AddDspObject(swapper);
            swapper->Release();
            if (NT_SUCCESS(status)) {
                status = engine->AllocateDspBuffers();
            }
        }
    }
    return status;
}

// The endpoint-type node stands beside the output terminal's nodes (it takes their first node as
// its source) and so is not reached going upstream from them; on the render path it makes the
// engine's endpoint type the terminal's current kind, and a change of that kind renames the
// engine.
NTSTATUS CHalRAVX::CollectStreamUnits(PSTREAMENGINE stream, ULONG startNodeId)
{
    PAGED_CODE();
    NTSTATUS status = CHalUAC10::CollectStreamUnits(stream, startNodeId);
    if (!NT_SUCCESS(status) || stream->IsCapture()) {
        return status;
    }
    auto* engine = static_cast<CStreamEngine*>(stream);
    PAUDIOUNIT unit = nullptr;
    for (ULONG i = 0; NT_SUCCESS(status) && NT_SUCCESS(GetUnit(i, &unit)); ++i) {
        ULONG source = 0;
        // count passes in the room for one source id; a unit with more sources than that fails the
        // query and is skipped.
        ULONG count = 1;
        // A unit is added only if it is an endpoint-type node with exactly one source, is not on
        // the path yet, and its source is. For example, a node fed by unit 3 joins a path that
        // already holds 3.
        if (unit->GetKind() != UnitKindEndpointType || !NT_SUCCESS(unit->GetSourceIds(&count, &source)) || count != 1 ||
            PathHolds(engine, unit->GetId()) || !PathHolds(engine, source)) {
            continue;
        }
        status = engine->AddPathUnit(unit);
    }
    return status;
}

NTSTATUS CHalRAVX::PublishRenamedEngine(PSTREAMENGINE, ULONG unitId)
{
    PAGED_CODE();
    // Renaming only refreshes the unit; the engine argument is unused, and the call reports
    // success whatever the refresh does.
    RefreshUnit(unitId);
    return STATUS_SUCCESS;
}

// ---- Factory

NTSTATUS CreateHalRAVX(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant)
{
    if (!variant) {
        return STATUS_INVALID_PARAMETER;
    }
    *variant = nullptr;
    auto* hal = new (NonPagedPoolNx, kRavxTag) CHalRAVX(outerUnknown, vendorId, productId);
    if (!hal) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *variant = hal->NonDelegatingUnknown();
    (*variant)->AddRef();
    return STATUS_SUCCESS;
}
