// Kernel callback objects that carry the driver's in-driver notifications. Each owner creates
// its own bus named after its address ("\Callback\AudioHalAddr%p", "\Callback\StreamEngineAddr%p",
// "\Callback\CyclicControlAddr%p") and dereferences it in its destructor.
#pragma once
#include <wdm.h>

// Creates (or opens) the bus "format % owner". The objects are not permanent, so a plug cycle
// leaves no named object behind.
NTSTATUS CreateCallbackBus(PCALLBACK_OBJECT* bus, PCWSTR nameFormat, PVOID owner);
VOID DeleteCallbackBus(PCALLBACK_OBJECT* bus);
NTSTATUS RegisterOnBus(PCALLBACK_OBJECT bus, PCALLBACK_FUNCTION function, PVOID context, PVOID* handle);
// Takes a listener RegisterOnBus put on a bus off it again.
NTSTATUS UnregisterFromBus(PVOID handle);
