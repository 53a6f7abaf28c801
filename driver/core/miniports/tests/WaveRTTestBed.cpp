/*
 * Implements the test doubles declared alongside. FakeEngine answers stream-engine queries from
 * its public formats and pathUnits vectors and holds at most one registered client, keeping that
 * client's callback and context so Notify and Timing can call back into the stream under test.
 * FakePortStream hands out heap blocks that pose as MDL-described pages and records requests,
 * unmaps and frees. A test fills formats and pathUnits, lets the stream register, then drives it
 * with Notify; every later client call must pass the client pointer as its key.
 */
#include "WaveRTTestBed.h"

#include "TestFormats.h"

#include <cstdlib>
#include <cstring>

namespace wavetest {

EngineFormat Pcm(WORD channels, DWORD rate, WORD containerBits, WORD validBits)
{
    EngineFormat f = drivertest::PcmFormat(channels, rate, containerBits, validBits);
    // Only stereo gets a channel mask, 3 (the front-left and front-right speaker bits); every
    // other channel count leaves the mask 0.
    f.dwChannelMask = channels == 2 ? 3 : 0;
    return f;
}

FakeEngine::FakeEngine(bool capture, ULONG endpointType)
    : CUnknown(nullptr), m_Capture(capture ? 1 : 0), m_EndpointType(endpointType)
{}

FakeEngine::~FakeEngine()
{
    // Each path unit holds one reference, released here; the client block is freed if it is still
    // registered.
    for (PAUDIOUNIT unit : pathUnits) {
        unit->Release();
    }
    std::free(client);
}

NTSTATUS FakeEngine::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IStreamEngine)) {
        return ReturnInterface(static_cast<IStreamEngine*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IUsbStream)) {
        return ReturnInterface(static_cast<IUsbStream*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IUsbStreamDrm)) {
        return ReturnInterface(static_cast<IUsbStreamDrm*>(this), object);
    }
    *object = nullptr;
    // Any other IID clears the out pointer and fails.
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS FakeEngine::GetName(PWSTR name)
{
    const char16_t text[] = u"SPKOut00";
    // The copy includes the terminating zero, 9 UTF-16 units or 18 bytes, so the caller's buffer
    // must hold at least that.
    std::memcpy(name, text, sizeof(text));
    return STATUS_SUCCESS;
}

NTSTATUS FakeEngine::GetFormat(ULONG index, EngineFormat* format)
{
    if (index >= formats.size()) {
        return STATUS_INVALID_PARAMETER;
    }
    *format = formats[index];
    return STATUS_SUCCESS;
}

NTSTATUS FakeEngine::GetPathUnit(ULONG index, PAUDIOUNIT* unit)
{
    if (index >= pathUnits.size()) {
        return STATUS_INVALID_PARAMETER;
    }
    *unit = pathUnits[index];
    return STATUS_SUCCESS;
}

NTSTATUS FakeEngine::MatchFormat(PWAVEFORMATEX format)
{
    for (const auto& f : formats) {
        // Only channel count, rate and container bits are compared; valid bits and the mask are
        // ignored, so the first format agreeing on those three accepts.
        if (f.Format.nChannels == format->nChannels && f.Format.nSamplesPerSec == format->nSamplesPerSec &&
            f.Format.wBitsPerSample == format->wBitsPerSample) {
            return STATUS_SUCCESS;
        }
    }
    return STATUS_NOT_SUPPORTED;
}

NTSTATUS FakeEngine::RegisterClient(ULONG clientType, EngineFormat* format, ULONG msPerUrb, ULONG urbCount,
                                    PCALLBACK_FUNCTION function, PVOID callbackContext, StreamClient** out)
{
    if (client) {
        // A second registration while a client is held is refused until UnregisterClient frees the
        // first.
        return STATUS_DEVICE_BUSY;
    }
    client = static_cast<StreamClient*>(std::calloc(1, sizeof(StreamClient)));
    client->ClientType = clientType;
    // The handle is the client's own address, which is the key UnregisterClient and the other
    // client calls compare against.
    client->RegistrationHandle = client;
    client->MsPerUrb = msPerUrb;
    client->UrbCount = urbCount;
    client->Format = *format;
    callback = function;
    context = callbackContext;
    *out = client;
    return STATUS_SUCCESS;
}

