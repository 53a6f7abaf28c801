/*
 * Builds the Class 2.0 hardware layer on top of the Class 1.0 one. CreateUnitObject turns an
 * AudioControl descriptor into a unit object chosen by its subtype byte. ProbHW builds the
 * topology first and the stream engines second. It then adds the vendor-switch bits to the
 * microphone engine information and, for products that RegistersAsioDrivers accepts, writes the
 * ASIO registry entries. MarkMicrophoneSwitches walks the engines' paths, so it can only run once
 * the streams exist. CreateHalUAC20 is the factory, and it hands the object out through its
 * non-delegating IUnknown.
 */
#include "EndpointTypes.h"
#include "HalUac20.h"

#include <ntstrsafe.h>

#include "ControlInterfaces.h"
#include "DeviceIdentities.h"
#include "SettingsStore.h"
#include "Uac20ClockSource.h"
#include "Uac20FeatureUnit.h"
#include "Uac20InputTerminal.h"
#include "Uac20JackOutputTerminal.h"
#include "Uac20MixerUnit.h"
#include "Uac20SelectorUnit.h"

namespace {
// Output terminals of this type or the next become CUAC20JackOutputTerminal; every other terminal
// type gets the plain CUAC20OutputTerminal.
constexpr USHORT kTerminalSpeaker = 0x0301;
constexpr USHORT kTerminalHeadphones = 0x0302;
// Capability bits that MarkMicrophoneSwitches ORs into the microphone terminal's mask when the
// path holds the matching vendor switch kind.
constexpr ULONG kMicCapabilityVendorSwitch23 = 0x1000;
constexpr ULONG kMicCapabilityVendorSwitch24 = 0x200;
// Every registry value is written from a buffer of this many bytes (50 WCHARs), whatever the
// string's length.
constexpr ULONG kRegistryStringBytes = 100;

// The ASIO driver registrations, in the 64-bit and the 32-bit registry views.
struct AsioRegistration {
    PCWSTR Root;
    PCWSTR Name;
};
const AsioRegistration kAsioRegistrations[] = {
    {u"\\Registry\\Machine\\SOFTWARE", u"Vantrel SoundCard(64)"},
    {u"\\Registry\\Machine\\SOFTWARE\\WOW6432Node", u"Vantrel SoundCard"},
};
constexpr WCHAR kAsioClassId[] = u"{2D7B5E90-C34A-4E18-9F6B-0A1C8E2D53B7}";
// A formatted key path that does not fit in this many characters makes the printf fail, and that
// registration is skipped.
constexpr SIZE_T kRegistryPathChars = 160;
}  // namespace

// With no bulk pipe recorded yet, Start and RunStatusThread see none until Start finds one.
CHalUAC20::CHalUAC20(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
    : CHalUAC10(outerUnknown, vendorId, productId), m_BulkPipe(kNoStatusPipe)
{}

// Stops the status thread before the object is destroyed.
CHalUAC20::~CHalUAC20() { StopStatusThread(); }

NTSTATUS CHalUAC20::CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit)
{
    *unit = nullptr;
    // Byte 2 of a class-specific AudioControl descriptor is bDescriptorSubtype.
    switch (descriptor[2]) {
        case AcInputTerminal:
            return MakeUnit<CUAC20InputTerminal>(descriptor, kHalUac20Tag, unit);
        case AcOutputTerminal: {
            // wTerminalType is little-endian at bytes 4 and 5; bytes 0x02,0x03 give 0x0302
            // (headphones). A descriptor shorter than 6 bytes yields 0, which falls to the plain
            // output terminal.
            USHORT type = descriptor[0] >= 6 ? static_cast<USHORT>(descriptor[4] | descriptor[5] << 8) : 0;
            if (type != kTerminalSpeaker && type != kTerminalHeadphones) {
                return MakeUnit<CUAC20OutputTerminal>(descriptor, kHalUac20Tag, unit);
            }
            CUAC20JackOutputTerminal* object = nullptr;
            // Jack terminals need the extra S/PDIF and headphone arguments, so they are allocated
            // with NewUnit and initialised here rather than through MakeUnit; S/PDIF is always
            // FALSE on this path.
            NTSTATUS status = NewUnit(kHalUac20Tag, unit, &object);
            return NT_SUCCESS(status)
                       ? object->Init(descriptor, OuterUnknown(), this, FALSE, type == kTerminalHeadphones)
                       : status;
        }
        case AcMixerUnit:
            return MakeUnit<CUAC20MixerUnit>(descriptor, kHalUac20Tag, unit);
        case AcSelectorUnit:
            return MakeUnit<CUAC20SelectorUnit>(descriptor, kHalUac20Tag, unit);
        case AcFeatureUnit:
            return MakeUnit<CUAC20FeatureUnit>(descriptor, kHalUac20Tag, unit);
        // Extension units reuse the mixer class, but InitExtension reads their own pin layout.
        case Ac20ExtensionUnit: {
            CUAC20MixerUnit* object = nullptr;
            NTSTATUS status = NewUnit(kHalUac20Tag, unit, &object);
            return NT_SUCCESS(status) ? object->InitExtension(descriptor, OuterUnknown(), this) : status;
        }
        case Ac20ClockSource:
            return MakeUnit<CUAC20ClockSource>(descriptor, kHalUac20Tag, unit);
        default:
            // Clock selectors and multipliers, effect and processing units have no class here.
            return STATUS_UNSUCCESSFUL;
    }
}

