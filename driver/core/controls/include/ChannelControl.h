// TChannelControl: what the level and switch nodes share. Each holds one value per channel and a
// spare entry, reports its channel count by the rule of its endpoint type, and answers its own
// control interface (ControlInterface, queried as ControlIid) and IControlValue.
#pragma once
#include "DriverAlloc.h"
#include "InterfaceNode.h"

// Channels a control reports on a path of this endpoint type: the full count on stream,
// speaker, HDMI and line paths, at most two on every other.
ULONG ReportedChannelCount(ULONG channelCount, ULONG endpointType);

template <class ControlInterface, const GUID& ControlIid, typename Value>
class TChannelControl : public TInterfaceNode<ControlInterface, ControlIid>, public IControlValue {
public:
    TChannelControl(PUNKNOWN outerUnknown, ULONG id, ULONG kind)
        : TInterfaceNode<ControlInterface, ControlIid>(outerUnknown, id, kind),
          m_ChannelCount(0),
          m_Values(nullptr),
          m_EndpointType(EndpointStream)
    {}
    ~TChannelControl() override { FreePool(m_Values); }

    using TInterfaceNode<ControlInterface, ControlIid>::OuterUnknown;
    DECLARE_STD_UNKNOWN();

    NTSTATUS GetChannelCount(PULONG count) override
    {
        if (!count) {
            return STATUS_INVALID_PARAMETER;
        }
        *count = ReportedChannelCount(m_ChannelCount, m_EndpointType);
        return STATUS_SUCCESS;
    }

    // IControlValue
    NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT) override
    {
        m_EndpointType = endpointType;
        return STATUS_SUCCESS;
    }

    ULONG EndpointType() const { return m_EndpointType; }

protected:
    // Zeroed values of channelCount + 1 entries (the last is spare) from the given pool and tag,
    // with sourceId as the node's one source; the old values stay on failure.
    NTSTATUS InitValues(ULONG sourceId, ULONG channelCount, POOL_TYPE poolType, ULONG tag)
    {
        auto* values =
            static_cast<Value*>(AllocateZeroedPool(poolType, (SIZE_T{channelCount} + 1) * sizeof(Value), tag));
        if (!values) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        NTSTATUS status = this->SetSourceIds(1, &sourceId);
        if (!NT_SUCCESS(status)) {
            FreePool(values);
            return status;
        }
        FreePool(m_Values);
        m_Values = values;
        m_ChannelCount = channelCount;
        return STATUS_SUCCESS;
    }

    ULONG m_ChannelCount;
    Value* m_Values;
    ULONG m_EndpointType;
};

template <class ControlInterface, const GUID& ControlIid, typename Value>
NTSTATUS TChannelControl<ControlInterface, ControlIid, Value>::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_IControlValue)) {
        return ReturnInterface(static_cast<IControlValue*>(this), object);
    }
    return TInterfaceNode<ControlInterface, ControlIid>::NonDelegatingQueryInterface(iid, object);
}
