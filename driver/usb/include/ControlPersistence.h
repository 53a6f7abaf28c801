// How the unit-bound controls and nodes keep their values in the settings store and announce
// changes on the adapter's bus.
//
// Per-channel values live under "Unit" + node id (two digits) + "_" + endpoint type (two
// characters, right-aligned) + "_" + channel, e.g. "Unit05_ 2_1"; single-value nodes under
// "Unit" + node id + "_". Switches store one byte, levels four.
#pragma once
#include <wdm.h>

constexpr SIZE_T kSettingPrefixChars = 24;

class CControlSettings {
public:
    CControlSettings() : m_Device(nullptr), m_Prefix{} {}

    VOID Bind(PDEVICE_OBJECT settingsDevice) { m_Device = settingsDevice; }
    PDEVICE_OBJECT Device() const { return m_Device; }

    // The prefix of a per-channel control on this endpoint type.
    NTSTATUS FormChannelPrefix(ULONG nodeId, ULONG endpointType);
    // The name of a single-value node.
    NTSTATUS FormSingleName(ULONG nodeId);

    // A missing value leaves the buffer as it was and reports the store's status.
    NTSTATUS ReadChannel(ULONG channel, PVOID value, ULONG size) const;
    NTSTATUS WriteChannel(ULONG channel, PVOID value, ULONG size) const;
    NTSTATUS ReadSingle(PVOID value, ULONG size) const;
    NTSTATUS WriteSingle(PVOID value, ULONG size) const;

private:
    PDEVICE_OBJECT m_Device;
    WCHAR m_Prefix[kSettingPrefixChars];
};

// Raises {1, 1, node id, 0} on the adapter's control-change bus; nothing without a bus.
VOID RaiseControlChange(PCALLBACK_OBJECT callback, ULONG nodeId);