NTSTATUS CHalUAC20::ProbHW()
{
    // A topology failure ends the probe before any stream is built.
    NTSTATUS status = BuildTopologyFromConfiguration();
    if (!NT_SUCCESS(status)) {
        return status;
    }
    status = BuildStreamsFromConfiguration();
    // A stream failure is fatal only when no engine was made; engines already built are kept.
    if (!NT_SUCCESS(status) && GetEngineCount() == 0) {
        return status;
    }
    MarkMicrophoneSwitches();
    if (RegistersAsioDrivers(m_VendorId, m_ProductId)) {
        RegisterAsioDrivers();
    }
    // With no engines, the stream step's status is returned unchanged.
    return GetEngineCount() ? STATUS_SUCCESS : status;
}

// A microphone path through the vendor switches of selectors 0x8D and 0x8E announces them in
// the capture terminal's capability mask.
VOID CHalUAC20::MarkMicrophoneSwitches()
{
    PSTREAMENGINE engine = nullptr;
    for (ULONG i = 0; NT_SUCCESS(GetEngine(i, &engine)); ++i) {
        if (engine->GetEndpointType() != EndpointMic) {
            continue;
        }
        BOOLEAN saw23 = FALSE, saw24 = FALSE;
        PAUDIOUNIT terminal = nullptr;
        PAUDIOUNIT node = nullptr;
        // The last node of input-terminal kind on the path is the one whose information is
        // changed.
        for (ULONG p = 0; NT_SUCCESS(engine->GetPathUnit(p, &node)); ++p) {
            saw23 = saw23 || node->GetKind() == UnitKindVendorSwitch23;
            saw24 = saw24 || node->GetKind() == UnitKindVendorSwitch24;
            if (node->GetKind() == UnitKindInputTerminal) {
                terminal = node;
            }
        }
        CInterfaceRef<ITerminalNode> input;
        // The mask is touched only when the path has both an input terminal and at least one of
        // the two switches.
        if (terminal && (saw23 || saw24) && NT_SUCCESS(input.Query(terminal, IID_ITerminalNode))) {
            EngineInfo info{};
            if (NT_SUCCESS(input->GetEngineInfo(&info))) {
                // With both switches present, the mask gains 0x1000 | 0x200 = 0x1200.
                info.CapabilityMask |=
                    (saw23 ? kMicCapabilityVendorSwitch23 : 0) | (saw24 ? kMicCapabilityVendorSwitch24 : 0);
                input->SetEngineInfo(&info);
            }
        }
        // Only the first engine of type EndpointMic is examined; later ones are left as they are.
        return;
    }
}

VOID CHalUAC20::RegisterAsioDrivers()
{
    for (const AsioRegistration& entry : kAsioRegistrations) {
        WCHAR asioKey[kRegistryPathChars];
        WCHAR driverKey[kRegistryPathChars];
        // Each entry writes an ASIO key and a driver subkey below it under its root.
        if (!NT_SUCCESS(RtlStringCchPrintfW(asioKey, kRegistryPathChars, u"%s\\ASIO", entry.Root)) ||
            !NT_SUCCESS(RtlStringCchPrintfW(driverKey, kRegistryPathChars, u"%s\\ASIO\\%s", entry.Root, entry.Name))) {
            continue;
        }
        // This zeroed buffer is what the first two writes store as the default value of each key.
        WCHAR value[kRegistryStringBytes / sizeof(WCHAR)] = {};
        NTSTATUS status = AccessRegistryPath(asioKey, u"", sizeof(value), value, SettingsWrite, REG_SZ);
        // Only the first write's status is logged; the results of the other writes are ignored.
        DbgPrint("%s AccessRegistry 1.[%S] = %x\n", "CHalUAC20::ProbHW", asioKey, status);
        AccessRegistryPath(driverKey, u"", sizeof(value), value, SettingsWrite, REG_SZ);
        RtlStringCchCopyW(value, kRegistryStringBytes / sizeof(WCHAR), kAsioClassId);
        AccessRegistryPath(driverKey, u"CLSID", sizeof(value), value, SettingsWrite, REG_SZ);
        // The full 100 bytes are written each time, so the buffer is cleared to keep the tail of
        // the class id from trailing the name.
        RtlZeroMemory(value, sizeof(value));
        RtlStringCchCopyW(value, kRegistryStringBytes / sizeof(WCHAR), entry.Name);
        AccessRegistryPath(driverKey, u"Description", sizeof(value), value, SettingsWrite, REG_SZ);
    }
}

VOID CHalUAC20::PowerChangeState(POWER_STATE newState)
{
    DbgPrint("%s DeviceState[%x]\n", "CHalUAC20::PowerChangeState", newState.DeviceState);
    // Logs the new device state and leaves all handling to the Class 1.0 HAL.
    CHalUAC10::PowerChangeState(newState);
}

NTSTATUS CreateHalUAC20(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant)
{
    // *variant is cleared before allocation, so a failed allocation leaves it null.
    if (!variant) {
        return STATUS_INVALID_PARAMETER;
    }
    *variant = nullptr;
    auto* hal = new (NonPagedPoolNx, kHalUac20Tag) CHalUAC20(outerUnknown, vendorId, productId);
    if (!hal) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *variant = hal->NonDelegatingUnknown();
    (*variant)->AddRef();
    return STATUS_SUCCESS;
}
