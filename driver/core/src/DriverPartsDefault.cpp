// Builds that link only the core (its own tests) install their variants and miniports themselves
// before they load the driver: here DriverEntry installs nothing. The driver's final link
// (driver/DriverParts.cpp) provides the real routine, which takes precedence.
#include "DriverParts.h"

__attribute__((weak)) VOID InstallDriverParts() {}
