// The whole signal-processing kit.
#pragma once
#include "ippcore.h"
#include "ipps.h"
#include "ipptypes.h"
