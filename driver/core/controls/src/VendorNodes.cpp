#include "VendorNodes.h"

CVendorNode20::CVendorNode20(PUNKNOWN outerUnknown, ULONG id)
    : CUnitBase(outerUnknown, id, UnitKindVendorNode20), m_Identity{}, m_ParameterCount(0)
{}

NTSTATUS CVendorNode20::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IVendorNode20)) {
        return ReturnInterface(static_cast<IVendorNode20*>(this), object);
    }
    return CUnitBase::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CVendorNode20::GetIdentity(GUID* identity)
{
    if (!identity) {
        return STATUS_INVALID_PARAMETER;
    }
    *identity = m_Identity;
    return STATUS_SUCCESS;
}

NTSTATUS CVendorNode20::GetParameterCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = m_ParameterCount;
    return STATUS_SUCCESS;
}

CVendorNode25::CVendorNode25(PUNKNOWN outerUnknown, ULONG id)
    : CUnitBase(outerUnknown, id, UnitKindVendorNode25), m_Identity{}, m_ParameterCount(0), m_Value(0)
{}

NTSTATUS CVendorNode25::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (!object) {
        return STATUS_INVALID_PARAMETER;
    }
    if (IsEqualGUID(iid, IID_IVendorNode25)) {
        return ReturnInterface(static_cast<IVendorNode25*>(this), object);
    }
    return CUnitBase::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CVendorNode25::GetIdentity(GUID* identity)
{
    if (!identity) {
        return STATUS_INVALID_PARAMETER;
    }
    *identity = m_Identity;
    return STATUS_SUCCESS;
}

NTSTATUS CVendorNode25::SetValue(UCHAR value)
{
    m_Value = value;
    return STATUS_UNSUCCESSFUL;
}

NTSTATUS CVendorNode25::GetValue(PUCHAR value)
{
    if (!value) {
        return STATUS_UNSUCCESSFUL;
    }
    *value = m_Value;
    return STATUS_SUCCESS;
}

NTSTATUS CVendorNode25::GetParameterCount(PULONG count)
{
    if (!count) {
        return STATUS_INVALID_PARAMETER;
    }
    *count = m_ParameterCount;
    return STATUS_SUCCESS;
}
