/*
 * A multi-channel level control that holds a signed value per channel in paged pool, together with
 * the maximum, minimum and step given to Init.
 */
#include "LevelControl.h"

CLevelControl::CLevelControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind)
    : TChannelControl(outerUnknown, id, kind), m_Maximum(0), m_Minimum(0), m_Step(0)
{}

NTSTATUS CLevelControl::GetValue(ULONG channel, PLONG value)
{
    // Channel indexes 0 through m_ChannelCount pass, so a two-channel control accepts index 2 and
    // refuses 3.
    if (!value || !m_Values || channel > m_ChannelCount) {
        return STATUS_INVALID_PARAMETER;
    }
    *value = m_Values[channel];
    return STATUS_SUCCESS;
}

NTSTATUS CLevelControl::SetValue(ULONG channel, LONG value)
{
    if (!m_Values || channel > m_ChannelCount) {
        return STATUS_INVALID_PARAMETER;
    }
    m_Values[channel] = value;
    return STATUS_SUCCESS;
}

NTSTATUS CLevelControl::GetRange(PLONG maximum, PLONG minimum, PLONG step)
{
    if (!maximum || !minimum || !step) {
        return STATUS_INVALID_PARAMETER;
    }
    *maximum = m_Maximum;
    *minimum = m_Minimum;
    *step = m_Step;
    return STATUS_SUCCESS;
}

NTSTATUS CLevelControl::Init(ULONG sourceId, ULONG channelCount, LONG maximum, LONG minimum, LONG step)
{
    NTSTATUS status = InitValues(sourceId, channelCount, PagedPool, PoolTag("VTag"));
    // The range is stored only when the value array was set up.
    if (NT_SUCCESS(status)) {
        m_Maximum = maximum;
        m_Minimum = minimum;
        m_Step = step;
    }
    return status;
}
