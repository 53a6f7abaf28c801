// The processing steps of a stream engine as the test engines leave them: each succeeds and
// touches nothing, so a test engine names only what its tests look at.
#pragma once
#include "HalInterfaces.h"

namespace drivertest {

struct StubStreamEngine : public IStreamEngine {
    NTSTATUS UnregisterCallback(PVOID) override { return STATUS_SUCCESS; }
    NTSTATUS ProcessAll(PVOID, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS ProcessDspChain(PVOID, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS ProcessDspChainRaw(PVOID, ULONG, USHORT) override { return STATUS_SUCCESS; }
    NTSTATUS ProcessSinksA(PVOID, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS ProcessSinksAFloat(ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS ProcessSinksB(PVOID, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS ProcessSinksBFloat(ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS Init(ULONG) override { return STATUS_SUCCESS; }
};

}  // namespace drivertest