NTSTATUS FakeEngine::UnregisterClient(PVOID key)
{
    // The key must be the registered client pointer; the context is kept, only the callback is
    // cleared.
    if (!client || key != client) {
        return STATUS_UNSUCCESSFUL;
    }
    std::free(client);
    client = nullptr;
    callback = nullptr;
    return STATUS_SUCCESS;
}

NTSTATUS FakeEngine::ActivateClient(PVOID key, PULONG msPerUrb, PULONG currentFrame)
{
    if (!client || key != client) {
        return STATUS_INVALID_PARAMETER;
    }
    *msPerUrb = client->MsPerUrb;
    *currentFrame = 100;
    return STATUS_SUCCESS;
}

NTSTATUS FakeEngine::StartClient(PVOID key, ULONG, PULONG, PVOID)
{
    if (!client || key != client) {
        return STATUS_INVALID_PARAMETER;
    }
    // A test sets startResult to make the start fail before any notification is sent or the client
    // marked active.
    if (!NT_SUCCESS(startResult)) {
        return startResult;
    }
    // The format-change notification goes out before Active is set, so the callback still sees the
    // client inactive.
    Timing(client, true);
    client->Active = 1;
    return STATUS_SUCCESS;
}

NTSTATUS FakeEngine::StopClient(PVOID key, PVOID)
{
    if (!client || key != client) {
        return STATUS_INVALID_PARAMETER;
    }
    client->Active = 0;
    return STATUS_SUCCESS;
}

NTSTATUS FakeEngine::DeactivateClient(PVOID key)
{
    // Only checks the key; no state changes.
    return client && key == client ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

void FakeEngine::Notify(ULONG code, ULONG bytes, PVOID buffer, StreamClient* owner)
{
    if (!callback) {
        return;
    }
    EngineNotification n = {};
    n.Client = owner ? owner : client;
    n.Code = code;
    // A transfer-done notification carries only a byte count; every other code carries the buffer
    // and its byte count.
    if (code == kNotifyTransferDone) {
        n.Done.ByteCount = bytes;
    } else {
        n.Data.Buffer = buffer;
        n.Data.ByteCount = bytes;
    }
    KIRQL irql;
    // The callback runs at DISPATCH_LEVEL, then the caller's IRQL is restored.
    KeRaiseIrql(DISPATCH_LEVEL, &irql);
    callback(context, &n, nullptr);
    KeLowerIrql(irql);
}

void FakeEngine::Timing(StreamClient* owner, bool ownFormat)
{
    if (!callback) {
        return;
    }
    EngineNotification n = {};
    n.Client = owner;
    n.Code = kNotifyFormatChange;
    // The own-format flag is ORed into the ms-per-URB value. Unlike Notify, this runs at the
    // caller's IRQL.
    n.Timing.MsPerUrb = owner->MsPerUrb | (ownFormat ? kNotifyOwnFormat : 0);
    callback(context, &n, nullptr);
}

namespace {
// An MDL header followed by its data; allocating sizeof(FakePages) plus the request gives at least
// that many data bytes.
struct FakePages {
    MDL mdl;
    UCHAR data[1];
};
}  // namespace

NTSTATUS FakePortStream::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IPortWaveRTStream)) {
        return ReturnInterface(static_cast<IPortWaveRTStream*>(this), object);
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
}

PMDL FakePortStream::AllocatePagesForMdl(PHYSICAL_ADDRESS, SIZE_T bytes)
{
    requested.push_back(bytes);
    // The size is recorded even when the request is refused for exceeding limit.
    if (bytes > limit) {
        return nullptr;
    }
    auto* pages = static_cast<FakePages*>(std::calloc(1, sizeof(FakePages) + bytes));
    // For example, 4096 bytes asked with shortBy 16 gives an MDL claiming 4080, while the data
    // block still holds the full 4096.
    pages->mdl.ByteCount = static_cast<ULONG>(bytes - shortBy);
    return &pages->mdl;
}

// Valid only for MDLs this class allocated, since it steps back from the mdl member to its
// FakePages.
PUCHAR FakePortStream::Data(PMDL mdl) { return CONTAINING_RECORD(mdl, FakePages, mdl)->data; }

PVOID FakePortStream::MapAllocatedPages(PMDL mdl, MEMORY_CACHING_TYPE) { return Data(mdl); }

VOID FakePortStream::FreePagesFromMdl(PMDL mdl)
{
    // Counted before freeing, so tests can check every allocated MDL was released.
    ++freed;
    std::free(CONTAINING_RECORD(mdl, FakePages, mdl));
}

}  // namespace wavetest
