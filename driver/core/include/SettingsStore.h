// Values that survive a restart live under the "Settings" subkey of the driver's software key.
// Reads never convert types and copy only when the stored data fits the caller's buffer;
// a missing value reports STATUS_OBJECT_NAME_NOT_FOUND, which callers take as "use the default".
#pragma once
#include <wdm.h>

enum SettingsOperation : ULONG {
    SettingsRead = 1,
    SettingsWrite = 2,
};

// Indexed names are "%s%d" of a prefix and an index, in a buffer of this many characters.
constexpr SIZE_T kIndexedSettingNameChars = 50;

NTSTATUS AccessSettingsKey(PDEVICE_OBJECT deviceObject, ULONG operation, PCWSTR subkey, PCWSTR valueName,
                           ULONG valueType, PVOID buffer, ULONG size);
NTSTATUS AccessSetting(PDEVICE_OBJECT deviceObject, ULONG operation, PVOID buffer, ULONG size, PCWSTR valueName);
NTSTATUS AccessIndexedSetting(PDEVICE_OBJECT deviceObject, ULONG operation, PVOID buffer, ULONG size, PCWSTR prefix,
                              LONG index);
// One value under any absolute registry path; the key is created when missing.
NTSTATUS AccessRegistryPath(PCWSTR keyPath, PCWSTR valueName, ULONG size, PVOID buffer, ULONG operation,
                            ULONG valueType);
// Reads one value of an open key as the settings reads do; poolTag marks the scratch buffer.
NTSTATUS ReadKeyValue(HANDLE key, PUNICODE_STRING valueName, PVOID buffer, ULONG size, ULONG poolTag);
