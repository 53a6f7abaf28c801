/*
 * Runs the driver's two install steps: HAL factories, then miniport creators.
 */
#include "DriverParts.h"

#include "HalUac10.h"
#include "MiniportCreators.h"

VOID InstallDriverParts()
{
    RegisterUsbHalFactories();
    InstallMiniportCreators();
}
