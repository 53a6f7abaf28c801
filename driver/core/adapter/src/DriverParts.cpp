/*
 * Registers the creation function of each hardware-abstraction variant in the table, then the
 * topology and WaveRT miniport creators. InstallDriverParts walks the table in order with
 * SetHalFactory, so a variant's creator can be looked up later by its variant tag. It is paged
 * code and must run at passive level.
 */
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

namespace {
// Pairs a variant tag with the function that builds that variant's hardware-abstraction object.
struct VariantFactory {
    HalVariant Variant;
    PHAL_FACTORY Factory;
};

// The hardware-abstraction variants this driver is built with.
const VariantFactory kVariantFactories[] = {
    {HalVariantUac10, CreateHalUAC10}, {HalVariantUac20, CreateHalUAC20}, {HalVariantRavx, CreateHalRAVX},
    {HalVariantMolk, CreateHalMOLK},   {HalVariantTirp, CreateHalTIRP},   {HalVariant417R, CreateHal417R},
    {HalVariantGade, CreateHalGADE},
};
}  // namespace

VOID InstallDriverParts()
{
    PAGED_CODE();
    for (const VariantFactory& entry : kVariantFactories) {
        SetHalFactory(entry.Variant, entry.Factory);
    }
    SetMiniportCreators(CreateMiniportTopology, CreateMiniportWaveRT);
}
