// Vendor nodes: CVendorNode20 carries an effect's parameter block, CVendorNode25 a one-byte
// value and a parameter block. The bound subclasses reach the device and the effect units.
#pragma once
#include "AnswerValue.h"
#include "InterfaceNode.h"
#include "KernelMutex.h"

// A block of count parameters from offset lies within parameterCount; computed in 64 bits so
// that offsets and counts from a caller cannot wrap.
inline BOOLEAN ParameterRangeFits(ULONG offset, ULONG count, ULONG parameterCount)
{
    return ULONGLONG{offset} + count <= parameterCount;
}

// Bytes of a parameter-block record {u32 size or offset, u32 count, count values}: 8 + 4 x count,
// FALSE when that does not fit 32 bits.
inline BOOLEAN ParameterBlockBytes(ULONG count, PULONG bytes)
{
    ULONGLONG total = 8 + 4 * ULONGLONG{count};
    if (total > 0xFFFFFFFFull) {
        return FALSE;
    }
    *bytes = static_cast<ULONG>(total);
    return TRUE;
}

// What both vendor nodes share: their identity, their parameter count and the source they are
// joined to. The parameter block is the bound subclasses' business: the base refuses it.
template <class VendorInterface, const GUID& VendorIid, ULONG Kind>
class TVendorNode : public TInterfaceNode<VendorInterface, VendorIid> {
public:
    TVendorNode(PUNKNOWN outerUnknown, ULONG id)
        : TInterfaceNode<VendorInterface, VendorIid>(outerUnknown, id, Kind), m_Identity{}, m_ParameterCount(0)
    {}

    NTSTATUS GetIdentity(GUID* identity) override { return AnswerValue(identity, m_Identity); }
    NTSTATUS GetParameterCount(PULONG count) override { return AnswerValue(count, m_ParameterCount); }
    NTSTATUS ReadParameters(ULONG, ULONG, PLONG) override { return STATUS_INVALID_PARAMETER; }
    NTSTATUS WriteParameters(ULONG, ULONG, const LONG*) override { return STATUS_INVALID_PARAMETER; }
    NTSTATUS GetParameterInfo(ULONG, PLONG, PLONG, PLONG) override { return STATUS_INVALID_PARAMETER; }
    NTSTATUS SetSource(ULONG sourceId) override { return this->SetSourceIds(1, &sourceId); }

protected:
    GUID m_Identity;
    ULONG m_ParameterCount;
};

class CVendorNode20 : public TVendorNode<IVendorNode20, IID_IVendorNode20, UnitKindVendorNode20> {
public:
    CVendorNode20(PUNKNOWN outerUnknown, ULONG id) : TVendorNode(outerUnknown, id) {}
};

class CVendorNode25 : public TVendorNode<IVendorNode25, IID_IVendorNode25, UnitKindVendorNode25> {
public:
    CVendorNode25(PUNKNOWN outerUnknown, ULONG id) : TVendorNode(outerUnknown, id), m_Value(0) {}

    // The base only stores the byte; reaching the device is the bound subclass's business.
    NTSTATUS SetValue(UCHAR value) override;
    NTSTATUS GetValue(PUCHAR value) override;

protected:
    UCHAR m_Value;
    CKernelMutex m_Mutex;
};
