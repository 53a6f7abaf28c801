// The endpoint-type list the terminal and endpoint-type nodes both keep: a pool copy of 1 to
// kMaxTerminalTypes type codes.
#pragma once
#include "ControlInterfaces.h"
#include "DriverAlloc.h"

// Pool tag of the terminal nodes' type lists, jack records and listener lists.
inline constexpr ULONG kTerminalTag = PoolTag("TerT");

// Checks the count (1 to kMaxTerminalTypes) and copies the codes into a new pool block the
// caller frees with FreePool.
NTSTATUS CopyTerminalTypes(ULONG typeCount, const ULONG* types, PULONG* copy);

// Writes all codes of the list to the caller's room for kMaxTerminalTypes codes.
NTSTATUS ReadTerminalTypes(const ULONG* list, ULONG count, PULONG types);

BOOLEAN HasTerminalType(const ULONG* list, ULONG count, ULONG type);
