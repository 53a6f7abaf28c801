// IRegistryKey over the kernel's registry, and PcNewRegistryKey.
#include "pc_internal.h"

namespace {

// Wraps one open kernel registry handle. Each method passes it to the matching Zw routine, and the
// handle is closed when the last reference is released.
class CRegistryKey final : public CUnknownImpl<CRegistryKey, IRegistryKey, IID_IRegistryKey> {
public:
    explicit CRegistryKey(HANDLE key) : key_(key) {}

    NTSTATUS QueryKey(KEY_INFORMATION_CLASS KeyInformationClass, PVOID KeyInformation, ULONG Length,
                      PULONG ResultLength) override
    {
        return ZwQueryKey(key_, KeyInformationClass, KeyInformation, Length, ResultLength);
    }
    NTSTATUS EnumerateKey(ULONG Index, KEY_INFORMATION_CLASS KeyInformationClass, PVOID KeyInformation, ULONG Length,
                          PULONG ResultLength) override
    {
        return ZwEnumerateKey(key_, Index, KeyInformationClass, KeyInformation, Length, ResultLength);
    }
    NTSTATUS QueryValueKey(PUNICODE_STRING ValueName, KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                           PVOID KeyValueInformation, ULONG Length, PULONG ResultLength) override
    {
        return ZwQueryValueKey(key_, ValueName, KeyValueInformationClass, KeyValueInformation, Length, ResultLength);
    }
    NTSTATUS EnumerateValueKey(ULONG Index, KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                               PVOID KeyValueInformation, ULONG Length, PULONG ResultLength) override
    {
        return ZwEnumerateValueKey(key_, Index, KeyValueInformationClass, KeyValueInformation, Length, ResultLength);
    }
    // The zero is the TitleIndex argument of ZwSetValueKey. The caller's Type and DataSize go
    // through unchanged.
    NTSTATUS SetValueKey(PUNICODE_STRING ValueName, ULONG Type, PVOID Data, ULONG DataSize) override
    {
        return ZwSetValueKey(key_, ValueName, 0, Type, Data, DataSize);
    }
    NTSTATUS QueryRegistryValues(PVOID, PVOID) override
    {
        return STATUS_NOT_IMPLEMENTED;  // no caller in this system
    }
    NTSTATUS NewSubKey(IRegistryKey** SubKey, PUNKNOWN, ACCESS_MASK DesiredAccess, PUNICODE_STRING SubKeyName,
                       ULONG CreateOptions, PULONG Disposition) override
    {
        // Both pointers are required. *SubKey is cleared first so that a failed create leaves the
        // caller holding null rather than stale data.
        if (!SubKey || !SubKeyName) return STATUS_INVALID_PARAMETER;
        *SubKey = nullptr;
        OBJECT_ATTRIBUTES attributes;
        // Passing key_ as the root directory makes SubKeyName relative to this key.
        // OBJ_KERNEL_HANDLE keeps the new handle out of the current process's handle table.
        InitializeObjectAttributes(&attributes, SubKeyName, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, key_, nullptr);
        HANDLE key = nullptr;
        // Disposition may be null and is passed through as given, so the caller learns whether the
        // key was created or opened only when it asks.
        NTSTATUS status = ZwCreateKey(&key, DesiredAccess, &attributes, 0, nullptr, CreateOptions, Disposition);
        // The new wrapper owns the handle, and the caller receives its initial reference. On
        // failure no object is made and no handle needs closing.
        if (NT_SUCCESS(status)) *SubKey = new CRegistryKey(key);
        return status;
    }
    NTSTATUS DeleteKey() override
    {
        return STATUS_NOT_IMPLEMENTED;  // no caller in this system
    }

private:
    friend CUnknownImpl;  // deletes the key with its last reference
    // The destructor is private, so a key can only be destroyed through Release dropping the count
    // to zero, which is the one place ZwClose runs.
    ~CRegistryKey() { ZwClose(key_); }
    HANDLE key_;
};

}  // namespace

// The outer unknown and the second PVOID are ignored. DeviceObject matters only for the
// device-relative key types.
NTSTATUS PcNewRegistryKey(PREGISTRYKEY* OutRegistryKey, PUNKNOWN, ULONG RegistryKeyType, ACCESS_MASK DesiredAccess,
                          PVOID DeviceObject, PVOID, POBJECT_ATTRIBUTES ObjectAttributes, ULONG CreateOptions,
                          PULONG Disposition)
{
    if (!OutRegistryKey) return STATUS_INVALID_PARAMETER;
    *OutRegistryKey = nullptr;
    HANDLE key = nullptr;
    NTSTATUS status;
    if (RegistryKeyType == GeneralRegistryKey) {
        // A general key is named by the caller's full object attributes, so there is nothing to
        // resolve through the device.
        if (!ObjectAttributes) return STATUS_INVALID_PARAMETER;
        status = ZwCreateKey(&key, DesiredAccess, ObjectAttributes, 0, nullptr, CreateOptions, Disposition);
    } else {
        // Device-relative keys need the adapter record to reach the PDO. A device object PortCls
        // does not manage is refused.
        CPcDevice* device = CPcDevice::FromDeviceObject(DeviceObject);
        if (!device) return STATUS_INVALID_PARAMETER;
        ULONG which;
        switch (RegistryKeyType) {
            case DeviceRegistryKey:
                which = PLUGPLAY_REGKEY_DEVICE;
                break;
            case DriverRegistryKey:
                which = PLUGPLAY_REGKEY_DRIVER;
                break;
            case HwProfileRegistryKey:
                // The hardware-profile key is the device key under the current profile. For
                // example, HwProfileRegistryKey becomes PLUGPLAY_REGKEY_DEVICE combined with
                // PLUGPLAY_REGKEY_CURRENT_HWPROFILE.
                which = PLUGPLAY_REGKEY_DEVICE | PLUGPLAY_REGKEY_CURRENT_HWPROFILE;
                break;
            default:
                return STATUS_INVALID_PARAMETER;  // device-interface keys are not modelled
        }
        status = IoOpenDeviceRegistryKey(device->pdo, which, DesiredAccess, &key);
    }
    // Both branches meet here. Only a successful open or create yields a wrapper, which then owns
    // the handle.
    if (NT_SUCCESS(status)) *OutRegistryKey = new CRegistryKey(key);
    return status;
}
