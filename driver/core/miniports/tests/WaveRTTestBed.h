// A stream engine that is also its own USB stream, for the WaveRT miniport and stream tests:
// it offers fixed formats, keeps the one client the WaveRT stream registers and lets the test
// raise the notifications the isochronous stream would.
#pragma once
#include <portcls.h>

#include <vector>

#include "UsbStream.h"
#include "Unknown.h"
#include "StubStreamEngine.h"

namespace wavetest {

EngineFormat Pcm(WORD channels, DWORD rate, WORD containerBits, WORD validBits);

class FakeEngine : public drivertest::StubStreamEngine, public IUsbStream, public IUsbStreamDrm, public CUnknown {
public:
    FakeEngine(bool capture, ULONG endpointType);
    ~FakeEngine() override;
    DECLARE_STD_UNKNOWN();

    std::vector<EngineFormat> formats;
    std::vector<PAUDIOUNIT> pathUnits;  // one reference each
    StreamClient* client = nullptr;
    PCALLBACK_FUNCTION callback = nullptr;
    PVOID context = nullptr;
    ULONG lastContentId = 0;
    NTSTATUS startResult = STATUS_SUCCESS;

    // Raises a notification as the USB stream does; `owner` defaults to the registered client.
    void Notify(ULONG code, ULONG bytes, PVOID buffer = nullptr, StreamClient* owner = nullptr);
    void Timing(StreamClient* owner, bool ownFormat);

    // IStreamEngine
    ULONG IsCapture() override { return m_Capture; }
    ULONG GetEndpointType() override { return m_EndpointType; }
    NTSTATUS SetName(PCWSTR) override { return STATUS_SUCCESS; }
    NTSTATUS GetName(PWSTR name) override;
    ULONG GetFormatCount() override { return static_cast<ULONG>(formats.size()); }
    NTSTATUS GetFormat(ULONG index, EngineFormat* format) override;
    ULONG GetPathUnitCount() override { return static_cast<ULONG>(pathUnits.size()); }
    NTSTATUS GetPathUnit(ULONG index, PAUDIOUNIT* unit) override;
    NTSTATUS SetMiniportCreator(PMINIPORT_CREATOR, REFCLSID) override { return STATUS_SUCCESS; }
    NTSTATUS SetTopology(PUNKNOWN, PUNKNOWN) override { return STATUS_SUCCESS; }
    NTSTATUS UpdateWaveSubdevice(PDEVICE_OBJECT, PIRP, PUNKNOWN) override { return STATUS_SUCCESS; }
    NTSTATUS RemoveWaveSubdevice(PDEVICE_OBJECT, PIRP, PUNKNOWN) override { return STATUS_SUCCESS; }
    NTSTATUS MatchFormat(PWAVEFORMATEX format) override;
    NTSTATUS RegisterCallback(PCALLBACK_FUNCTION, PVOID, PVOID*) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS SetPowerState(DEVICE_POWER_STATE) override { return STATUS_SUCCESS; }

    // IUsbStream
    NTSTATUS RegisterClient(ULONG clientType, EngineFormat* format, ULONG msPerUrb, ULONG urbCount,
                            PCALLBACK_FUNCTION function, PVOID callbackContext, StreamClient** out) override;
    NTSTATUS UnregisterClient(PVOID key) override;
    NTSTATUS StartClient(PVOID key, ULONG startFrame, PULONG msPerUrb, PVOID sink) override;
    NTSTATUS StopClient(PVOID key, PVOID sink) override;
    NTSTATUS ActivateClient(PVOID key, PULONG msPerUrb, PULONG currentFrame) override;
    NTSTATUS DeactivateClient(PVOID key) override;
    NTSTATUS SelectInterface(UCHAR, StreamClient*) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS FreeIrps() override { return STATUS_SUCCESS; }
    NTSTATUS AbortPipe() override { return STATUS_SUCCESS; }
    NTSTATUS Restart() override { return STATUS_SUCCESS; }
    NTSTATUS SelectZeroBandwidth() override { return STATUS_SUCCESS; }
    NTSTATUS Prepare() override { return STATUS_SUCCESS; }
    NTSTATUS SubmitNextUrb() override { return STATUS_SUCCESS; }
    NTSTATUS SendStartUrb() override { return STATUS_SUCCESS; }
    NTSTATUS UrbComplete(PDEVICE_OBJECT, PIRP, IrpRecord*) override { return STATUS_SUCCESS; }
    NTSTATUS ErrorThread() override { return STATUS_SUCCESS; }
    NTSTATUS AllocateResources(StreamClient*, PULONG) override { return STATUS_SUCCESS; }
    NTSTATUS FreeResources() override { return STATUS_SUCCESS; }
    NTSTATUS Start(ULONG, UCHAR) override { return STATUS_SUCCESS; }
    NTSTATUS Stop() override { return STATUS_SUCCESS; }
    BOOLEAN IsAltSettingValid(UCHAR) override { return TRUE; }

    // IUsbStreamDrm
    NTSTATUS SetContentId(ULONG contentId, PDRMRIGHTS) override
    {
        lastContentId = contentId;
        return STATUS_SUCCESS;
    }

private:
    ULONG m_Capture;
    ULONG m_EndpointType;
};

// The port side of a stream: pages from the host heap.
class FakePortStream : public IPortWaveRTStream, public CUnknown {
public:
    FakePortStream() : CUnknown(nullptr) {}
    DECLARE_STD_UNKNOWN();
    PMDL AllocatePagesForMdl(PHYSICAL_ADDRESS, SIZE_T bytes) override;
    PMDL AllocateContiguousPagesForMdl(PHYSICAL_ADDRESS, PHYSICAL_ADDRESS, SIZE_T bytes) override
    {
        return AllocatePagesForMdl({}, bytes);
    }
    PVOID MapAllocatedPages(PMDL mdl, MEMORY_CACHING_TYPE) override;
    static PUCHAR Data(PMDL mdl);  // the memory behind one of this fake's MDLs
    VOID UnmapAllocatedPages(PVOID, PMDL) override { ++unmapped; }
    VOID FreePagesFromMdl(PMDL mdl) override;
    ULONG GetPhysicalPagesCount(PMDL) override { return 0; }
    PHYSICAL_ADDRESS GetPhysicalPageAddress(PMDL, ULONG) override { return {}; }
    int unmapped = 0;
    int freed = 0;
    std::vector<SIZE_T> requested;  // sizes asked of AllocatePagesForMdl
    SIZE_T limit = ~SIZE_T{0};      // larger requests find no memory
    SIZE_T shortBy = 0;             // the MDL describes this many bytes fewer than asked
};

}  // namespace wavetest
