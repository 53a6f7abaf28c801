// The hardware-abstraction variants and miniports the driver is built with; DriverEntry
// installs them before PortCls sees the driver.
#pragma once
#include <wdm.h>

VOID InstallDriverParts();
