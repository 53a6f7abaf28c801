#include "LevelControl.h"

#include "DriverAlloc.h"
#include "SwitchControl.h"

CLevelControl::CLevelControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind)
    : CUnitBase(outerUnknown, id, kind),
      m_ChannelCount(0),
      m_Values(nullptr),
      m_Maximum(0),
      m_Minimum(0),
      m_Step(0),
      m_EndpointType(EndpointStream)
{}

CLevelControl::~CLevelControl() { FreePool(m_Values); }

NTSTATUS CLevelControl::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_ILevelControl)) {
        return ReturnInterface(static_cast<ILevelControl*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IControlValue)) {
        return ReturnInterface(static_cast<IControlValue*>(this), object);
    }
    return CUnitBase::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CLevelControl::GetValue(ULONG channel, PLONG value)
{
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

NTSTATUS CLevelControl::GetChannelCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = ReportedChannelCount(m_ChannelCount, m_EndpointType);
    return STATUS_SUCCESS;
}

NTSTATUS CLevelControl::Init(ULONG sourceId, ULONG channelCount, LONG maximum, LONG minimum, LONG step)
{
    auto* values =
        static_cast<PLONG>(AllocateZeroedPool(PagedPool, (SIZE_T{channelCount} + 1) * sizeof(LONG), PoolTag("VTag")));
    if (!values) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    NTSTATUS status = SetSourceIds(1, &sourceId);
    if (!NT_SUCCESS(status)) {
        FreePool(values);
        return status;
    }
    FreePool(m_Values);
    m_Values = values;
    m_Maximum = maximum;
    m_Minimum = minimum;
    m_Step = step;
    m_ChannelCount = channelCount;
    return STATUS_SUCCESS;
}

NTSTATUS CLevelControl::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT)
{
    m_EndpointType = endpointType;
    return STATUS_SUCCESS;
}
