#include "DriverParts.h"

#include "Adapter.h"
#include "HalFactory.h"
#include "HalRavx.h"
#include "Hal417R.h"
#include "HalGade.h"
#include "HalMolk.h"
#include "HalTirp.h"
#include "HalUac10.h"
#include "HalUac20.h"
#include "MiniportCreators.h"

VOID InstallDriverParts()
{
    PAGED_CODE();
    RegisterUsbHalFactories();
    SetHalFactory(HalVariantRavx, CreateHalRAVX);
    SetHalFactory(HalVariantMolk, CreateHalMOLK);
    SetHalFactory(HalVariantTirp, CreateHalTIRP);
    SetHalFactory(HalVariant417R, CreateHal417R);
    SetHalFactory(HalVariantGade, CreateHalGADE);
    RegisterUac20HalFactory();
    SetMiniportCreators(CreateMiniportTopology, CreateMiniportWaveRT);
}
