/*
 * A per-channel on/off switch with one byte per channel in non-paged pool; channel indexes must be
 * below the channel count, so a two-channel switch refuses index 2.
 */
#include "SwitchControl.h"

NTSTATUS CSwitchControl::GetValue(ULONG channel, PUCHAR value)
{
    if (!value || channel >= m_ChannelCount) {
        return STATUS_INVALID_PARAMETER;
    }
    *value = m_Values[channel];
    return STATUS_SUCCESS;
}

NTSTATUS CSwitchControl::SetValue(ULONG channel, UCHAR value)
{
    if (channel >= m_ChannelCount) {
        return STATUS_INVALID_PARAMETER;
    }
    m_Values[channel] = value;
    return STATUS_SUCCESS;
}

NTSTATUS CSwitchControl::Init(ULONG sourceId, ULONG channelCount)
{
    return InitValues(sourceId, channelCount, NonPagedPoolNx, PoolTag("MTag"));
}
