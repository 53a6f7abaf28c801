#include "DriverParts.h"

#include "Adapter.h"
#include "HalFactory.h"
#include "HalRavx.h"
#include "HalUac10.h"
#include "MiniportCreators.h"

VOID InstallDriverParts()
{
    PAGED_CODE();
    RegisterUsbHalFactories();
    SetHalFactory(HalVariantRavx, CreateHalRAVX);
    SetMiniportCreators(CreateMiniportTopology, CreateMiniportWaveRT);
}
