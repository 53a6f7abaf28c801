// Static tables of the ASIO interface.
#include "AsioRules.h"

const ULONG kAsioLatencyMs[kAsioLatencyCount] = {4, 6, 8, 10, 20, 30, 40, 50};

const ULONG kAsioSampleTypeOrder[kAsioMaxSampleTypes] = {AsioInt16LSB, AsioInt24LSB, AsioInt32LSB16, AsioInt32LSB24,
                                                         AsioInt32LSB};
