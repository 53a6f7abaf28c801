/*
 * Reads and writes driver settings in the registry, either under the device's driver key through
 * PortCls key objects or at an absolute key path through Zw calls. Every read goes through
 * ReadPartialValue: it allocates a block that holds the value header plus the caller's size, lets
 * a callback run the actual query, and copies the data only when it fits the caller's buffer.
 * AccessSettingsKey opens the driver key, then its Settings subkey, then an optional nested
 * subkey, acts on the deepest one and releases them in reverse. AccessSetting and
 * AccessIndexedSetting narrow that to raw binary values, the latter building the value name from a
 * prefix and a number. AccessRegistryPath creates or opens a key by path and, for string types,
 * stores a zero terminator after the caller's bytes.
 */
#include "SettingsStore.h"

#include <ntstrsafe.h>
#include <portcls.h>

#include "DriverAlloc.h"

namespace {

// Pool tag for the temporary query blocks and string copies made here, unless a caller passes its
// own.
constexpr ULONG kHelperTag = PoolTag("hlep");
// Room for the KEY_VALUE_PARTIAL_INFORMATION header in front of the data.
constexpr ULONG kValueHeaderRoom = 16;

// AccessSettingsKey accepts only these three types; REG_EXPAND_SZ, REG_MULTI_SZ and the rest are
// refused before any key is opened.
bool IsAllowedType(ULONG type) { return type == REG_SZ || type == REG_BINARY || type == REG_DWORD; }

// Reads one value into the caller's buffer when it fits; never converts.
template <typename QueryFn>
NTSTATUS ReadPartialValue(ULONG size, PVOID buffer, QueryFn query, ULONG poolTag = kHelperTag)
{
    // The block holds the header plus `size` data bytes, so a value of up to `size` bytes is
    // returned in one query.
    ULONG length = size + kValueHeaderRoom;
    auto* info = static_cast<PKEY_VALUE_PARTIAL_INFORMATION>(AllocateZeroedPool(PagedPool, length, poolTag));
    if (!info) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ULONG result = 0;
    NTSTATUS status = query(info, length, &result);
    if (NT_SUCCESS(status)) {
        // The extra header room can let a slightly larger value succeed: with size 4 the block is
        // 20 bytes, a 6-byte value fits and the query succeeds, but DataLength 6 > 4 turns it into
        // STATUS_UNSUCCESSFUL.
        if (info->DataLength > size) {
            status = STATUS_UNSUCCESSFUL;
        } else {
            // Only DataLength bytes are copied, so a value shorter than `size` leaves the rest of
            // the caller's buffer as it was.
            RtlCopyMemory(buffer, info->Data, info->DataLength);
        }
    } else if (status == STATUS_BUFFER_OVERFLOW || status == STATUS_BUFFER_TOO_SMALL) {
        // The stored value is larger than the caller's buffer.
        status = STATUS_UNSUCCESSFUL;
    }
    // Freed on every path once allocated, whatever the query returned.
    FreePool(info);
    return status;
}

}  // namespace

NTSTATUS ReadKeyValue(HANDLE key, PUNICODE_STRING valueName, PVOID buffer, ULONG size, ULONG poolTag)
{
    return ReadPartialValue(
        size, buffer,
        [&](PKEY_VALUE_PARTIAL_INFORMATION info, ULONG length, PULONG result) {
            return ZwQueryValueKey(key, valueName, KeyValuePartialInformation, info, length, result);
        },
        poolTag);
}

