#include "DriverParts.h"

#include "Adapter.h"
#include "HalUac10.h"
#include "MiniportCreators.h"

VOID InstallDriverParts()
{
    PAGED_CODE();
    RegisterUsbHalFactories();
    SetMiniportCreators(CreateMiniportTopology, CreateMiniportWaveRT);
}
