#pragma once
// The composition of the driver-access object: its host and the feature-defaults table.
#include <vector>

#include "device/DriverInstance.h"

// From the application object; the driver-access object is made from it on first use.
DriverInstanceHost MakeDriverInstanceHost();

// Every feature's factory values, in the order they are written to an endpoint.
const std::vector<FeatureDefaultsRow>& FeatureDefaultsTable();
