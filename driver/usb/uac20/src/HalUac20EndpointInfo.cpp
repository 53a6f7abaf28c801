// The engine information of Class 2.0 devices: per-device rows first, then the generic rule.
#include "EndpointTypes.h"
#include "ControlInterfaces.h"
#include "HalUac20.h"

namespace {
constexpr ULONG kAnyType = ULONG(-1);
enum RowDirection : ULONG { AnyDirection, RenderOnly, CaptureOnly };

struct EndpointInfoRow {
    USHORT Vendor;
    USHORT Product;
    ULONG Type;  // kAnyType: every type not named by an earlier row of the device
    RowDirection Direction;
    ULONG CapabilityMask;
    ULONG Options;
};

const EndpointInfoRow kEndpointInfoRows[] = {
    {0x2F63, 0x5A5E, EndpointTypeSpeaker, AnyDirection, 0x3C008E, 0},
    {0x2F63, 0x5A5E, EndpointTypeHeadphone, AnyDirection, 0x3C00AE, 0},
    {0x2F63, 0x5A5E, EndpointTypeMic, AnyDirection, 0x28200, 0},
    {0x2F63, 0x5A5E, kAnyType, AnyDirection, 0, 0},
    {0x5E37, 0x5781, EndpointTypeSpeaker, AnyDirection, 0x3C0087, 2},
    {0x5E37, 0x5781, EndpointTypeHeadphone, AnyDirection, 0x3C0026, 2},
    {0x5E37, 0x5781, EndpointTypeMic, AnyDirection, 0x28000, 2},
    {0x5E37, 0x5781, EndpointTypeSpdif, AnyDirection, 0, 2},
    {0x5E37, 0x5781, EndpointTypeLine, AnyDirection, 0, 2},
    {0x5E37, 0x5781, EndpointTypeRecord, AnyDirection, 0, 2},
    {0x5E37, 0x5781, kAnyType, AnyDirection, 0, 0},
    {0x5E37, 0x57CD, EndpointTypeSpeaker, AnyDirection, 0x3C0087, 2},
    {0x5E37, 0x57CD, EndpointTypeHeadphone, AnyDirection, 0x3C0026, 2},
    {0x5E37, 0x57CD, EndpointTypeMic, AnyDirection, 0x28000, 2},
    {0x5E37, 0x57CD, EndpointTypeSpdif, AnyDirection, 0, 2},
    {0x5E37, 0x57CD, EndpointTypeLine, AnyDirection, 0, 2},
    {0x5E37, 0x57CD, EndpointTypeRecord, AnyDirection, 0, 2},
    {0x5E37, 0x57CD, kAnyType, AnyDirection, 0, 0},
    {0x5E37, 0x5719, EndpointTypeHeadphone, AnyDirection, 0x603F, 3},
    {0x5E37, 0x5719, EndpointTypeMic, AnyDirection, 0x29000, 0},
    {0x5E37, 0x5719, kAnyType, AnyDirection, 0, 0},
    {0x4A9C, 0x54A6, EndpointTypeHeadphone, AnyDirection, 0, 2},
    {0x4A9C, 0x54A6, EndpointTypeMic, AnyDirection, 0, 2},
    {0x4A9C, 0x54A6, EndpointTypeSpdif, RenderOnly, 0, 2},
    {0x4A9C, 0x54A6, kAnyType, AnyDirection, 0, 0},
};

constexpr ULONG kCaptureMaskFilter = 0x28000;
constexpr ULONG kRenderMaskFilter = 0x23FE0FF;
constexpr ULONG kCaptureOptions = 0x12;
constexpr ULONG kCaptureOptionsNoAsio = 0x10;
constexpr USHORT kNoAsioCaptureVendor = 0x5E37;
constexpr USHORT kNoAsioCaptureProduct = 0x5895;
}  // namespace

NTSTATUS CHalUAC20::GetEndpointInfo(ULONG direction, ULONG endpointType, EngineInfo* info)
{
    if (!info) {
        return STATUS_UNSUCCESSFUL;
    }
    RtlZeroMemory(info, sizeof(*info));
    const BOOLEAN capture = direction == 1;
    BOOLEAN listed = FALSE;
    for (const EndpointInfoRow& row : kEndpointInfoRows) {
        if (row.Vendor != m_VendorId || row.Product != m_ProductId) {
            continue;
        }
        listed = TRUE;
        BOOLEAN directionMatches = row.Direction == AnyDirection || (row.Direction == RenderOnly && !capture) ||
                                   (row.Direction == CaptureOnly && capture);
        if ((row.Type == endpointType && directionMatches) || row.Type == kAnyType) {
            info->CapabilityMask = row.CapabilityMask;
            info->Options = row.Options;
            return STATUS_SUCCESS;
        }
    }
    if (listed) {
        return STATUS_SUCCESS;
    }
    if (capture) {
        if (endpointType == EndpointTypeSpdif) {
            return STATUS_SUCCESS;
        }
        BOOLEAN recording = endpointType == EndpointTypeMic || endpointType == EndpointTypeFrontMic ||
                            endpointType == EndpointTypeRecord;
        info->CapabilityMask = recording ? m_EngineInfo.CapabilityMask & kCaptureMaskFilter : 0;
        info->Options = m_VendorId == kNoAsioCaptureVendor && m_ProductId == kNoAsioCaptureProduct
                            ? kCaptureOptionsNoAsio
                            : kCaptureOptions;
        return STATUS_SUCCESS;
    }
    if (endpointType == EndpointTypeSpdif) {
        if (GetEngineCount() == 1) {
            info->Options = m_EngineInfo.Options;
        }
        return STATUS_SUCCESS;
    }
    info->CapabilityMask = m_EngineInfo.CapabilityMask & kRenderMaskFilter;
    info->Options = m_EngineInfo.Options;
    return STATUS_SUCCESS;
}
