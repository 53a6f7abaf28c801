// The miniports StartDevice installs: one topology miniport per device and one WaveRT miniport
// per stream engine.
#pragma once
#include <portcls.h>

#include "HalInterfaces.h"

// The topology miniport of the device (class id and engine index ignored: one per device).
NTSTATUS CreateMiniportTopology(PUNKNOWN* unknown, REFCLSID classId, PUNKNOWN outerUnknown, POOL_TYPE poolType,
                                ULONG engineIndex = 0);

// The WaveRT miniport of the stream engine at `engineIndex` in the adapter's engine list.
NTSTATUS CreateMiniportWaveRT(PUNKNOWN* unknown, REFCLSID classId, PUNKNOWN outerUnknown, POOL_TYPE poolType,
                              ULONG engineIndex);
