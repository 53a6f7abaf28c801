// Vendor nodes: CVendorNode20 carries an effect's parameter block, CVendorNode25 a one-byte
// value and a parameter block. The bound subclasses reach the device and the effect units.
#pragma once
#include "ControlInterfaces.h"
#include "KernelMutex.h"
#include "UnitBase.h"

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

class CVendorNode20 : public IVendorNode20, public CUnitBase {
public:
    CVendorNode20(PUNKNOWN outerUnknown, ULONG id);

    DECLARE_STD_UNKNOWN();

    NTSTATUS GetIdentity(GUID* identity) override;
    NTSTATUS GetParameterCount(PULONG count) override;
    NTSTATUS ReadParameters(ULONG, ULONG, PLONG) override { return STATUS_INVALID_PARAMETER; }
    NTSTATUS WriteParameters(ULONG, ULONG, const LONG*) override { return STATUS_INVALID_PARAMETER; }
    NTSTATUS GetParameterInfo(ULONG, PLONG, PLONG, PLONG) override { return STATUS_INVALID_PARAMETER; }
    NTSTATUS SetSource(ULONG sourceId) override { return SetSourceIds(1, &sourceId); }

protected:
    GUID m_Identity;
    ULONG m_ParameterCount;
};

class CVendorNode25 : public IVendorNode25, public CUnitBase {
public:
    CVendorNode25(PUNKNOWN outerUnknown, ULONG id);

    DECLARE_STD_UNKNOWN();

    NTSTATUS GetIdentity(GUID* identity) override;
    // The base only stores the byte; reaching the device is the bound subclass's business.
    NTSTATUS SetValue(UCHAR value) override;
    NTSTATUS GetValue(PUCHAR value) override;
    NTSTATUS GetParameterCount(PULONG count) override;
    NTSTATUS ReadParameters(ULONG, ULONG, PLONG) override { return STATUS_INVALID_PARAMETER; }
    NTSTATUS WriteParameters(ULONG, ULONG, const LONG*) override { return STATUS_INVALID_PARAMETER; }
    NTSTATUS GetParameterInfo(ULONG, PLONG, PLONG, PLONG) override { return STATUS_INVALID_PARAMETER; }
    NTSTATUS SetSource(ULONG sourceId) override { return SetSourceIds(1, &sourceId); }

protected:
    GUID m_Identity;
    ULONG m_ParameterCount;
    UCHAR m_Value;
    CKernelMutex m_Mutex;
};
