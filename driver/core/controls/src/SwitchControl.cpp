#include "SwitchControl.h"

#include "DriverAlloc.h"

ULONG ReportedChannelCount(ULONG channelCount, ULONG endpointType)
{
    switch (endpointType) {
        case EndpointStream:
        case EndpointSpeaker:
        case EndpointHdmi:
        case EndpointLine:
            return channelCount;
        default:
            return channelCount < 2 ? channelCount : 2;
    }
}

CSwitchControl::CSwitchControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind)
    : CUnitBase(outerUnknown, id, kind), m_ChannelCount(0), m_Values(nullptr), m_EndpointType(EndpointStream)
{}

CSwitchControl::~CSwitchControl() { FreePool(m_Values); }

NTSTATUS CSwitchControl::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_ISwitchControl)) {
        return ReturnInterface(static_cast<ISwitchControl*>(this), object);
    }
    if (IsEqualGUID(iid, IID_IControlValue)) {
        return ReturnInterface(static_cast<IControlValue*>(this), object);
    }
    return CUnitBase::NonDelegatingQueryInterface(iid, object);
}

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

NTSTATUS CSwitchControl::GetChannelCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = ReportedChannelCount(m_ChannelCount, m_EndpointType);
    return STATUS_SUCCESS;
}

NTSTATUS CSwitchControl::InitValues(ULONG sourceId, ULONG channelCount, POOL_TYPE poolType, ULONG tag)
{
    // The stream path reads the values at raised IRQL.
    auto* values = static_cast<PUCHAR>(AllocateZeroedPool(poolType, SIZE_T{channelCount} + 1, tag));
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
    m_ChannelCount = channelCount;
    return STATUS_SUCCESS;
}

NTSTATUS CSwitchControl::Init(ULONG sourceId, ULONG channelCount)
{
    return InitValues(sourceId, channelCount, NonPagedPoolNx, PoolTag("MTag"));
}

NTSTATUS CSwitchControl::SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT)
{
    m_EndpointType = endpointType;
    return STATUS_SUCCESS;
}
