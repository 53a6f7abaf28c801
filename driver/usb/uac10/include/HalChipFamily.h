// CHalChipFamily: what the MOLK, TIRP, 417R and GADE variants share on top of the Class 1.0
// variant. Their probe takes the capability words from the family's rows of the device table
// instead of an identification text, and they do not answer IAudioHal.
#pragma once
#include "DeviceIdentities.h"
#include "HalUac10.h"

class CHalChipFamily : public CHalUAC10 {
public:
    CHalChipFamily(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, HalVariant variant)
        : CHalUAC10(outerUnknown, vendorId, productId), m_Variant(variant)
    {}

    NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

    NTSTATUS ProbHW() override;

protected:
    // The family's row for this device (null when the family has none).
    const ChipCapabilityRow* CapabilityRow() const { return FindChipCapabilities(m_Variant, m_VendorId, m_ProductId); }

    // The family's terminal types are the descriptor's: no vendor rule changes them.
    VOID AdjustControlDescriptor(PUCHAR) override {}

    HalVariant m_Variant;
};

// Creates a variant of class T aggregated by the device object; its non-delegating IUnknown
// with one reference.
template <typename T>
NTSTATUS CreateChipHal(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, ULONG tag, PUNKNOWN* variant)
{
    PAGED_CODE();
    if (!variant) {
        return STATUS_INVALID_PARAMETER;
    }
    *variant = nullptr;
    T* hal = new (NonPagedPoolNx, tag) T(outerUnknown, vendorId, productId);
    if (!hal) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *variant = hal->NonDelegatingUnknown();
    (*variant)->AddRef();
    return STATUS_SUCCESS;
}
