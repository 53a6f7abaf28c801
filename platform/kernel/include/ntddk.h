// The kernel services of <wdm.h>; the model has nothing beyond them.
#pragma once
#include "wdm.h"
