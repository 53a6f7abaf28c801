/*
 * Chip-family HAL that refuses the IAudioHal interface and probes the device without reading an
 * identification string. ProbHW takes its capability words from a capability row when one exists,
 * then builds the topology and streams, and finally initializes the codec registers.
 */
#include "HalChipFamily.h"

NTSTATUS CHalChipFamily::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    // The out pointer is cleared before IAudioHal is refused.
    if (object && IsEqualGUID(iid, IID_IAudioHal)) {
        *object = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    return CHalUAC10::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CHalChipFamily::ProbHW()
{
    PAGED_CODE();
    CInterfaceRef<IUsbDeviceIo> io;
    NTSTATUS status = io.Query(OuterUnknown(), IID_IUsbDeviceIo);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The words are cleared so that a device without a capability row starts with none.
    m_EngineInfo.CapabilityMask = 0;
    m_EngineInfo.CapabilityMask2 = 0;
    m_EngineInfo.Options = 0;
    if (const ChipCapabilityRow* row = CapabilityRow()) {
        m_EngineInfo.CapabilityMask = row->CapabilityMask;
        m_EngineInfo.CapabilityMask2 = row->CapabilityMask2;
        m_EngineInfo.Options = row->Options;
    }
    status = BuildTopologyFromConfiguration();
    if (NT_SUCCESS(status)) {
        status = BuildStreamsFromConfiguration();
    }
    if (NT_SUCCESS(status)) {
        status = InitCodecRegisters();
    }
    return status;
}
