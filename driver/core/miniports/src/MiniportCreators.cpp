/*
 * Hands the topology and WaveRT miniport factories to SetMiniportCreators in one call.
 */
#include "MiniportCreators.h"

VOID InstallMiniportCreators() { SetMiniportCreators(CreateMiniportTopology, CreateMiniportWaveRT); }
