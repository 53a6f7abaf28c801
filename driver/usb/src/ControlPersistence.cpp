/*
 * Builds a setting-name prefix in m_Prefix from a node id, optionally followed by an endpoint
 * type, then reads or writes per-channel or single values under that prefix through the settings
 * store of m_Device. A Form call must come first, because every Read and Write uses whichever
 * prefix was formed last.
 */
#include "ControlPersistence.h"

#include <ntstrsafe.h>

#include "ControlInterfaces.h"
#include "SettingsStore.h"

NTSTATUS CControlSettings::FormChannelPrefix(ULONG nodeId, ULONG endpointType)
{
    // The endpoint type is padded with spaces, not zeros, so node 3 with type 5 gives Unit03_ 5_.
    return RtlStringCchPrintfW(m_Prefix, kSettingPrefixChars, u"%s%02d_%2d_", u"Unit", nodeId, endpointType);
}

NTSTATUS CControlSettings::FormSingleName(ULONG nodeId)
{
    return RtlStringCchPrintfW(m_Prefix, kSettingPrefixChars, u"%s%02d_", u"Unit", nodeId);
}

NTSTATUS CControlSettings::ReadChannel(ULONG channel, PVOID value, ULONG size) const
{
    return AccessIndexedSetting(m_Device, SettingsRead, value, size, m_Prefix, static_cast<LONG>(channel));
}

NTSTATUS CControlSettings::WriteChannel(ULONG channel, PVOID value, ULONG size) const
{
    return AccessIndexedSetting(m_Device, SettingsWrite, value, size, m_Prefix, static_cast<LONG>(channel));
}

NTSTATUS CControlSettings::ReadSingle(PVOID value, ULONG size) const
{
    return AccessSetting(m_Device, SettingsRead, value, size, m_Prefix);
}

NTSTATUS CControlSettings::WriteSingle(PVOID value, ULONG size) const
{
    return AccessSetting(m_Device, SettingsWrite, value, size, m_Prefix);
}

VOID RaiseControlChange(PCALLBACK_OBJECT callback, ULONG nodeId)
{
    if (!callback) {
        return;
    }
    ControlChangeNotification notification = {kControlChangeValue, 1, nodeId, 0};
    ExNotifyCallback(callback, &notification, nullptr);
}
