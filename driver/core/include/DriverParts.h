// The hardware-abstraction variants and miniports the driver is built with. DriverEntry installs
// them; the driver's final link provides this routine, and a build of the core alone gets one
// that installs nothing.
#pragma once
#include <wdm.h>

VOID InstallDriverParts();
