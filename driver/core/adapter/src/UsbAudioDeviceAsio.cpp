// The device object's ASIO interface: the opens, the shared buffers mapped into the host, the
// ASIO clients of the USB streams and the transfer routines that move audio between the
// streams and the buffers.
#include <ksguids.h>
#include <ntstrsafe.h>
#include <usbdlib.h>

#include "AsioRules.h"
#include "DeviceIdentities.h"
#include "DriverAlloc.h"
#include "InterfaceRef.h"
#include "LockGuards.h"
#include "SettingsStore.h"
#include "UsbAudioDevice.h"
#include "UsbStream.h"

namespace {

// Pool tag for every block this file allocates: the open records, the scratch buffer for the
// product string and the ring blocks that are mapped to the host.
constexpr ULONG kAsioTag = PoolTag("USBd");
// Client type that AsioOpenStreams passes to RegisterClient for each stream client it registers.
constexpr ULONG kAsioClientType = 5;
// Clients start this many frames after the frame their activation reported.
constexpr ULONG kStartFrameLead = 5;
// Priority boost given to the host thread that waits on the buffer switch event when a transfer
// completes.
constexpr KPRIORITY kBufferSwitchIncrement = IO_SOUND_INCREMENT;
// Priority boost given to the host threads that wait on reset events after a type, latency or rate
// change.
constexpr KPRIORITY kResetIncrement = IO_SOUND_INCREMENT;
constexpr USHORT kLanguageEnglishUs = 0x0409;
// Bytes read for the product string descriptor. The ANSI name array is sized from it as 256 / 2 =
// 128 chars.
constexpr USHORT kNameStringBytes = 256;
// The exact length that AsioGetChannelInfo requires; the static_assert ties it to
// ChannelInfoRecord.
constexpr ULONG kChannelInfoBytes = 52;
// The exact length that AsioGetChannelCounts requires; the static_assert ties it to
// ChannelCountsRecord.
constexpr ULONG kChannelCountsBytes = 16;
// Two ULONG header words (the current latency index and the entry count) followed by one ULONG per
// latency entry, matching what AsioGetBufferSizes writes.
constexpr ULONG kBufferSizesBytes = 8 + 4 * kAsioLatencyCount;
// Capacity of the channel name, terminator included. A longer formatted name is cut by
// RtlStringCbPrintfA.
constexpr ULONG kChannelNameBytes = 32;
// Engine name buffer in WCHARs. Its last element is forced to zero after GetName.
constexpr ULONG kEngineNameChars = 64;
// Vendor request sent by AsioStreamingSwitch, with kStreamingOn or kStreamingOff as its wValue,
// and only for products whose identity enables it.
constexpr UCHAR kStreamingSwitchRequest = 0x07;
constexpr USHORT kStreamingOn = 1;
constexpr USHORT kStreamingOff = 0;
// Name reported when the device has no product string index.
const char kBuiltInName[] = "Dovrane USB ASIO Device";

#pragma pack(push, 1)
// Answer to the channel count query. Inputs and Outputs are sums over the ASIO engines, and
// Reserved stays zero.
struct ChannelCountsRecord {
    ULONG Engines;
    ULONG Outputs;
    ULONG Inputs;
    ULONG Reserved;
};
// The host fills in Channel and IsInput. The driver fills in the rest and copies the whole record
// back.
struct ChannelInfoRecord {
    LONG Channel;
    ULONG IsInput;
    ULONG IsActive;
    ULONG Group;
    ULONG SampleType;
    CHAR Name[kChannelNameBytes];
};
// Header of the create-buffers request. Unused is never read.
struct CreateBuffersInput {
    ULONG Unused;
    ULONG Selections;
    ULONG BufferFrames;
    // Variable-length tail holding Selections entries. Each entry names a direction and a channel
    // index counted within that direction.
    struct {
        ULONG IsInput;
        ULONG Channel;
    } Selection[1];
};
#pragma pack(pop)
// pack(1) keeps these sizes equal to the lengths the queries check.
static_assert(sizeof(ChannelCountsRecord) == kChannelCountsBytes, "16-byte record");
static_assert(sizeof(ChannelInfoRecord) == kChannelInfoBytes, "52-byte record");

// Scans the engine's formats in index order and stops at the first one that matches. Formats whose
// GetFormat fails are skipped, and an engine with no formats gives FALSE.
template <typename Matches>
BOOLEAN EngineOffersFormat(PSTREAMENGINE engine, Matches matches)
{
    for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
        EngineFormat format = {};
        if (NT_SUCCESS(engine->GetFormat(f, &format)) && matches(format)) {
            return TRUE;
        }
    }
    return FALSE;
}

// The size query of the variable-length answers: no record and a zero length ask for the size.
NTSTATUS CheckRecordLength(PVOID record, PULONG length, ULONG needed)
{
    // With no record, only a zero length counts as a size query. It gets the needed size and
    // STATUS_BUFFER_OVERFLOW, which NT_SUCCESS reports as failure, so callers return at once. A
    // nonzero length with no record is invalid.
    if (!record) {
        if (*length != 0) {
            return STATUS_INVALID_PARAMETER;
        }
        *length = needed;
        return STATUS_BUFFER_OVERFLOW;
    }
    // With a record, *length is left unchanged here; each caller writes the final size itself.
    return *length < needed ? STATUS_BUFFER_TOO_SMALL : STATUS_SUCCESS;
}

// Completes a request with no data. Used for the parked stop when its open closes, when the cancel
// routine runs, or when Cancel was already set at parking time.
VOID CompleteCancelled(PIRP irp)
{
    irp->IoStatus.Status = STATUS_CANCELLED;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

}  // namespace

// ---- Helpers (device lock held) -----------------------------------------------------------------

AsioOpenContext* CUsbAudioDevice::FindAsioContext(PFILE_OBJECT file)
{
    // Linear walk of the open list, which only changes under the device lock. Returns the first
    // open whose file object matches, or nullptr.
    for (PLIST_ENTRY link = m_AsioContexts.Flink; link != &m_AsioContexts; link = link->Flink) {
        auto* context = CONTAINING_RECORD(link, AsioOpenContext, Links);
        if (context->FileObject == file) {
            return context;
        }
    }
    return nullptr;
}

// The handle is checked with UserMode access, so it must be an event handle of the calling process
// that grants modify-state access. On success the caller owns a reference and must drop it with
// ObDereferenceObject.
NTSTATUS CUsbAudioDevice::ReferenceUserEvent(HANDLE handle, PKEVENT* event)
{
    PVOID object = nullptr;
    NTSTATUS status =
        ObReferenceObjectByHandle(handle, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr);
    *event = NT_SUCCESS(status) ? static_cast<PKEVENT>(object) : nullptr;
    return status;
}