NTSTATUS AccessSettingsKey(PDEVICE_OBJECT deviceObject, ULONG operation, PCWSTR subkey, PCWSTR valueName,
                           ULONG valueType, PVOID buffer, ULONG size)
{
    // Paged pool and registry calls below require IRQL at or below APC_LEVEL, which this asserts
    // in checked builds.
    PAGED_CODE();
    if (!IsAllowedType(valueType)) {
        return STATUS_UNSUCCESSFUL;
    }
    PREGISTRYKEY driverKey = nullptr;
    // The device's driver key is the root; it is opened with full access because the same path
    // serves writes.
    NTSTATUS status = PcNewRegistryKey(&driverKey, nullptr, DriverRegistryKey, KEY_ALL_ACCESS, deviceObject, nullptr,
                                       nullptr, 0, nullptr);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    PREGISTRYKEY settingsKey = nullptr;
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"Settings");
    status = driverKey->NewSubKey(&settingsKey, nullptr, KEY_ALL_ACCESS, &name, 0, nullptr);
    PREGISTRYKEY subKey = nullptr;
    // With no subkey named, values live directly under Settings; a failed Settings open skips this
    // and every later step.
    if (NT_SUCCESS(status) && subkey) {
        RtlInitUnicodeString(&name, subkey);
        status = settingsKey->NewSubKey(&subKey, nullptr, KEY_ALL_ACCESS, &name, 0, nullptr);
    }
    if (NT_SUCCESS(status)) {
        PREGISTRYKEY target = subKey ? subKey : settingsKey;
        UNICODE_STRING value;
        RtlInitUnicodeString(&value, valueName);
        // Any operation other than SettingsRead is treated as a write.
        if (operation == SettingsRead) {
            status =
                ReadPartialValue(size, buffer, [&](PKEY_VALUE_PARTIAL_INFORMATION info, ULONG length, PULONG result) {
                    return target->QueryValueKey(&value, KeyValuePartialInformation, info, length, result);
                });
        } else {
            // Written exactly as given: unlike AccessRegistryPath, no terminator is added for
            // REG_SZ.
            status = target->SetValueKey(&value, valueType, buffer, size);
        }
    }
    // Released innermost first; settingsKey may still be null if opening it failed, while
    // driverKey is always valid here.
    if (subKey) {
        subKey->Release();
    }
    if (settingsKey) {
        settingsKey->Release();
    }
    driverKey->Release();
    return status;
}

NTSTATUS AccessSetting(PDEVICE_OBJECT deviceObject, ULONG operation, PVOID buffer, ULONG size, PCWSTR valueName)
{
    PAGED_CODE();
    // Fixes REG_BINARY and no subkey, so these settings are stored as raw bytes directly under
    // Settings.
    return AccessSettingsKey(deviceObject, operation, nullptr, valueName, REG_BINARY, buffer, size);
}

NTSTATUS AccessIndexedSetting(PDEVICE_OBJECT deviceObject, ULONG operation, PVOID buffer, ULONG size, PCWSTR prefix,
                              LONG index)
{
    PAGED_CODE();
    WCHAR name[kIndexedSettingNameChars];
    // The name is prefix followed by the decimal index, e.g. prefix "Gain" and index 3 give
    // "Gain3"; a name too long for the buffer fails here and the registry is not touched.
    NTSTATUS status = RtlStringCchPrintfW(name, kIndexedSettingNameChars, u"%s%d", prefix, index);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    return AccessSetting(deviceObject, operation, buffer, size, name);
}

NTSTATUS AccessRegistryPath(PCWSTR keyPath, PCWSTR valueName, ULONG size, PVOID buffer, ULONG operation,
                            ULONG valueType)
{
    PAGED_CODE();
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, keyPath);
    OBJECT_ATTRIBUTES attributes;
    // Case-insensitive lookup of an absolute path, with no root handle.
    InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE key = nullptr;
    // ZwCreateKey opens or creates, so even a read leaves the key in place.
    NTSTATUS status = ZwCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // A null or empty value name only makes sure the key exists.
    if (!valueName || !valueName[0]) {
        ZwClose(key);
        return STATUS_SUCCESS;
    }
    UNICODE_STRING value;
    RtlInitUnicodeString(&value, valueName);
    if (operation == SettingsRead) {
        // Reads are not checked against valueType and use this file's pool tag.
        status = ReadKeyValue(key, &value, buffer, size, kHelperTag);
    } else if (valueType == REG_SZ || valueType == REG_EXPAND_SZ || valueType == REG_MULTI_SZ) {
        // A string of `size` bytes is stored with its terminator. The terminator is added
        // here rather than read from past the end of the caller's buffer.
        ULONG total = size + sizeof(WCHAR);
        // The block is zeroed, so the extra WCHAR is the terminator: size 10 gives total 12 with
        // bytes 10 and 11 zero.
        auto* copy = static_cast<PUCHAR>(AllocateZeroedPool(PagedPool, total, kHelperTag));
        if (!copy) {
            status = STATUS_INSUFFICIENT_RESOURCES;
        } else {
            RtlCopyMemory(copy, buffer, size);
            status = ZwSetValueKey(key, &value, 0, valueType, copy, total);
            FreePool(copy);
        }
    } else {
        // Other types are stored as the caller's `size` bytes unchanged.
        status = ZwSetValueKey(key, &value, 0, valueType, buffer, size);
    }
    // The handle is closed on every path after ZwCreateKey succeeded.
    ZwClose(key);
    return status;
}
