/*
 * Wraps the kernel callback-object API behind four helpers. CreateCallbackBus formats an object
 * name from a format string and an owner pointer, then creates a named callback object.
 * RegisterOnBus and UnregisterFromBus attach and detach listener functions. DeleteCallbackBus
 * drops the creator's reference. Each out pointer is left null after a failure or a release, so
 * callers can test it.
 */
#include "CallbackBus.h"

#include <ntstrsafe.h>

#include "DriverAlloc.h"

namespace {
constexpr SIZE_T kNameBufferBytes = 102;
constexpr SIZE_T kNameLimitBytes = 98;
}  // namespace

NTSTATUS CreateCallbackBus(PCALLBACK_OBJECT* bus, PCWSTR nameFormat, PVOID owner)
{
    *bus = nullptr;
    auto* name = static_cast<PWSTR>(AllocateZeroedPool(PagedPool, kNameBufferBytes, PoolTag("Temp")));
    if (!name) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // If the formatted name does not fit kNameLimitBytes, the print fails and no callback object
    // is created. The temporary buffer is freed on every path.
    NTSTATUS status = RtlStringCbPrintfW(name, kNameLimitBytes, nameFormat, owner);
    if (NT_SUCCESS(status)) {
        UNICODE_STRING objectName;
        RtlInitUnicodeString(&objectName, name);
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
        // Both flags are TRUE, so the object is created when absent and accepts more than one
        // registered function.
        status = ExCreateCallback(bus, &attributes, TRUE, TRUE);
        if (!NT_SUCCESS(status)) {
            *bus = nullptr;
        }
    }
    FreePool(name);
    return status;
}

VOID DeleteCallbackBus(PCALLBACK_OBJECT* bus)
{
    if (*bus) {
        ObDereferenceObject(*bus);
        *bus = nullptr;
    }
}

NTSTATUS UnregisterFromBus(PVOID handle)
{
    ExUnregisterCallback(handle);
    return STATUS_SUCCESS;
}

NTSTATUS RegisterOnBus(PCALLBACK_OBJECT bus, PCALLBACK_FUNCTION function, PVOID context, PVOID* handle)
{
    if (!bus || !handle) {
        return STATUS_UNSUCCESSFUL;
    }
    *handle = ExRegisterCallback(bus, function, context);
    return *handle ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}