// Signals the reset event of each open that registered one, so every host reloads after a change;
// opens without an event are skipped.
VOID CUsbAudioDevice::SignalResetEvents()
{
    for (PLIST_ENTRY link = m_AsioContexts.Flink; link != &m_AsioContexts; link = link->Flink) {
        auto* context = CONTAINING_RECORD(link, AsioOpenContext, Links);
        if (context->ResetEvent) {
            KeSetEvent(context->ResetEvent, kResetIncrement, FALSE);
        }
    }
}

// An engine whose info cannot be read counts as not ASIO.
BOOLEAN CUsbAudioDevice::IsAsioEngine(ULONG index)
{
    EngineInfo info = {};
    return NT_SUCCESS(GetEngineInfo(index, &info)) && (info.Options & kEngineOptionAsio);
}

// Advances *index in place to the next ASIO engine below limit and leaves *index on it, so the
// caller's ++i steps past it. Example: engine 0 is not ASIO and engine 1 is; starting at 0 returns
// engine 1 with i = 1, and the loop goes on from 2.
PSTREAMENGINE CUsbAudioDevice::NextAsioEngine(PULONG index, ULONG limit)
{
    for (; *index < limit; ++*index) {
        PSTREAMENGINE engine = nullptr;
        if (IsAsioEngine(*index) && NT_SUCCESS(GetEngine(*index, &engine))) {
            return engine;
        }
    }
    return nullptr;
}

// Success when every ASIO engine offers a format that matches; invalid when there is none.
template <typename Matches>
NTSTATUS CUsbAudioDevice::EveryAsioEngineOffers(Matches matches)
{
    // The first engine without a matching format ends the scan with STATUS_UNSUCCESSFUL, and the
    // later engines are not checked.
    ULONG engines = 0;
    for (ULONG i = 0; PSTREAMENGINE engine = NextAsioEngine(&i, GetEngineCount()); ++i) {
        ++engines;
        if (!EngineOffersFormat(engine, matches)) {
            return STATUS_UNSUCCESSFUL;
        }
    }
    return engines ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

// An engine's channel count in a mode is its widest format of that mode. It is zero when the
// engine has no format of the mode.
ULONG CUsbAudioDevice::AsioChannelCount(PSTREAMENGINE engine, ULONG mode)
{
    ULONG channels = 0;
    for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
        EngineFormat format = {};
        if (NT_SUCCESS(engine->GetFormat(f, &format)) && AsioFormatIsOfMode(format, mode) &&
            format.Format.nChannels > channels) {
            channels = format.Format.nChannels;
        }
    }
    return channels;
}

// Products without a switch in their identity entry get no request at all.
VOID CUsbAudioDevice::AsioStreamingSwitch(USHORT value)
{
    const ProductIdentity* product = FindProductIdentity(m_VendorId, m_ProductId);
    if (!product || !product->AsioStreamingSwitch) {
        return;
    }
    URB urb;
    RtlZeroMemory(&urb, sizeof(urb));
    // Vendor device request with no data stage: value in wValue and zero in wIndex. The result of
    // SubmitUrbSync is ignored.
    UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_DEVICE, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST), 0, 0,
                          kStreamingSwitchRequest, value, 0, nullptr, nullptr, 0, nullptr);
    SubmitUrbSync(&urb);
}

// The step every request of an open starts with: the device lock is taken and the caller's open
// looked up; a file without one, or a request its own checks refuse, is invalid.
template <typename Body>
NTSTATUS CUsbAudioDevice::WithAsioOpen(PFILE_OBJECT file, BOOLEAN refused, Body body)
{
    // The lock is held across the body, so the body can call helpers that expect it. The refused
    // flag was computed by the caller before the lock was taken. A missing open and a refused
    // request both give STATUS_INVALID_PARAMETER.
    CMutexGuard guard(m_DeviceLock);
    AsioOpenContext* context = FindAsioContext(file);
    if (!context || refused) {
        return STATUS_INVALID_PARAMETER;
    }
    return body(context);
}

// ---- Opens --------------------------------------------------------------------------------------

NTSTATUS CUsbAudioDevice::AsioOpen(PFILE_OBJECT file)
{
    PAGED_CODE();
    CMutexGuard guard(m_DeviceLock);
    // Zeroed pool leaves Started, PlaybackMode and both event pointers at zero until later
    // requests set them.
    auto* context =
        static_cast<AsioOpenContext*>(AllocateZeroedPool(NonPagedPoolNx, sizeof(AsioOpenContext), kAsioTag));
    if (!context) {
        // An allocation failure is reported as STATUS_UNSUCCESSFUL, not as insufficient resources.
        return STATUS_UNSUCCESSFUL;
    }
    context->FileObject = file;
    // A new open starts from the device-wide type, latency and rate. The type is the active one,
    // not the pending one.
    context->SampleType = m_AsioActiveSampleType;
    context->LatencyIndex = m_AsioLatencyIndex;
    context->SampleRate = m_AsioSampleRate;
    InsertTailList(&m_AsioContexts, &context->Links);
    return STATUS_SUCCESS;
}

NTSTATUS CUsbAudioDevice::AsioClose(PFILE_OBJECT file)
{
    PAGED_CODE();
    CMutexGuard guard(m_DeviceLock);
    AsioOpenContext* context = FindAsioContext(file);
    if (!context) {
        return STATUS_UNSUCCESSFUL;
    }
    // A host that closes (or dies) without stopping and disposing leaves nothing behind.
    if (context->Started) {
        AsioSuspend();
        AsioDisposeBuffers(file);
    }
    if (context->BufferSwitchEvent) {
        PKEVENT event = context->BufferSwitchEvent;
        {
            CSpinLockGuard asio(&m_AsioLock);
            context->BufferSwitchEvent = nullptr;
        }
        ObDereferenceObject(event);
    }
    // Releases buffer ownership if this open still holds it, so another open can create buffers.
    if (m_AsioActiveContext == context) {
        m_AsioActiveContext = nullptr;
        m_AsioBuffersActive = 0;
    }
    // A stop parked for this file is completed as cancelled, because its open is going away.
    if (PIRP parked = TakeDeferredAsioIrp(file)) {
        CompleteCancelled(parked);
    }
    // The pending sample type becomes the active one once no open owns the buffers.
    if (!m_AsioActiveContext) {
        ULONG type = m_AsioPendingSampleType;
        AccessSetting(m_FunctionalDevice, SettingsWrite, &type, sizeof(type), u"ASIOMLDataBitDepth");
        m_AsioActiveSampleType = type;
    }
    if (context->ResetEvent) {
        ObDereferenceObject(context->ResetEvent);
    }
    // The record is unlinked and freed last, after each reference to it above has been dropped.
    RemoveEntryList(&context->Links);
    FreePool(context);
    return STATUS_SUCCESS;
}

// ---- Queries ------------------------------------------------------------------------------------

