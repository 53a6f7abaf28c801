// The engine information of Class 2.0 devices: the product's rows of the identity table first,
// then the generic rule.
#include "EndpointTypes.h"
#include "ControlInterfaces.h"
#include "DeviceIdentities.h"
#include "HalUac20.h"

namespace {
// Applied to the HAL's own capability mask, and only for microphone, front-microphone and record
// capture endpoints.
constexpr ULONG kCaptureMaskFilter = 0x28000;
constexpr ULONG kRenderMaskFilter = 0x23FE0FF;
// Capture options; the second value is used when CaptureWithoutAsio holds for the product.
constexpr ULONG kCaptureOptions = 0x12;
constexpr ULONG kCaptureOptionsNoAsio = 0x10;
}  // namespace

NTSTATUS CHalUAC20::GetEndpointInfo(ULONG direction, ULONG endpointType, EngineInfo* info)
{
    if (!info) {
        return STATUS_UNSUCCESSFUL;
    }
    // Zeroed first, so every early success returns an empty mask and no options.
    RtlZeroMemory(info, sizeof(*info));
    // Direction 1 is capture; any other value is handled as render.
    const BOOLEAN capture = direction == 1;
    BOOLEAN listed = FALSE;
    if (const Class20EndpointRow* row =
            FindClass20EndpointRow(m_VendorId, m_ProductId, capture, endpointType, &listed)) {
        info->CapabilityMask = row->CapabilityMask;
        info->Options = row->Options;
        return STATUS_SUCCESS;
    }
    // A product that has rows in the table but none matching this endpoint gets zeros, not the
    // generic rule.
    if (listed) {
        return STATUS_SUCCESS;
    }
    if (capture) {
        if (endpointType == EndpointSpdif) {
            return STATUS_SUCCESS;
        }
        BOOLEAN recording =
            endpointType == EndpointMic || endpointType == EndpointFrontMic || endpointType == EndpointRecord;
        info->CapabilityMask = recording ? m_EngineInfo.CapabilityMask & kCaptureMaskFilter : 0;
        info->Options = CaptureWithoutAsio(m_VendorId, m_ProductId) ? kCaptureOptionsNoAsio : kCaptureOptions;
        return STATUS_SUCCESS;
    }
    if (endpointType == EndpointSpdif) {
        // S/PDIF render inherits the HAL options only when it is the sole engine.
        if (GetEngineCount() == 1) {
            info->Options = m_EngineInfo.Options;
        }
        return STATUS_SUCCESS;
    }
    info->CapabilityMask = m_EngineInfo.CapabilityMask & kRenderMaskFilter;
    info->Options = m_EngineInfo.Options;
    return STATUS_SUCCESS;
}
