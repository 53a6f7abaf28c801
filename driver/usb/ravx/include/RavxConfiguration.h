// The rewrite of a RAVX device's configuration descriptor: the fixed layout loses the inputs,
// mixing paths and alternate settings its switches disable, before anything is built from it.
#pragma once
#include "RavxSwitches.h"

// Applies the switch implications (stored back into *switches), then rewrites the configuration
// in place; `length` is how many bytes of it are readable (its wTotalLength). Both totals are
// computed from the bytes written.
//   STATUS_UNSUCCESSFUL: 6- and 8-channel output both disabled, or no scratch memory; the
//     descriptor is unchanged.
//   STATUS_DEVICE_CONFIGURATION_ERROR: the descriptor is not the fixed layout (too short, or a
//     segment whose descriptors are not the expected ones); the descriptor is unchanged.
NTSTATUS RewriteRavxConfiguration(PUCHAR configuration, ULONG length, RavxSwitches* switches);

// TRUE when the configuration has the fixed layout, segment by segment.
BOOLEAN IsRavxLayout(const UCHAR* configuration, ULONG length);