NTSTATUS CUsbAudioDevice::AsioGetDeviceName(PFILE_OBJECT file, PCHAR buffer, PULONG length)
{
    PAGED_CODE();
    return WithAsioOpen(file, !length, [&](AsioOpenContext*) -> NTSTATUS {
        // 128 chars; one is kept for the terminator.
        CHAR name[kNameStringBytes / sizeof(WCHAR)] = {};
        if (m_ProductIndex) {
            auto* text =
                static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, kNameStringBytes + sizeof(WCHAR), kAsioTag));
            if (!text) {
                return STATUS_INSUFFICIENT_RESOURCES;
            }
            NTSTATUS status = ReadStringDescriptor(m_ProductIndex, text, kNameStringBytes);
            if (!NT_SUCCESS(status)) {
                FreePool(text);
                return status;
            }
            // bLength bounds the text; trailing blanks are not part of the name.
            ULONG characters = text[0] > 2 ? (text[0] - 2) / sizeof(WCHAR) : 0;
            auto* units = reinterpret_cast<const WCHAR*>(text + 2);
            while (characters > 0 && units[characters - 1] == u' ') {
                --characters;
            }
            // The host shows the name in the ANSI code page: convert, do not cut to ASCII.
            ULONG written = 0;
            // The output limit is one byte short of the array, leaving room for the terminator
            // written at name[written].
            status = RtlUnicodeToMultiByteN(name, sizeof(name) - 1, &written, units, characters * sizeof(WCHAR));
            FreePool(text);
            if (!NT_SUCCESS(status)) {
                return status;
            }
            name[written] = '\0';
        } else {
            RtlStringCbCopyA(name, sizeof(name), kBuiltInName);
        }
        // Needed size includes the terminator: a 10-character name needs 11 bytes.
        const ULONG needed = static_cast<ULONG>(strlen(name)) + 1;
        const ULONG offered = *length;
        *length = needed;
        if (offered == 0) {
            return STATUS_BUFFER_OVERFLOW;
        }
        // A nonzero length with a null buffer is treated as too small, not as a size query.
        if (offered < needed || !buffer) {
            return STATUS_BUFFER_TOO_SMALL;
        }
        RtlCopyMemory(buffer, name, needed);
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbAudioDevice::AsioGetChannelCounts(PFILE_OBJECT file, PVOID record, ULONG length)
{
    PAGED_CODE();
    // The record must be exactly 16 bytes. Engines counts each ASIO engine, even one with no
    // channels in this open's mode.
    return WithAsioOpen(file, !record || length != kChannelCountsBytes, [&](AsioOpenContext* context) -> NTSTATUS {
        ChannelCountsRecord counts = {};
        for (ULONG i = 0; PSTREAMENGINE engine = NextAsioEngine(&i, GetEngineCount()); ++i) {
            ++counts.Engines;
            const ULONG channels = AsioChannelCount(engine, context->PlaybackMode);
            (engine->IsCapture() ? counts.Inputs : counts.Outputs) += channels;
        }
        RtlCopyMemory(record, &counts, sizeof(counts));
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbAudioDevice::AsioGetChannelInfo(PFILE_OBJECT file, PVOID record, ULONG length)
{
    PAGED_CODE();
    // Channel indices are counted per direction across the ASIO engines in index order. Example:
    // output engines of 2 and 8 channels; channel 5 is past the first (0–1), so it falls in the
    // second at local index 5 - 2 = 3 and is named "<engine>_03 ch".
    return WithAsioOpen(file, !record || length != kChannelInfoBytes, [&](AsioOpenContext* context) -> NTSTATUS {
        ChannelInfoRecord info;
        RtlCopyMemory(&info, record, sizeof(info));
        if (info.Channel < 0) {
            return STATUS_INVALID_PARAMETER;
        }
        const ULONG wanted = static_cast<ULONG>(info.Channel);
        const ULONG isInput = info.IsInput ? 1 : 0;
        ULONG first = 0;
        for (ULONG i = 0; PSTREAMENGINE engine = NextAsioEngine(&i, GetEngineCount()); ++i) {
            // Engines of the other direction neither match nor advance the running first index.
            if ((engine->IsCapture() ? 1u : 0u) != isInput) {
                continue;
            }
            const ULONG channels = AsioChannelCount(engine, context->PlaybackMode);
            if (wanted < first + channels) {
                WCHAR engineName[kEngineNameChars] = {};
                engine->GetName(engineName);
                engineName[kEngineNameChars - 1] = 0;
                RtlZeroMemory(info.Name, sizeof(info.Name));
                RtlStringCbPrintfA(info.Name, sizeof(info.Name), "%ws_%02d ch", engineName, wanted - first);
                // Reports whether any buffers exist, not whether this channel was selected.
                info.IsActive = m_AsioBuffersActive ? 1 : 0;
                info.Group = 0;
                // DSD mode reports a fixed DSD type. Other modes report the active type, not the
                // pending one.
                info.SampleType =
                    context->PlaybackMode == AsioModeDsd ? ULONG(AsioDSDInt8MSB1) : m_AsioActiveSampleType;
                RtlCopyMemory(record, &info, sizeof(info));
                return STATUS_SUCCESS;
            }
            first += channels;
        }
        // A channel past every engine of the direction is invalid.
        return STATUS_INVALID_PARAMETER;
    });
}

NTSTATUS CUsbAudioDevice::AsioGetActiveState(PFILE_OBJECT file, PULONG active)
{
    PAGED_CODE();
    return WithAsioOpen(file, !active, [&](AsioOpenContext*) -> NTSTATUS {
        *active = m_AsioBuffersActive;
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbAudioDevice::AsioGetSampleTypes(PFILE_OBJECT file, PVOID record, PULONG length)
{
    PAGED_CODE();
    return WithAsioOpen(file, !length, [&](AsioOpenContext* context) -> NTSTATUS {
        // The types every ASIO-capable engine offers, in the listing order.
        BOOLEAN offered[kAsioMaxSampleTypes];
        // Starts with every type set and ANDs in each engine's result, leaving only the types all
        // ASIO engines offer.
        for (BOOLEAN& o : offered) {
            o = TRUE;
        }
        ULONG engines = 0;
        for (ULONG i = 0; PSTREAMENGINE engine = NextAsioEngine(&i, GetEngineCount()); ++i) {
            ++engines;
            for (ULONG t = 0; t < kAsioMaxSampleTypes; ++t) {
                const BOOLEAN found = EngineOffersFormat(engine, [t](const EngineFormat& format) {
                    // The ordering table decides both which types are tested and the order they
                    // appear in the answer.
                    return AsioSampleTypeOfFormat(format) == kAsioSampleTypeOrder[t];
                });
                offered[t] = offered[t] && found;
            }
        }
        if (engines == 0) {
            return STATUS_INVALID_PARAMETER;
        }
        ULONG types[kAsioMaxSampleTypes];
        ULONG count = 0;
        for (ULONG t = 0; t < kAsioMaxSampleTypes; ++t) {
            if (offered[t]) {
                types[count++] = kAsioSampleTypeOrder[t];
            }
        }
        // Layout: the pending type, the count, then the types. Example: 3 types need 2*4 + 3*4 =
        // 20 bytes.
        const ULONG needed = 2 * sizeof(ULONG) + count * sizeof(ULONG);
        NTSTATUS status = CheckRecordLength(record, length, needed);
        if (!NT_SUCCESS(status)) {
            // A short list also learns the size it needs.
            if (status == STATUS_BUFFER_TOO_SMALL) {
                *length = needed;
            }
            return status;
        }
        auto* out = static_cast<PULONG>(record);
        out[0] = m_AsioPendingSampleType;
        out[1] = count;
        RtlCopyMemory(out + 2, types, count * sizeof(ULONG));
        // Reading the list also sets this open's type to the pending one.
        context->SampleType = m_AsioPendingSampleType;
        *length = needed;
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbAudioDevice::AsioGetBufferSizes(PFILE_OBJECT file, PVOID record, PULONG length)
{
    PAGED_CODE();
    return WithAsioOpen(file, !length, [&](AsioOpenContext* context) -> NTSTATUS {
        // Same size query as the sample types, but a short record gets no size back.
        NTSTATUS status = CheckRecordLength(record, length, kBufferSizesBytes);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        // The open's latency index is synced to the device-wide one each time it asks.
        context->LatencyIndex = m_AsioLatencyIndex;
        auto* out = static_cast<PULONG>(record);
        out[0] = m_AsioLatencyIndex;
        out[1] = kAsioLatencyCount;
        RtlCopyMemory(out + 2, kAsioLatencyMs, sizeof(kAsioLatencyMs));
        *length = kBufferSizesBytes;
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbAudioDevice::AsioGetBufferSize(PFILE_OBJECT file, PVOID record)
{
    PAGED_CODE();
    return WithAsioOpen(file, !record, [&](AsioOpenContext* context) -> NTSTATUS {
        context->LatencyIndex = m_AsioLatencyIndex;
        ULONG sizes[2] = {};
        // The two values come from AsioBufferSize for the open's own rate and mode at the
        // device-wide latency.
        AsioBufferSize(context->SampleRate, context->PlaybackMode, kAsioLatencyMs[m_AsioLatencyIndex], &sizes[0],
                       &sizes[1]);
        RtlCopyMemory(record, sizes, sizeof(sizes));
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbAudioDevice::AsioGetSampleRate(PFILE_OBJECT file, PULONG rate)
{
    PAGED_CODE();
    return WithAsioOpen(file, !rate, [&](AsioOpenContext*) -> NTSTATUS {
        *rate = m_AsioSampleRate;
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbAudioDevice::AsioGetLatencies(PFILE_OBJECT file, PVOID record)
{
    PAGED_CODE();
    return WithAsioOpen(file, !record, [&](AsioOpenContext* context) -> NTSTATUS {
        ULONG latencies[4] = {};
        // Four values for the open's rate and mode. The record is written only on success.
        NTSTATUS status = AsioLatencies(context->SampleRate, context->PlaybackMode, m_AsioLatencyIndex, latencies);
        if (NT_SUCCESS(status)) {
            RtlCopyMemory(record, latencies, sizeof(latencies));
        }
        return status;
    });
}

NTSTATUS CUsbAudioDevice::AsioGetPlaybackMode(PFILE_OBJECT file, PULONG mode)
{
    PAGED_CODE();
    return WithAsioOpen(file, !mode, [&](AsioOpenContext* context) -> NTSTATUS {
        *mode = context->PlaybackMode;
        return STATUS_SUCCESS;
    });
}

// ---- Settings -----------------------------------------------------------------------------------

NTSTATUS CUsbAudioDevice::AsioSetResetEvent(PFILE_OBJECT file, PHANDLE handle)
{
    PAGED_CODE();
    return WithAsioOpen(file, !handle, [&](AsioOpenContext* context) -> NTSTATUS {
        // One reset event per open. A second one is refused until AsioReleaseResetEvent drops the
        // first.
        if (context->ResetEvent) {
            return STATUS_INVALID_PARAMETER;
        }
        return ReferenceUserEvent(*handle, &context->ResetEvent);
    });
}

NTSTATUS CUsbAudioDevice::AsioReleaseResetEvent(PFILE_OBJECT file)
{
    PAGED_CODE();
    return WithAsioOpen(file, FALSE, [&](AsioOpenContext* context) -> NTSTATUS {
        if (!context->ResetEvent) {
            return STATUS_INVALID_PARAMETER;
        }
        ObDereferenceObject(context->ResetEvent);
        context->ResetEvent = nullptr;
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbAudioDevice::AsioSetSampleType(PFILE_OBJECT file, ULONG sampleType)
{
    PAGED_CODE();
    // Only types with a buffer layout: anything else would size no buffer and be stored.
    return WithAsioOpen(file, !AsioIsPcmSampleType(sampleType), [&](AsioOpenContext* context) -> NTSTATUS {
        context->SampleType = sampleType;
        m_AsioPendingSampleType = sampleType;
        SignalResetEvents();
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbAudioDevice::AsioSetLatency(PFILE_OBJECT file, ULONG latencyIndex)
{
    PAGED_CODE();
    return WithAsioOpen(file, !AsioIsValidLatencyIndex(latencyIndex), [&](AsioOpenContext* context) -> NTSTATUS {
        context->LatencyIndex = latencyIndex;
        // Latency is device-wide and stored in the settings at once. Buffers already created keep
        // their sizes until the host rebuilds after the reset event.
        m_AsioLatencyIndex = latencyIndex;
        AccessSetting(m_FunctionalDevice, SettingsWrite, &latencyIndex, sizeof(latencyIndex), u"ASIOMLDataLatency");
        SignalResetEvents();
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbAudioDevice::AsioCanSampleRate(PFILE_OBJECT file, PULONG rate)
{
    PAGED_CODE();
    return WithAsioOpen(file, !rate, [&](AsioOpenContext* context) -> NTSTATUS {
        const ULONG mode = context->PlaybackMode;
        const ULONG wanted = *rate;
        // Succeeds only when every ASIO engine has a format of this open's mode that offers the
        // rate. No ASIO engine at all gives STATUS_INVALID_PARAMETER.
        return EveryAsioEngineOffers(
            [mode, wanted](const EngineFormat& format) { return AsioFormatOffersRate(format, mode, wanted); });
    });
}

NTSTATUS CUsbAudioDevice::AsioSetSampleRate(PFILE_OBJECT file, PULONG rate)
{
    PAGED_CODE();
    return WithAsioOpen(file, !rate, [&](AsioOpenContext* context) -> NTSTATUS {
        // The rate must first suit the mode, before any engine is consulted.
        if (!AsioRateSuitsMode(*rate, context->PlaybackMode)) {
            return STATUS_INVALID_PARAMETER;
        }
        // Called with the device lock already held, so WithAsioOpen takes that lock a second time
        // on this thread.
        NTSTATUS status = AsioCanSampleRate(file, rate);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        ULONG value = *rate;
        // While buffers exist, the open keeps the rate they were sized for. The new rate goes to
        // the device and the settings, and the reset events ask the host to rebuild.
        if (!context->Started) {
            context->SampleRate = value;
        }
        m_AsioSampleRate = value;
        AccessSetting(m_FunctionalDevice, SettingsWrite, &value, sizeof(value), u"ASIOMLSampleRate");
        if (context->Started) {
            SignalResetEvents();
        }
        return STATUS_SUCCESS;
    });
}

NTSTATUS CUsbAudioDevice::AsioCanPlaybackMode(PFILE_OBJECT file, PULONG mode)
{
    PAGED_CODE();
    return WithAsioOpen(file, !mode, [&](AsioOpenContext*) -> NTSTATUS {
        const ULONG wanted = *mode;
        // Each ASIO engine must offer at least one format of the wanted mode.
        return EveryAsioEngineOffers(
            [wanted](const EngineFormat& format) { return AsioFormatIsOfMode(format, wanted); });
    });
}

NTSTATUS CUsbAudioDevice::AsioSetPlaybackMode(PFILE_OBJECT file, PULONG mode)
{
    PAGED_CODE();
    // The lock covers both the check and the write, so the mode cannot change between them.
    // AsioCanPlaybackMode takes it again on this thread.
    CMutexGuard guard(m_DeviceLock);
    NTSTATUS status = AsioCanPlaybackMode(file, mode);
    if (NT_SUCCESS(status)) {
        // Success implies the open was found, so the lookup here does not return nullptr.
        FindAsioContext(file)->PlaybackMode = *mode;
    }
    return status;
}

// ---- Buffers ------------------------------------------------------------------------------------

NTSTATUS CUsbAudioDevice::AllocateAsioBuffer(AsioOpenContext* context, ULONG index, PSTREAMENGINE engine)
{
    // Runs under the device lock from AsioCreateBuffers, once per ASIO engine, in ascending engine
    // index.
    const ULONG mode = context->PlaybackMode;
    const ULONG channels = AsioChannelCount(engine, mode);
    const ULONG ringBytes =
        AsioRingBytes(context->SampleRate, mode, AsioBytesPerFrame(channels, context->SampleType, mode));
    // A zero size, for example from an engine with no channels in the mode, refuses the whole
    // creation.
    if (ringBytes == 0) {
        return STATUS_INVALID_PARAMETER;
    }
    // Header and ring share one allocation, so one MDL maps both into the host.
    const ULONG blockBytes = kAsioBufferHeaderBytes + ringBytes;
    auto* state = static_cast<AsioBufferState*>(AllocateZeroedPool(NonPagedPoolNx, blockBytes, kAsioTag));
    if (!state) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    if (mode == AsioModeDsd) {
        // A DSD ring starts out with the idle pattern instead of zeros.
        RtlFillMemory(state->Data, ringBytes, kAsioDsdIdleFill);
    }
    PMDL mdl = IoAllocateMdl(state, blockBytes, FALSE, FALSE, nullptr);
    if (!mdl) {
        FreePool(state);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Nonpaged pool needs no probing; the MDL is built straight from the allocation.
    MmBuildMdlForNonPagedPool(mdl);
    // Maps into the process of the current request (the host), cached and not executable.
    PVOID user =
        MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, HighPagePriority | MdlMappingNoExecute);
    if (!user) {
        IoFreeMdl(mdl);
        FreePool(state);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    const BOOLEAN capture = engine->IsCapture() ? TRUE : FALSE;
    // The engine's first channel among the ASIO channels of its direction.
    ULONG first = 0;
    // Sums the channels of earlier entries with buffers in the same direction. Those were filled
    // earlier in this pass. Example: capture engines at 0 (2 ch) and 2 (4 ch) give engine 2 a
    // first channel of 2.
    for (ULONG i = 0; i < index; ++i) {
        if (m_AsioEngines[i].State && m_AsioEngines[i].Capture == capture) {
            first += m_AsioEngines[i].Channels;
        }
    }
    state->Direction = capture;
    state->ChannelCount = channels;
    state->FirstChannel = first;
    state->Size = ringBytes;
    AsioEngineEntry& entry = m_AsioEngines[index];
    // The entry is published under the spin lock that the transfer callback holds, so the callback
    // never sees a half-filled entry. The guard is held until return.
    CSpinLockGuard asio(&m_AsioLock);
    entry.State = state;
    entry.UserAddress = user;
    entry.Mdl = mdl;
    entry.RingBytes = ringBytes;
    entry.Channels = channels;
    entry.Capture = capture;
    entry.Selected = FALSE;
    entry.Signal = FALSE;
    return STATUS_SUCCESS;
}

VOID CUsbAudioDevice::ReleaseAsioBuffers()
{
    // Walks the whole table, not just m_AsioEngineCount, so entries left over from an earlier
    // engine count are released too.
    for (ULONG i = 0; i < m_AsioEngineEntries; ++i) {
        AsioEngineEntry& entry = m_AsioEngines[i];
        AsioBufferState* state;
        PMDL mdl;
        PVOID user;
        {
            // Pointers are taken and cleared under the spin lock, so the callback stops using the
            // ring; the unmap and frees happen after the lock is dropped.
            CSpinLockGuard asio(&m_AsioLock);
            state = entry.State;
            mdl = entry.Mdl;
            user = entry.UserAddress;
            entry.State = nullptr;
            entry.Mdl = nullptr;
            entry.UserAddress = nullptr;
            entry.RingBytes = 0;
            entry.Selected = FALSE;
            entry.Signal = FALSE;
        }
        if (user) {
            MmUnmapLockedPages(user, mdl);
        }
        if (mdl) {
            IoFreeMdl(mdl);
        }
        FreePool(state);
    }
}

NTSTATUS CUsbAudioDevice::AsioCreateBuffers(PFILE_OBJECT file, PVOID input, PVOID output, PULONG outputLength)
{
    PAGED_CODE();
    CMutexGuard guard(m_DeviceLock);
    AsioOpenContext* context = FindAsioContext(file);
    // A nonzero port status refuses creation before any ownership is taken.
    if (!context || CheckPortStatus() || !input || !output || !outputLength) {
        return STATUS_INVALID_PARAMETER;
    }
    // Only one open owns buffers at a time.
    if (m_AsioActiveContext && m_AsioActiveContext != context) {
        return STATUS_INVALID_PARAMETER;
    }
    // Buffers exist already: the host disposes them before it creates new ones.
    if (context->Started) {
        return STATUS_INVALID_PARAMETER;
    }
    // Ownership is claimed before anything is allocated. Every failure below gives it back and
    // releases the buffers.
    m_AsioActiveContext = context;
    m_AsioBuffersActive = 1;

    const auto* request = static_cast<const CreateBuffersInput*>(input);
    NTSTATUS status =
        AsioRateSuitsMode(context->SampleRate, context->PlaybackMode) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
    ULONG asioEngines = 0;
    if (NT_SUCCESS(status)) {
        // The engine count is capped at the table size, so no entry index goes past the table.
        m_AsioEngineCount = GetEngineCount() < m_AsioEngineEntries ? GetEngineCount() : m_AsioEngineEntries;
        // NextAsioEngine moves i to the engine's own index, so entry i always belongs to engine i.
        for (ULONG i = 0; NT_SUCCESS(status); ++i) {
            PSTREAMENGINE engine = NextAsioEngine(&i, m_AsioEngineCount);
            if (!engine) {
                break;
            }
            ++asioEngines;
            status = AllocateAsioBuffer(context, i, engine);
        }
    }
    if (NT_SUCCESS(status)) {
        // The selections are read before the output, which shares the request's buffer.
        m_AsioBufferFrames = request->BufferFrames;
        const ULONG selections = request->Selections;
        for (ULONG s = 0; s < selections; ++s) {
            const BOOLEAN capture = request->Selection[s].IsInput ? TRUE : FALSE;
            const ULONG channel = request->Selection[s].Channel;
            // A selection marks the engine whose channel range in that direction contains it.
            // Example: outputs of 2 channels (first 0) and 8 channels (first 2); output channel 4
            // selects the second engine.
            for (ULONG i = 0; i < m_AsioEngineCount; ++i) {
                AsioEngineEntry& entry = m_AsioEngines[i];
                if (entry.State && entry.Capture == capture && channel >= entry.State->FirstChannel &&
                    channel - entry.State->FirstChannel < entry.Channels) {
                    entry.Selected = TRUE;
                    entry.State->Selected = 1;
                }
            }
        }
        // The output must hold exactly one 64-bit address per ASIO engine.
        if (*outputLength != asioEngines * sizeof(ULONG64)) {
            status = STATUS_INVALID_PARAMETER;
        }
    }
    if (NT_SUCCESS(status)) {
        // Addresses go out in engine order, matching the channel numbering of the queries.
        auto* addresses = static_cast<PULONG64>(output);
        ULONG written = 0;
        for (ULONG i = 0; i < m_AsioEngineCount; ++i) {
            if (m_AsioEngines[i].State) {
                addresses[written++] = reinterpret_cast<ULONG_PTR>(m_AsioEngines[i].UserAddress);
            }
        }
        m_bAsioSuspended = FALSE;
        // The buffer switch follows the last selected capture engine, else the last selected.
        LONG signal = -1;
        for (ULONG i = 0; i < m_AsioEngineCount; ++i) {
            if (m_AsioEngines[i].Selected && m_AsioEngines[i].Capture) {
                signal = LONG(i);
            }
        }
        for (ULONG i = 0; signal < 0 && i < m_AsioEngineCount; ++i) {
            if (m_AsioEngines[m_AsioEngineCount - 1 - i].Selected) {
                signal = LONG(m_AsioEngineCount - 1 - i);
            }
        }
        // Exactly one engine drives the buffer switch. With no selection, none does and no buffer
        // switch event is ever set.
        if (signal >= 0) {
            CSpinLockGuard asio(&m_AsioLock);
            m_AsioEngines[signal].Signal = TRUE;
            m_AsioEngines[signal].State->SignalFlag = 1;
        }
        // On failure AsioOpenStreams has already unregistered its clients, and the block below
        // releases the buffers.
        status = AsioOpenStreams(context);
    }
    if (!NT_SUCCESS(status)) {
        m_AsioActiveContext = nullptr;
        m_AsioBuffersActive = 0;
        ReleaseAsioBuffers();
        return status;
    }
    // Started marks the open as holding live buffers, for AsioClose and AsioCreateBuffers.
    context->Started = 1;
    return STATUS_SUCCESS;
}

NTSTATUS CUsbAudioDevice::AsioDisposeBuffers(PFILE_OBJECT file)
{
    PAGED_CODE();
    return WithAsioOpen(file, FALSE, [&](AsioOpenContext* context) -> NTSTATUS {
        if (context != m_AsioActiveContext) {
            return STATUS_INVALID_PARAMETER;
        }
        // Buffers disposed while the streams still run: the streams stop first, so no transfer
        // touches a freed buffer.
        if (m_bAsioRunning) {
            AsioSuspend();
        }
        // Clients are unregistered before the rings are freed.
        AsioCloseStreams();
        ReleaseAsioBuffers();
        context->Started = 0;
        m_bAsioSuspended = FALSE;
        m_AsioBuffersActive = 0;
        m_AsioActiveContext = nullptr;
        return STATUS_SUCCESS;
    });
}

// ---- Streaming ----------------------------------------------------------------------------------

NTSTATUS CUsbAudioDevice::BuildAsioFormat(AsioOpenContext* context, ULONG index, EngineFormat* format)
{
    PSTREAMENGINE engine = nullptr;
    NTSTATUS status = GetEngine(index, &engine);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    EngineFormat wanted = {};
    // This format is only the key for the search. The engine's own matching format is what gets
    // returned.
    wanted.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wanted.Format.cbSize = WAVEFORMATEXTENSIBLE_EXTRA;
    wanted.Format.nChannels = static_cast<WORD>(m_AsioEngines[index].Channels);
    USHORT bits = 0, valid = 0;
    if (context->PlaybackMode == AsioModeDsd) {
        bits = valid = kAsioDsdBitsPerFormatSample;
        // A DSD format's rate is the bit rate divided by kAsioDsdBitsPerFormatSample.
        wanted.Format.nSamplesPerSec = context->SampleRate / kAsioDsdBitsPerFormatSample;
        wanted.SubFormat = KSDATAFORMAT_SUBTYPE_DSD;
    } else {
        // A sample type with no bit layout cannot be matched.
        if (!AsioFormatBits(context->SampleType, &bits, &valid)) {
            return STATUS_NO_MATCH;
        }
        wanted.Format.nSamplesPerSec = context->SampleRate;
        wanted.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    }
    wanted.Format.wBitsPerSample = bits;
    wanted.Samples.wValidBitsPerSample = valid;
    for (ULONG f = 0; f < engine->GetFormatCount(); ++f) {
        EngineFormat candidate = {};
        // The first format that matches channels, rate, container bits, valid bits and mode wins.
        if (NT_SUCCESS(engine->GetFormat(f, &candidate)) && candidate.Format.nChannels == wanted.Format.nChannels &&
            candidate.Format.nSamplesPerSec == wanted.Format.nSamplesPerSec &&
            candidate.Format.wBitsPerSample == bits && candidate.Samples.wValidBitsPerSample == valid &&
            AsioFormatIsOfMode(candidate, context->PlaybackMode)) {
            *format = candidate;
            // Side effect: the sample size is set from the container width, for example 24 bits
            // gives 3 bytes. AsioResetPositions can later override it.
            m_AsioBytesPerSample = candidate.Format.wBitsPerSample / 8;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_NO_MATCH;
}

NTSTATUS CUsbAudioDevice::AsioOpenStreams(AsioOpenContext* context)
{
    ULONG msPerUrb = 0, urbCount = 0;
    // URB length and count are planned from the duration of the host's buffer at the open's rate.
    AsioUrbPlan(AsioBufferMs(m_AsioBufferFrames, context->SampleRate, context->PlaybackMode), &msPerUrb, &urbCount);
    NTSTATUS status = STATUS_SUCCESS;
    for (ULONG i = 0; i < m_AsioEngineCount && NT_SUCCESS(status); ++i) {
        AsioEngineEntry& entry = m_AsioEngines[i];
        // Only selected engines get stream clients. Unselected ones keep their rings but never
        // stream.
        if (!entry.State || !entry.Selected) {
            continue;
        }
        EngineFormat format = {};
        status = BuildAsioFormat(context, i, &format);
        PSTREAMENGINE engine = nullptr;
        if (NT_SUCCESS(status)) {
            status = GetEngine(i, &engine);
        }
        CInterfaceRef<IUsbStream> usb;
        if (NT_SUCCESS(status)) {
            status = usb.Query(engine, IID_IUsbStream);
        }
        StreamClient* client = nullptr;
        if (NT_SUCCESS(status)) {
            status =
                usb->RegisterClient(kAsioClientType, &format, msPerUrb, urbCount, AsioEngineCallback, this, &client);
            // A success with no client is treated as failure.
            if (NT_SUCCESS(status) && !client) {
                status = STATUS_UNSUCCESSFUL;
            }
        }
        if (NT_SUCCESS(status)) {
            // Client is published under the spin lock, because the callback finds entries by it.
            CSpinLockGuard asio(&m_AsioLock);
            entry.Client = client;
        }
    }
    if (!NT_SUCCESS(status)) {
        // On a partial failure the clients already registered are unregistered.
        AsioCloseStreams();
    }
    return status;
}

VOID CUsbAudioDevice::AsioCloseStreams()
{
    for (ULONG i = 0; i < m_AsioEngineCount; ++i) {
        AsioEngineEntry& entry = m_AsioEngines[i];
        StreamClient* client = entry.Client;
        PSTREAMENGINE engine = nullptr;
        if (!client || !NT_SUCCESS(GetEngine(i, &engine))) {
            continue;
        }
        // The key is read before Client is cleared. Clearing under the lock makes the callback
        // stop matching this entry before the unregister.
        PVOID key = client->RegistrationHandle;
        {
            CSpinLockGuard asio(&m_AsioLock);
            entry.Client = nullptr;
        }
        CInterfaceRef<IUsbStream> usb(engine, IID_IUsbStream);
        if (usb) {
            usb->UnregisterClient(key);
        }
    }
}

NTSTATUS CUsbAudioDevice::AsioResume(AsioOpenContext* context)
{
    ULONG frame = 0;
    NTSTATUS status = STATUS_SUCCESS;
    // First pass: each selected client is activated. frame ends up holding the frame reported by
    // the last activation.
    for (ULONG i = 0; i < m_AsioEngineCount && NT_SUCCESS(status); ++i) {
        AsioEngineEntry& entry = m_AsioEngines[i];
        PSTREAMENGINE engine = nullptr;
        if (!entry.Selected || !entry.Client || !NT_SUCCESS(GetEngine(i, &engine))) {
            continue;
        }
        EngineFormat format = {};
        status = BuildAsioFormat(context, i, &format);
        CInterfaceRef<IUsbStream> usb;
        if (NT_SUCCESS(status)) {
            status = usb.Query(engine, IID_IUsbStream);
        }
        if (NT_SUCCESS(status)) {
            ULONG ms = 0;
            status = usb->ActivateClient(entry.Client->RegistrationHandle, &ms, &frame);
        }
    }
    // Any activation failure stops and deactivates all clients before returning.
    if (!NT_SUCCESS(status)) {
        DbgPrint("CUsbAudioDevice::AsioResume ActivateClient failed ntStatus = 0x%08x\n", status);
        AsioSuspend();
        return status;
    }
    // Capture first, so the buffer switch that follows capture finds its data.
    const ULONG startFrame = frame + kStartFrameLead;
    const BOOLEAN passes[] = {TRUE, FALSE};
    // Two passes: capture clients start first, then render. All start on the same frame.
    for (BOOLEAN capture : passes) {
        for (ULONG i = 0; i < m_AsioEngineCount; ++i) {
            AsioEngineEntry& entry = m_AsioEngines[i];
            PSTREAMENGINE engine = nullptr;
            if (!entry.Selected || !entry.Client || entry.Capture != capture || !NT_SUCCESS(GetEngine(i, &engine))) {
                continue;
            }
            CInterfaceRef<IUsbStream> usb(engine, IID_IUsbStream);
            ULONG ms = 0;
            // A failed start ends the pass for that direction. The StartClient status is not
            // returned.
            if (!usb || !NT_SUCCESS(usb->StartClient(entry.Client->RegistrationHandle, startFrame, &ms, nullptr))) {
                break;
            }
        }
    }
    // The running flag tells AsioDisposeBuffers to suspend first.
    m_bAsioRunning = TRUE;
    AsioStreamingSwitch(kStreamingOn);
    return STATUS_SUCCESS;
}

VOID CUsbAudioDevice::AsioSuspend()
{
    // Undoes AsioResume for each selected registered client: stop first, then deactivate. Also
    // used on resume failure, stop, dispose and close.
    for (ULONG i = 0; i < m_AsioEngineCount; ++i) {
        AsioEngineEntry& entry = m_AsioEngines[i];
        PSTREAMENGINE engine = nullptr;
        if (!entry.Selected || !entry.Client || !NT_SUCCESS(GetEngine(i, &engine))) {
            continue;
        }
        CInterfaceRef<IUsbStream> usb(engine, IID_IUsbStream);
        if (usb) {
            usb->StopClient(entry.Client->RegistrationHandle, nullptr);
            usb->DeactivateClient(entry.Client->RegistrationHandle);
        }
    }
    m_bAsioRunning = FALSE;
    // The switch request goes out only for products that enable it.
    AsioStreamingSwitch(kStreamingOff);
}

NTSTATUS CUsbAudioDevice::AsioStart(PFILE_OBJECT file, PHANDLE handle)
{
    PAGED_CODE();
    return WithAsioOpen(file, !handle, [&](AsioOpenContext* context) -> NTSTATUS {
        // Only the owner may start, and only once: a buffer switch event still held means a start
        // without a stop.
        if (context != m_AsioActiveContext || context->BufferSwitchEvent) {
            return STATUS_INVALID_PARAMETER;
        }
        PKEVENT event = nullptr;
        // The reference stays on the open until AsioStop or AsioClose, even if resuming fails.
        NTSTATUS status = ReferenceUserEvent(*handle, &event);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        // Positions first: the transfers that resuming sends at once read the ring from its start.
        AsioResetPositions(event);
        return AsioResume(context);
    });
}

NTSTATUS CUsbAudioDevice::AsioStop(PFILE_OBJECT file, PIRP irp)
{
    PAGED_CODE();
    CMutexGuard guard(m_DeviceLock);
    if (m_DevicePowerState != PowerDeviceD0) {
        // Powered down: the stop waits for the return to D0, where it is replayed.
        if (m_DeferredAsioIrp || !irp) {
            return STATUS_INVALID_PARAMETER;
        }
        // Parked cancellably: a host that gives up (or dies) gets its request back.
        irp->Tail.Overlay.DriverContext[0] = this;
        IoMarkIrpPending(irp);
        m_DeferredAsioIrp = irp;
        IoSetCancelRoutine(irp, CancelDeferredAsioIrp);
        // If Cancel was set before the routine was installed and clearing it succeeds, the cancel
        // routine never ran, so the stop is completed here.
        if (irp->Cancel && IoSetCancelRoutine(irp, nullptr)) {
            m_DeferredAsioIrp = nullptr;
            CompleteCancelled(irp);
        }
        return STATUS_PENDING;
    }
    AsioOpenContext* context = FindAsioContext(file);
    // Stop needs the owner with a running buffer switch event, that is, a start without a stop.
    if (!context || context != m_AsioActiveContext || !context->BufferSwitchEvent) {
        return STATUS_INVALID_PARAMETER;
    }
    PKEVENT event = context->BufferSwitchEvent;
    {
        // Cleared under the spin lock before the dereference, so the callback never signals a
        // released event.
        CSpinLockGuard asio(&m_AsioLock);
        context->BufferSwitchEvent = nullptr;
    }
    ObDereferenceObject(event);
    // When the suspended flag is set, the streams are already stopped; only the flag is cleared.
    if (m_bAsioSuspended) {
        m_bAsioSuspended = FALSE;
    } else {
        AsioSuspend();
    }
    // DSD rings get the stop pattern and PCM rings zeros, filled under the spin lock so the
    // callback never reads a half-filled ring.
    const UCHAR silence = context->PlaybackMode == AsioModeDsd ? kAsioDsdStopFill : 0;
    CSpinLockGuard asio(&m_AsioLock);
    for (ULONG i = 0; i < m_AsioEngineCount; ++i) {
        if (m_AsioEngines[i].State && m_AsioEngines[i].Selected) {
            RtlFillMemory(m_AsioEngines[i].State->Data, m_AsioEngines[i].RingBytes, silence);
        }
    }
    return STATUS_SUCCESS;
}

VOID CUsbAudioDevice::CancelDeferredAsioIrp(PDEVICE_OBJECT, PIRP irp)
{
    // The cancel spin lock is released first. The slot is then cleared only if it still holds this
    // request, so a newer parked stop is kept.
    IoReleaseCancelSpinLock(irp->CancelIrql);
    auto* self = static_cast<CUsbAudioDevice*>(irp->Tail.Overlay.DriverContext[0]);
    InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&self->m_DeferredAsioIrp), nullptr, irp);
    CompleteCancelled(irp);
}

PIRP CUsbAudioDevice::TakeDeferredAsioIrp(PFILE_OBJECT file)
{
    // A null file takes any parked stop; otherwise only one parked by that file.
    PIRP irp = m_DeferredAsioIrp;
    if (!irp || (file && IoGetCurrentIrpStackLocation(irp)->FileObject != file)) {
        return nullptr;
    }
    // Whoever clears the cancel routine owns the request; a cancel already running completes it.
    if (!IoSetCancelRoutine(irp, nullptr)) {
        return nullptr;
    }
    InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&m_DeferredAsioIrp), nullptr, irp);
    return irp;
}

// ---- Transfer routines --------------------------------------------------------------------------

VOID CUsbAudioDevice::AsioResetPositions(PKEVENT bufferSwitchEvent)
{
    // Runs under the spin lock, so no transfer reads positions while they are reset.
    CSpinLockGuard asio(&m_AsioLock);
    AsioOpenContext* context = m_AsioActiveContext;
    if (!context) {
        return;
    }
    const ULONG mode = context->PlaybackMode;
    // A type with no known size keeps the previous sample size, and DSD mode overrides it with the
    // fixed DSD size.
    if (const ULONG bytes = AsioBytesPerSample(context->SampleType)) {
        m_AsioBytesPerSample = bytes;
    }
    if (mode == AsioModeDsd) {
        m_AsioBytesPerSample = kAsioDsdBytesPerSample;
    }
    for (ULONG i = 0; i < m_AsioEngineCount; ++i) {
        AsioEngineEntry& entry = m_AsioEngines[i];
        if (entry.State) {
            // Every ring with a buffer is reset, not only the selected ones, using the host's
            // frame count and the open's rate.
            AsioResetRing(entry.State, entry.RingBytes, m_AsioBufferFrames, context->SampleRate, mode,
                          m_AsioBytesPerSample);
        }
    }
    // The event is published last, so no buffer switch is signalled before the positions are
    // reset.
    context->BufferSwitchEvent = bufferSwitchEvent;
}

VOID CUsbAudioDevice::AsioEngineCallback(PVOID callbackContext, PVOID argument1, PVOID)
{
    // Called by the stream for each client event, with the device as context. Everything past the
    // null checks runs under the spin lock.
    auto* self = static_cast<CUsbAudioDevice*>(callbackContext);
    auto* notification = static_cast<const EngineNotification*>(argument1);
    if (!self || !notification || !notification->Client) {
        return;
    }
    CSpinLockGuard asio(&self->m_AsioLock);
    AsioEngineEntry* entry = nullptr;
    for (ULONG i = 0; i < self->m_AsioEngineCount; ++i) {
        if (self->m_AsioEngines[i].Client == notification->Client) {
            entry = &self->m_AsioEngines[i];
            break;
        }
    }
    // Events from a client no longer in the table, from an entry without a ring, or from an
    // inactive client are dropped.
    if (!entry || !entry->State || !notification->Client->Active) {
        return;
    }
    switch (notification->Code) {
        case kNotifyTransferDone: {
            // Each completed transfer is counted in the shared header. Only the engine chosen to
            // signal wakes the host.
            ++entry->State->PacketCount;
            AsioOpenContext* context = self->m_AsioActiveContext;
            if (entry->Signal && context && context->BufferSwitchEvent) {
                KeSetEvent(context->BufferSwitchEvent, kBufferSwitchIncrement, FALSE);
            }
            break;
        }
        case kNotifyRenderFill:
            if (notification->Data.Buffer) {
                // Render: the stream's buffer is filled from the host's ring.
                AsioRingRead(entry->State, entry->RingBytes, notification->Data.Buffer, notification->Data.ByteCount);
            }
            break;
        case kNotifyCaptureData:
            if (notification->Data.Buffer) {
                // Capture: the stream's data is written into the host's ring.
                AsioRingWrite(entry->State, entry->RingBytes, notification->Data.Buffer, notification->Data.ByteCount);
            }
            break;
        default:
            break;
    }
}
