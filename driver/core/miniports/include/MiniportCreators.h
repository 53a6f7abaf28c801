// The miniports StartDevice installs: one topology miniport per device and one WaveRT miniport
// per stream engine.
#pragma once
#include <portcls.h>

#include <type_traits>

#include "Adapter.h"

// The topology miniport of the device (class id ignored).
NTSTATUS CreateMiniportTopology(PUNKNOWN* unknown, REFCLSID classId, PUNKNOWN outerUnknown, POOL_TYPE poolType);
// The same with the engine-index argument of the creator type (ignored: one topology per device).
NTSTATUS CreateMiniportTopology(PUNKNOWN* unknown, REFCLSID classId, PUNKNOWN outerUnknown, POOL_TYPE poolType,
                                ULONG engineIndex);

// The WaveRT miniport of the stream engine at `engineIndex` in the adapter's engine list.
NTSTATUS CreateMiniportWaveRT(PUNKNOWN* unknown, REFCLSID classId, PUNKNOWN outerUnknown, POOL_TYPE poolType,
                              ULONG engineIndex);

// Hands both creators to StartDevice (called from DriverEntry). A WaveRT miniport must know its
// engine, so this needs a creator type that carries the engine index; with one that does not,
// nothing is installed and STATUS_NOT_SUPPORTED is returned.
template <typename Creator = PMINIPORT_CREATOR>
NTSTATUS InstallMiniportCreators()
{
    if constexpr (std::is_invocable_v<Creator, PUNKNOWN*, REFCLSID, PUNKNOWN, POOL_TYPE, ULONG>) {
        Creator topology = CreateMiniportTopology;
        Creator waveRT = CreateMiniportWaveRT;
        SetMiniportCreators(topology, waveRT);
        return STATUS_SUCCESS;
    } else {
        return STATUS_NOT_SUPPORTED;
    }
}
